// The phase residuals of the grid search, measured phase minus the model's
// angle atan2(X, R) in degrees, rounded to float, four at a time and without
// paying for the full atan2 (xmath::atan2, "libm" below) on every point of
// every candidate.
//
// Why the result is libm's to the bit. Call theta the exact angle, y libm's
// atan2 and a the angle computed below. The residual is
//     v = phase - angle * 57.29577951      (double), then rounded to float.
// 1. |a - theta| < 1.4e-15 (worked out below). libm is taken to be within
//    1.5e-14 of theta: 68 ulp of pi/2, where xmath::atan2 keeps within
//    0.52 ulp. So
//    |y - a| < 1.64e-14.
// 2. The angle is at most pi/2, the product at most 90, so the two products
//    differ by at most 57.3 * 1.64e-14 plus half an ulp of 90 each:
//    9.6e-13. The two subtractions add half an ulp of v each, at most
//    2^-52 |v| together (times 1.01). So libm's v lies within
//        d = 1e-12 + 2^-50 |v|
//    of ours; d is wide enough to absorb the rounding of v - d and v + d.
// 3. Rounding to float is monotone. When v - d and v + d round to the same
//    float, libm's v, which lies between them, rounds to that float too.
//    Otherwise (v is near the midpoint between two floats, which happens for
//    a few residuals in ten thousand, more of those close to 0) libm decides.
// Only R > 0 and 0 <= X, both finite, take the fast way: the angles the model
// gives. Anything else goes to libm.
//
// Only the grid search includes this; it is inline for the inner loop.
#pragma once
#include <cmath>

#include "imputil/model/model2_cole.h"
#include "imputil/model/model2_math.h"

constexpr int ATAN_STEPS = 2048;  // Taylor expansions of atan at 0, 1/2048, ... 1
constexpr int ATAN_TERMS = 4;     // their coefficients a0 .. a3
// atan_taylor[j][k] = a_k, the k-th Taylor coefficient of atan at c = j/2048:
// a0 = atan(c), a_k = (-1)^(k-1) / k * Im((c - i)^-k). Computed at start-up,
// a0 by xmath::atan (within 0.52 ulp), the others in long double and rounded
// once (model2_grid.cpp).
alignas(32) extern double atan_taylor[ATAN_STEPS + 1][ATAN_TERMS];  // a row is one vector load

// The angle a = atan2(x, r) for 0 <= x, 0 < r, both floats widened (so exact
// in double).
// With num/den the smaller over the larger, t = num/den in [0, 1]; c = j/2048
// is the step nearest to it, h = t - c, |h| <= 1/4096, and
//     atan(t) = a0 + a1 h + a2 h^2 + a3 h^3 + remainder.
// Errors: t rounds once, 1.1e-16, and atan's slope is at most 1. h is exact
// where Sterbenz applies and otherwise rounds within 4e-19. The remainder:
// |a_k| <= 1/k (|c - i| >= 1), so it is below h^4/4 / (1 - h), 9e-16. Horner's
// rule in double: the last step rounds within half an ulp of 0.8, 6e-17; the
// earlier ones are scaled by powers of h, below 1e-18 together; a0 is
// within 6e-17, the others' rounding is scaled by h. Where num is r (x > r)
// the angle is pi/2 minus that, with pi/2 rounded (6e-17) and the subtraction
// rounded (1.2e-16). In all, |a - theta| < 1.4e-15, as the proof above takes.
//
// Each residual is computed with the same IEEE operations in the same order
// whichever of the four places it takes, and whether the compiler uses
// vector instructions or not: element-wise vector arithmetic rounds like
// the scalar one.
typedef float kv_v4f __attribute__((vector_size(16)));
typedef int kv_v4i __attribute__((vector_size(16)));
typedef double kv_v4d __attribute__((vector_size(32)));
typedef long long kv_v4l __attribute__((vector_size(32)));

inline float libm_residual(float phase, float X, float R) { return cole_phase_residual(phase, X, R); }

