// The grid search's phase residuals, four or eight side by side, must be the floats
// that the engine's full double atan2 (xmath::atan2, "libm" here) gives, bit
// for bit, for the angles the model makes and for any others.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "imputil/model/model2_angle.h"

namespace {

float with_libm(float phase, float X, float R) {
    return float(phase - kvmath::datan2(double(X), double(R)) * RAD_TO_DEG);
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

// The eight-wide form as the baseline build makes it, and as the grid's
// copy for eight-double vectors makes it where the processor has them.
void residuals8(float phase, const float* X, const float* R, float* out) { phase_residuals8(phase, X, R, out); }
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("arch=x86-64-v4"))) void residuals8_wide(float phase, const float* X, const float* R,
                                                               float* out) {
    phase_residuals8(phase, X, R, out);
}
const bool have_wide = [] {
    __builtin_cpu_init();  // a global initializer may run before libgcc has looked at the processor
    return __builtin_cpu_supports("x86-64-v4") != 0;
}();
#else
void residuals8_wide(float phase, const float* X, const float* R, float* out) { residuals8(phase, X, R, out); }
const bool have_wide = false;
#endif

// The residual in each place of a group of four, and of eight, in turn.
void expect_same(float phase, float X, float R) {
    static int place = 0;
    place = (place + 1) % 8;
    float p4[4] = {1, 2, 3, 4}, x4[4] = {1, 2, 3, 4}, r4[4] = {5, 5, 5, 5}, out[8];
    int four = place % 4;
    p4[four] = phase, x4[four] = X, r4[four] = R;
    phase_residuals4(p4, x4, r4, out);
    for (int m = 0; m < 4; m++) expect_bits(out[m], with_libm(p4[m], x4[m], r4[m]), p4[m], x4[m], r4[m]);

    float x8[8] = {1, 2, 3, 4, 5, 6, 7, 8}, r8[8] = {5, 5, 5, 5, 9, 9, 9, 9};
    x8[place] = X, r8[place] = R;
    for (int wide = 0; wide <= int(have_wide); wide++) {
        (wide ? residuals8_wide : residuals8)(phase, x8, r8, out);
        for (int m = 0; m < 8; m++) expect_bits(out[m], with_libm(phase, x8[m], r8[m]), phase, x8[m], r8[m]);
    }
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
