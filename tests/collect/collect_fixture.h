// A data-collection screen under test: a fresh directory, the headless
// screen with a key script, the virtual clock at 9:05:04 on 7 March 2026,
// and a stand-in for 7300drv that notes each command line and the exchange
// file it was given, then leaves readings as the driver would.
#pragma once
#include "console/dos_bios.h"
#include "driver/exchange.h"
#include "imputil/collect/collect.h"
#include "imputil/core/config.h"
#include "imputil/core/globals.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "tests/support/keyscript.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

constexpr uint32_t NINE_FIVE_FOUR = uint32_t((9 * 3600 + 5 * 60 + 4) * (TICKS_PER_DAY / 86400.0) + 1);

struct DriverCall {
    std::string command;
    std::vector<uint8_t> exchange;  // the exchange file as the driver found it
};

class CollectTest : public ::testing::Test {
public:
    void SetUp() override {
        headless_reset();
        clock_use_virtual(NINE_FIVE_FOUR);
        clock_set_virtual_date(2026, 3, 7);
        Deft_Conf = Default_Conf;
        measure_mode = 0;
        calls.clear();
        self = this;
        driver_program = [](const char* cmd) { return self->fake_driver(cmd); };
        script.install();
    }
    void TearDown() override {
        EXPECT_TRUE(script.done());
        driver_program = nullptr;
        headless_reset();
        clock_use_real();
    }

    // The driver: a reading for each frequency it was asked for, R = 500 + f.
    int fake_driver(const char* cmd) {
        DriverCall call{cmd, bytes_of(EXCHANGE_FILE)};
        calls.push_back(call);
        if (on_driver) on_driver(calls.size());
        if (driver_result != 0) return driver_result;
        std::istringstream words(cmd);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        std::vector<int> freqs;
        if (w[1] == "SINGLE" || w[1] == "CONTINUE") freqs = {atoi(w[2].c_str())};
        if (w[1] == "DUAL" || w[1] == "DUALC") freqs = {atoi(w[2].c_str()), atoi(w[3].c_str())};
        if (w[1] == "SWEEP")
            for (size_t i = 0; i + 1 < call.exchange.size(); i += 2)
                freqs.push_back(int16_t(call.exchange[i] | (call.exchange[i + 1] << 8)));
        if (leave_nothing) return 0;
        std::vector<uint8_t> out;
        for (size_t i = 0; i < freqs.size(); i++) {
            int f = freqs[i];
            RECORD1 r{int16_t(f), 0, 0, 0, 500.0f + f, -40.0f, 510.0f + f, -5.0f};
            if (reading) r = reading(f, int(i), int(freqs.size()));
            uint8_t b[RECORD1_SIZE];
            pack_record(r, b);
            out.insert(out.end(), b, b + RECORD1_SIZE);
        }
        write_bytes(EXCHANGE_FILE, out);
        return 0;
    }

    static std::vector<uint8_t> bytes_of(const char* name) {
        std::ifstream f(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    }
    static std::string text_of(const char* name) {
        std::vector<uint8_t> b = bytes_of(name);
        return std::string(b.begin(), b.end());
    }
    static void write_bytes(const char* name, const std::vector<uint8_t>& b) {
        std::ofstream f(name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    static void write_text(const char* name, const std::string& s) {
        std::ofstream(name, std::ios::binary) << s;
    }
    static bool row_has(int row, const std::string& text) {
        return screen_row_utf8(row).find(text) != std::string::npos;
    }
    // A check that the error box on row 10 says `text`, then the key that closes it.
    KeyScript& expect_error(const std::string& text) {
        return script.check([text] { EXPECT_TRUE(row_has(11, text)) << screen_dump(); }).key(' ');
    }

    TempDir dir;
    KeyScript script;
    std::vector<DriverCall> calls;
    std::function<void(size_t)> on_driver;
    // Readings of the driver in place of R = 500 + f: point i of n at f kHz.
    std::function<RECORD1(int f, int i, int n)> reading;
    int driver_result = 0;
    bool leave_nothing = false;
    static inline CollectTest* self = nullptr;
};
