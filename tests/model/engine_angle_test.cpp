// The grid search's phase residuals, four side by side, must be the floats
// that libm's atan2 gives, bit for bit, for the angles the model makes and
// for any others.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "imputil/model/model2_angle.h"

namespace {

float with_libm(float phase, float X, float R) {
    return float(phase - std::atan2(double(X), double(R)) * RAD_TO_DEG);
}

uint32_t bits(float v) {
    uint32_t b;
    memcpy(&b, &v, sizeof b);
    return b;
}

void expect_bits(float got, float want, float phase, float X, float R) {
    if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << phase << " " << X << " " << R;
    else EXPECT_EQ(bits(got), bits(want)) << phase << " " << X << " " << R;
}

// The residual in each place of a group of four in turn.
void expect_same(float phase, float X, float R) {
    static int place = 0;
    place = (place + 1) % 4;
    float p4[4] = {1, 2, 3, 4}, x4[4] = {1, 2, 3, 4}, r4[4] = {5, 5, 5, 5}, out[4];
    p4[place] = phase, x4[place] = X, r4[place] = R;
    phase_residuals4(p4, x4, r4, out);
    for (int m = 0; m < 4; m++) expect_bits(out[m], with_libm(p4[m], x4[m], r4[m]), p4[m], x4[m], r4[m]);
}

TEST(EngineAngle, MillionsOfModelAnglesGiveLibmsFloat) {
    // Residuals near zero and a few degrees, the angles of tissue spectra
    // (X below and above R), and the ratios right at the table's steps.
    uint64_t s = 12345;
    auto uniform = [&s] {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return double(s >> 11) * 0x1p-53;
    };
    for (int n = 0; n < 2000000; n++) {
        float R = float(10 + 5000 * uniform());
        float X = float(R * (n % 3 == 0 ? uniform() : n % 3 == 1 ? 0.3 * uniform() : 4 * uniform()));
        if (n % 7 == 0) X = float(R * (int(uniform() * 64) / 64.0));
        double angle = std::atan2(double(X), double(R)) * RAD_TO_DEG;
        double off = n % 5 == 0 ? 1e-4 * (uniform() - 0.5) : 4 * (uniform() - 0.5);
        expect_same(float(angle + off), X, R);
        if (HasFailure()) return;
    }
}

TEST(EngineAngle, EdgesGoTheLibmWayOrAgreeWithIt) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
    const float values[] = {0.0f, -0.0f, tiny, 1e-30f, 0.5f, 1.0f, 300.0f, 1e30f, big, inf, -1.0f, -inf, nan};
    const float phases[] = {0.0f, -0.0f, 3.5f, -12.25f, 90.0f, 1e30f, inf, nan};
    for (float X : values)
        for (float R : values)
            for (float p : phases) expect_same(p, X, R);
}

}  // namespace
