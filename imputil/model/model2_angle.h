// The phase residual of the grid search, measured phase minus the model's
// angle atan2(X, R) in degrees, rounded to float, without paying for libm's
// atan2 on every point of every candidate.
//
// Why the result is libm's to the bit. Call theta the exact angle, y libm's
// atan2 and a the angle computed below. The residual is
//     v = phase - angle * 57.29577951      (double), then rounded to float.
// 1. |a - theta| <= 1e-14 (worked out at fast_angle below). libm is taken to
//    be within 1e-13 of theta, hundreds of times its documented 1 ulp, so
//    |y - a| <= 1.1e-13.
// 2. The angle is at most pi/2, the product at most 90, so the two products
//    differ by at most 57.3 * 1.1e-13 plus half an ulp of 90 each:
//    6.4e-12. The two subtractions add half an ulp of v each, at most
//    2^-52 |v| together (times 1.01). So libm's v lies within
//        d = 1e-11 + 2^-50 |v|
//    of ours; d is wide enough to absorb the rounding of v - d and v + d.
// 3. Rounding to float is monotone. When v - d and v + d round to the same
//    float, libm's v, which lies between them, rounds to that float too.
//    Otherwise (v is near the midpoint between two floats, which happens for
//    about one residual in a thousand) libm decides.
// Only R > 0 and 0 <= X, both finite, take the fast way: the angles the model
// gives. Anything else goes to libm.
//
// Only the grid search includes this; it is inline for the inner loop.
#pragma once
#include <cmath>

#include "imputil/model/model2_math.h"

constexpr int ATAN_STEPS = 64;
// atan(j / 64) for j = 0 .. 64, computed in long double and rounded once, so
// within half a double ulp (filled at start-up in model2_grid.cpp).
extern double atan_steps[ATAN_STEPS + 1];

// atan2(x, r) for 0 <= x, 0 < r, both floats widened (so exact in double).
// With num/den the smaller over the larger, t = num/den in [0, 1] picks
// c = j/64 nearest to it, |t - c| <= 1/128 (plus a rounding), and
//     atan(t) = atan(c) + atan(u),   u = (num - c den) / (den + c num).
// t is taken in float: it only picks c. Errors: c den and c num are exact
// (24-bit times 7-bit significands); the difference, the sum and the
// division round once each, so u is within 3.4e-16 |u| of its value, and
// |u| <= 0.0079: 3e-18.
// atan(u) = u - u^3/3 + u^5/5 - u^7/7 + u^9/9 - ...: the series alternates
// with falling terms, so stopping after u^7 errs by at most u^9/9 < 2e-20;
// its rounding errors stay below one ulp of atan(u), 2e-18. The table entry
// is within half an ulp of 0.8, 6e-17, and the final sum rounds within
// another 6e-17. Where num is r (x > r) the angle is pi/2 minus that, with
// pi/2 rounded (6e-17) and the subtraction rounded (1.2e-16). In all,
// |a - theta| < 4e-16, well inside the 1e-14 the proof above allows.
inline double fast_angle(float x, float r) {
    bool swapped = x > r;
    float num = swapped ? r : x, den = swapped ? x : r;
    int j = int(num / den * float(ATAN_STEPS) + 0.5f);  // 0 .. 64: num <= den
    double c = j * (1.0 / ATAN_STEPS);
    double u = (num - c * double(den)) / (den + c * double(num));
    double u2 = u * u;
    double atan_u = u + u * (u2 * (-1.0 / 3 + u2 * (1.0 / 5 + u2 * (-1.0 / 7))));
    double a = atan_steps[j] + atan_u;
    return swapped ? M_PI_2 - a : a;
}

// float(phase - atan2(X, R) * RAD_TO_DEG), the same float as with libm.
// A phase that is not finite makes v - d and v + d differ or not numbers,
// so it goes to libm as well.
inline float phase_residual(float phase, float X, float R) {
    if (R > 0 && X >= 0 && R <= 3.4028235e38f && X <= 3.4028235e38f) {
        double v = phase - fast_angle(X, R) * RAD_TO_DEG;
        double d = 1e-11 + std::fabs(v) * 0x1p-50;
        float lo = float(v - d), hi = float(v + d);
        if (lo == hi) return lo;
    }
    return float(phase - kvmath::datan2(X, R) * RAD_TO_DEG);
}