// out[m] = float(phase[m] - atan2(X[m], R[m]) * RAD_TO_DEG) for m = 0 .. 3,
// the same floats as with libm. Inputs outside the fast way's range are
// replaced by harmless ones for it and computed by libm; a phase that is not
// finite makes v - d and v + d differ or not numbers, so it goes to libm too.
__attribute__((always_inline)) inline void phase_residuals4(const float* phase, const float* X,
                                                            const float* R, float* out) {
    kv_v4f xf, rf, pf;
    __builtin_memcpy(&xf, X, sizeof xf);
    __builtin_memcpy(&rf, R, sizeof rf);
    __builtin_memcpy(&pf, phase, sizeof pf);
    const kv_v4f zero = {0, 0, 0, 0}, one = {1, 1, 1, 1};
    kv_v4i usable = (rf > 0) & (xf >= 0) & (rf <= 3.4028235e38f) & (xf <= 3.4028235e38f);
    xf = usable ? xf : zero;
    rf = usable ? rf : one;
    // Floats to doubles (exact) are spelled element by element: GCC makes one
    // instruction of that, but of __builtin_convertvector a detour through memory.
    kv_v4d x = {xf[0], xf[1], xf[2], xf[3]}, r = {rf[0], rf[1], rf[2], rf[3]};
    kv_v4l swapped = x > r;
    kv_v4d num = swapped ? r : x, den = swapped ? x : r;
    kv_v4d t = num / den;
    kv_v4i j = __builtin_convertvector(t * double(ATAN_STEPS) + 0.5, kv_v4i);  // 0 .. 2048
    kv_v4d h = t - kv_v4d{double(j[0]), double(j[1]), double(j[2]), double(j[3])} * (1.0 / ATAN_STEPS);
    // a[k][m] = atan_taylor[j[m]][k]: the four rows loaded whole and
    // transposed, the same doubles moved, none computed.
    static_assert(ATAN_TERMS == 4, "one row of coefficients is one four-wide vector");
    kv_v4d r0, r1, r2, r3;
    __builtin_memcpy(&r0, atan_taylor[j[0]], sizeof r0);
    __builtin_memcpy(&r1, atan_taylor[j[1]], sizeof r1);
    __builtin_memcpy(&r2, atan_taylor[j[2]], sizeof r2);
    __builtin_memcpy(&r3, atan_taylor[j[3]], sizeof r3);
    kv_v4d lo01 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6);
    kv_v4d hi01 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
    kv_v4d lo23 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6);
    kv_v4d hi23 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
    kv_v4d a[ATAN_TERMS] = {__builtin_shufflevector(lo01, lo23, 0, 1, 4, 5),
                            __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5),
                            __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7),
                            __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7)};
    kv_v4d p = a[ATAN_TERMS - 1];
    p = a[2] + h * p;  // Horner's rule
    p = a[1] + h * p;
    p = a[0] + h * p;
    kv_v4d angle = swapped ? M_PI_2 - p : p;
    kv_v4d v = kv_v4d{pf[0], pf[1], pf[2], pf[3]} - angle * RAD_TO_DEG;
    kv_v4d d = 1e-12 + (v < 0 ? -v : v) * 0x1p-50;  // |v|, but -0 stays -0: the same d
    kv_v4f lo = __builtin_convertvector(v - d, kv_v4f), hi = __builtin_convertvector(v + d, kv_v4f);
    kv_v4i sure = usable & (lo == hi);
    __builtin_memcpy(out, &lo, sizeof lo);
    if (sure[0] & sure[1] & sure[2] & sure[3]) return;
    for (int m = 0; m < 4; m++)
        if (!sure[m]) out[m] = libm_residual(phase[m], X[m], R[m]);
}

// The same residuals for eight candidates at one point, one phase for all,
// with the same IEEE operations per place as phase_residuals4. Written for
// processors whose vectors hold eight doubles: the eight table rows are
// loaded whole and transposed, which there is far cheaper than any gather.
typedef float kv_v8f __attribute__((vector_size(32)));
typedef int kv_v8i __attribute__((vector_size(32)));
typedef double kv_v8d __attribute__((vector_size(64)));
typedef long long kv_v8l __attribute__((vector_size(64)));

