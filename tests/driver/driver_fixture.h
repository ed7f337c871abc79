// A measurement run on the in-memory line: a fresh directory, the virtual
// clock at 10:20:30 on 15 January 2026, COM1 open as 7300drv opens it, the
// headless screen, and every wait for a key answered with ESC after the
// screen has been noted.
#pragma once
#include "driver/exchange.h"
#include "driver/rs232exe.h"

#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "serial/cport.h"
#include "serial/memport.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

constexpr uint32_t TEN_TWENTY_THIRTY = uint32_t((10 * 3600 + 20 * 60 + 30) * (TICKS_PER_DAY / 86400.0) + 1);

class DriverRun : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        clock_use_virtual(TEN_TWENTY_THIRTY);
        clock_set_virtual_date(2026, 1, 15);
        memport_reset();
        memport_attach(PORT_COM1);
        memport_attach(PORT_COM2);
        measure_mode = 0;
        model = 0;
        fresh_screen();
    }
    // A blank headless screen whose key waits are noted and answered.
    void fresh_screen() {
        headless_reset();
        waits.clear();
        headless_on_idle([this] {
            waits.push_back(screen_dump());
            return KEY_CODE_ESC;  // ends the pager too
        });
    }
    void TearDown() override {
        ComClose();
        memport_reset();
        clock_use_real();
        headless_reset();
    }
    void open_com1() {
        ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
        ComHandshake(18, 500);
    }
    std::string sent(uint16_t port = PORT_COM1) { return memport_sent(port); }

    static void write_list(const std::vector<int>& freqs) {
        std::vector<uint8_t> b;
        for (int f : freqs) {
            b.push_back(uint8_t(f));
            b.push_back(uint8_t(f >> 8));
        }
        spit_bytes(EXCHANGE_FILE, b);
    }
    // The exchange file as readings; fails the test when its size is not a
    // whole number of records.
    static std::vector<RECORD1> records() {
        std::vector<uint8_t> b = slurp_bytes(EXCHANGE_FILE);
        EXPECT_EQ(b.size() % RECORD1_SIZE, 0u);
        std::vector<RECORD1> out(b.size() / RECORD1_SIZE);
        for (size_t i = 0; i < out.size(); i++) unpack_record(b.data() + i * RECORD1_SIZE, &out[i]);
        return out;
    }
    static std::vector<int> freqs_from(int first, int n) {
        std::vector<int> v;
        for (int i = 0; i < n; i++) v.push_back(first + i);
        return v;
    }
    // One row of a noted screen.
    static std::string row_of(const std::string& dump, int row) {
        size_t at = 0;
        for (int r = 0; r < row; r++) at = dump.find('\n', at) + 1;
        return dump.substr(at, dump.find('\n', at) - at);
    }
    // Screens noted at each wait for a key.
    std::vector<std::string> waits;
    TempDir dir;
};
