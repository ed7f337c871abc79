// Shared pieces of the modelling tests: measurement files made from a known
// Cole-Cole tissue model, a fresh directory and headless screen per test, and
// a key script that the headless screen answers from whenever a key is read.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "imputil/core/globals.h"
#include "imputil/model/model.h"
#include "platform/dosfs.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

struct ColeCole {
    double rinf = 400, rp = 200, tor = 0.02, alpha = 0.8, td = 0.01;  // td in microseconds
};

inline const std::vector<int>& log_freqs25() {
    static const std::vector<int> f = {5,   7,   9,   12,  15,  19,  25,  32,  41,
                                       53,  68,  87,  112, 144, 184, 236, 303, 389,
                                       499, 640, 821, 1000, 1000, 1000, 1000};
    return f;
}

inline std::vector<int> freqs_log(int n, double lo = 5, double hi = 1000) {
    std::vector<int> f;
    for (int i = 0; i < n; i++) f.push_back(int(std::lround(lo * std::pow(hi / lo, double(i) / (n - 1)))));
    return f;
}

// One data line as the data collection writes it (SPACE delimiter).
inline std::string data_line(double f, double r, double x, double z, double ph) {
    char buf[128];
    snprintf(buf, sizeof buf, "%d  %5.1f  %5.1f  %5.1f  %5.1f", int(f), r, x, z, ph);
    return buf;
}

inline std::string model_line(const ColeCole& m, int f) {
    std::complex<double> jft(0, f * m.tor);
    std::complex<double> z = m.rinf + m.rp / (1.0 + std::pow(jft, m.alpha));
    double ph = std::atan2(-z.imag(), z.real()) * 57.29577951 + 0.36 * f * m.td;
    return data_line(f, z.real(), z.imag(), std::abs(z), ph);
}

// A data set: case line, date line, time line, one data line per frequency.
inline std::string cole_set(const std::string& name, const std::vector<int>& f,
                            const ColeCole& m = ColeCole()) {
    std::string s = name + "\r\n 3-07-2024\r\n 9:05:04\r\n";
    for (int x : f) s += model_line(m, x) + "\r\n";
    return s;
}

inline bool file_exists(const std::string& name) { return std::ifstream(name).good(); }

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        if (!file_header_data) file_header_data = new MODEL_RECORD[NUM_DATA_SETS];
        for (int i = 0; i < NUM_DATA_SETS; i++) file_header_data[i] = MODEL_RECORD();
        headless_on_idle([this] { return next_key(); });
    }
    void TearDown() override {
        if (fptr) fclose(fptr);
        fptr = nullptr;
        EXPECT_TRUE(script.empty()) << script.size() << " scripted keys were not read";
    }

    // Keys are answered from the script; an entry may look at the screen
    // first and return the key to give.
    void keys(std::initializer_list<int> k) {
        for (int key : k) script.push_back([key] { return key; });
    }
    void on_key(std::function<int()> f) { script.push_back(std::move(f)); }
    void type(const char* text) {
        while (*text) {
            int key = (unsigned char)*text++;
            script.push_back([key] { return key; });
        }
    }

    // Opens name as the modelling run does and scans it.
    void scan(const std::string& name) {
        snprintf(file_name, sizeof file_name, "%s", name.c_str());
        fptr = dos_fopen(file_name, "rb");
        ASSERT_NE(fptr, nullptr);
        fetch_file_headers();
    }

    int count_sets() const {
        int n = 0;
        while (file_header_data[n].first_line != 0) n++;
        return n;
    }

    std::deque<std::function<int()>> script;
    int keys_read = 0;
    int overruns = 0;
    TempDir dir;

private:
    int next_key() {
        keys_read++;
        if (script.empty()) {
            ADD_FAILURE() << "a key was read beyond the script\n" << screen_dump();
            if (++overruns > 20) abort();
            return KEY_CODE_ESC;
        }
        auto f = script.front();
        script.pop_front();
        return f();
    }
};

inline bool row_has(int row, const std::string& text) {
    return screen_row(row).find(text) != std::string::npos;
}