__attribute__((always_inline)) inline void phase_residuals8(float phase, const float* X, const float* R,
                                                            float* out) {
    kv_v8f xf, rf;
    __builtin_memcpy(&xf, X, sizeof xf);
    __builtin_memcpy(&rf, R, sizeof rf);
    const kv_v8f zero = {}, one = zero + 1;
    kv_v8i usable = (rf > 0) & (xf >= 0) & (rf <= 3.4028235e38f) & (xf <= 3.4028235e38f);
    xf = usable ? xf : zero;
    rf = usable ? rf : one;
    kv_v8d x = {xf[0], xf[1], xf[2], xf[3], xf[4], xf[5], xf[6], xf[7]};
    kv_v8d r = {rf[0], rf[1], rf[2], rf[3], rf[4], rf[5], rf[6], rf[7]};
    kv_v8l swapped = x > r;
    kv_v8d num = swapped ? r : x, den = swapped ? x : r;
    kv_v8d t = num / den;
    kv_v8i j = __builtin_convertvector(t * double(ATAN_STEPS) + 0.5, kv_v8i);  // 0 .. 2048
    kv_v8d h = t - kv_v8d{double(j[0]), double(j[1]), double(j[2]), double(j[3]),
                          double(j[4]), double(j[5]), double(j[6]), double(j[7])} * (1.0 / ATAN_STEPS);
    // a[k][m] = atan_taylor[j[m]][k], moved and not computed: rows in pairs,
    // then coefficients 0 and 1 (2 and 3) of rows 0-3 and of rows 4-7.
    kv_v4d row[8];
    for (int m = 0; m < 8; m++) __builtin_memcpy(&row[m], atan_taylor[j[m]], sizeof row[m]);
    kv_v8d z01 = __builtin_shufflevector(row[0], row[1], 0, 1, 2, 3, 4, 5, 6, 7);
    kv_v8d z23 = __builtin_shufflevector(row[2], row[3], 0, 1, 2, 3, 4, 5, 6, 7);
    kv_v8d z45 = __builtin_shufflevector(row[4], row[5], 0, 1, 2, 3, 4, 5, 6, 7);
    kv_v8d z67 = __builtin_shufflevector(row[6], row[7], 0, 1, 2, 3, 4, 5, 6, 7);
    kv_v8d c01a = __builtin_shufflevector(z01, z23, 0, 4, 8, 12, 1, 5, 9, 13);
    kv_v8d c23a = __builtin_shufflevector(z01, z23, 2, 6, 10, 14, 3, 7, 11, 15);
    kv_v8d c01b = __builtin_shufflevector(z45, z67, 0, 4, 8, 12, 1, 5, 9, 13);
    kv_v8d c23b = __builtin_shufflevector(z45, z67, 2, 6, 10, 14, 3, 7, 11, 15);
    kv_v8d a[ATAN_TERMS] = {__builtin_shufflevector(c01a, c01b, 0, 1, 2, 3, 8, 9, 10, 11),
                            __builtin_shufflevector(c01a, c01b, 4, 5, 6, 7, 12, 13, 14, 15),
                            __builtin_shufflevector(c23a, c23b, 0, 1, 2, 3, 8, 9, 10, 11),
                            __builtin_shufflevector(c23a, c23b, 4, 5, 6, 7, 12, 13, 14, 15)};
    kv_v8d p = a[ATAN_TERMS - 1];
    p = a[2] + h * p;  // Horner's rule
    p = a[1] + h * p;
    p = a[0] + h * p;
    kv_v8d angle = swapped ? M_PI_2 - p : p;
    kv_v8d v = double(phase) - angle * RAD_TO_DEG;
    kv_v8d d = 1e-12 + (v < 0 ? -v : v) * 0x1p-50;
    kv_v8f lo = __builtin_convertvector(v - d, kv_v8f), hi = __builtin_convertvector(v + d, kv_v8f);
    kv_v8i unsure = ~(usable & (lo == hi));
    __builtin_memcpy(out, &lo, sizeof lo);
    long long any[4];
    __builtin_memcpy(any, &unsure, sizeof any);
    if (!(any[0] | any[1] | any[2] | any[3])) return;
    for (int m = 0; m < 8; m++)
        if (unsure[m]) out[m] = libm_residual(phase, X[m], R[m]);
}
