// The power table: exact at its exponents, close between them, the last
// line used at 1.0, the library power below 0.5, room for 549 points.
#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "imputil/model/fstpow.h"

namespace {

// The table the tests fill (too large for the stack) and its frequencies.
POW_TABLE& table = *new POW_TABLE();
std::vector<float> freq;

void load_frequencies(std::vector<float> f) {
    freq = f;
    _initpow(table, int(freq.size()), freq.data());
}

double rel(double a, double b) { return std::fabs(a - b) / std::fabs(b); }

TEST(EnginePower, FollowsTheLibraryPowerAcrossTheTable) {
    load_frequencies({5.0f, 50.0f, 1000.0f, 0.5f});
    for (int i = 0; i < int(freq.size()); i++) {
        for (int a = 0; a < POW_EXPONENTS; a++) {
            float x = 0.5f + 0.004f * float(a);
            EXPECT_LT(rel(_pow(table, i, x), std::pow(double(freq[i]), double(x))), 1e-5) << freq[i] << "^" << x;
            float mid = x + 0.002f;  // halfway to the next exponent: the line's worst
            if (mid < 1.0f) {
                EXPECT_LT(rel(_pow(table, i, mid), std::pow(double(freq[i]), double(mid))), 2e-4);
            }
        }
    }
}

TEST(EnginePower, OneUsesTheLastLineAndBelowHalfIsExact) {
    load_frequencies({808.0f});
    EXPECT_NEAR(_pow(table, 0, 1.0f), 808.0f, 808.0f * 1e-5f);
    for (float x : {0.45f, 0.47f, 0.4999f})
        EXPECT_EQ(_pow(table, 0, x), float(std::pow(808.0, double(x)))) << x;
}

TEST(EnginePower, CoversTheLargestDataSet) {
    std::vector<float> f(549);
    for (int i = 0; i < 549; i++) f[i] = 1.0f + float(i);
    load_frequencies(f);
    EXPECT_LT(rel(_pow(table, 548, 0.75f), std::pow(549.0, 0.75)), 1e-4);
    EXPECT_LT(rel(_pow(table, 0, 0.75f), 1.0), 1e-6);
}

}  // namespace
