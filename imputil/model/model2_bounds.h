// The error budget of the bounds the grid search takes before its sums.
//
// Most candidates of a grid lose by far more than the rounding of their sums.
// A cheaper evaluation brackets each candidate's whole error, lo <= error <=
// hi; a candidate whose lo lies above another's hi, or above the current
// point's error, has the larger error of the two, so it cannot win and is
// passed over. The others are evaluated exactly, in candidate order, as
// before: the first smallest error is among them.
//
// How the bracket is made. The magnitude terms are computed exactly as the
// grid computes them. The phase residual is taken from the current point's
// (candidate 0, evaluated exactly first): with (x0, r0) its model and (x, r)
// another's, the angle between them is atan(u), u = (x r0 - r x0) / (r r0 +
// x x0), where r, r0 > 0 and r r0 + x x0 > 0. So the candidate's residual is
// e0 - t, t = 57.3 atan(u) degrees, e0 the current point's, and each step
// below says how far the float it computes can lie from what the grid
// computes. Each allowance is a constant here, with its derivation beside it;
// tests/model/engine_bounds_test.cpp measures the largest error of the
// quantity each one bounds, on inputs that include the worst cases named.
//
// The bounds are only as good as this derivation. A change to the model, the
// weights or the residuals must either come with its own derivation or turn
// the bounds off (GRID_BOUNDS_DERIVED below), which keeps every result and
// costs the AVX-512 copy its speed.
#pragma once
#include <cmath>

namespace grid_bounds {

// false: no copy of the search takes the bounds (each candidate is evaluated
// exactly), grid_error_bounds gives none and their tests pass over them.
constexpr bool GRID_BOUNDS_DERIVED = true;

// ---- The angle between the current point's model and a candidate's --------
// u in float: x r0 - r x0 and r r0 + x x0 are exact in double (products of
// two floats) and round once each to float, u = cross / dot once more: three
// roundings, 2^-22.4 relative. The conditions keep both in the normal floats
// (dot between 1 and 1e37; with |u| <= 1/4, |cross| < 2.5e36), where they
// round as said, or cross so small that its rounding moves the angle by less
// than 1e-40 degrees, which LIBM below absorbs.
constexpr float TURN_LIMIT = 0.25f;  // |u| the series is used for
__attribute__((always_inline)) inline float turn_ratio(double x0, double r0, float X, float R, bool& ok) {
    double x = X, r = R;
    float cross = float(x * r0 - r * x0), dot = float(r * r0 + x * x0);
    float u = cross / dot;
    ok = (R > 0) & (dot > 1) & (dot < 1e37f) & (__builtin_fabsf(u) <= TURN_LIMIT);
    return u;
}

// t = 57.3 atan(u) in degrees by atan's series to u^9: for |u| <= 1/4 the
// series' remainder is below u^11 / 11, 0.25^10 / 11 = 2^-23.4 relative; its
// evaluation in float (Horner's rule, five roundings, each scaled by a
// factor at most 1) within 2^-22.9, the degrees' float constant 2^-24. With
// u's own rounding, 2^-21.1 relative in all; TURN takes twice that. Dropping
// the u^9 term would leave u^9 / 9 uncovered, 2^-19.2 at u = 1/4.
constexpr float TURN = 0x1p-20f;
__attribute__((always_inline)) inline float turn_degrees(float u) {
    const float deg = float(57.29577951);
    float u2 = u * u;
    return deg * (u * (1.0f + u2 * (-1.0f / 3 + u2 * (1.0f / 5 + u2 * (-1.0f / 7 + u2 * (1.0f / 9))))));
}

// ---- The candidate's phase residual e = e0 - t ------------------------------
// Three floats round on the way, each within 2^-24 of itself: the current
// point's residual e0, the grid's own residual of the candidate and ours,
// e. RESIDUAL_ROUNDING takes 2^-22 of |e0| + |e| + |t| (twice what they need,
// |t| for the rounding of the subtraction where e and e0 cancel).
constexpr float RESIDUAL_ROUNDING = 0x1p-22f;
// Both residuals come from xmath::atan2 (model2_angle.h takes it
// within 1.5e-14 radians, 8.6e-13 degrees) and the double subtraction from the
// measured phase (an ulp of 90 degrees, 1.4e-14): 3e-12 takes both residuals.
constexpr float LIBM = 3e-12f;

// The part of the allowance that depends only on the current point.
__attribute__((always_inline)) inline float reference_allowance(float e0) {
    return RESIDUAL_ROUNDING * __builtin_fabsf(e0) + LIBM;
}
// |grid's residual - e| <= residual_allowance.
__attribute__((always_inline)) inline float residual_allowance(float turn, float e, float reference) {
    return (TURN + RESIDUAL_ROUNDING) * __builtin_fabsf(turn) + RESIDUAL_ROUNDING * __builtin_fabsf(e) +
           reference;
}

// ---- The delay slope s = A / sigma, A = sum of f e over the high points ---
// The grid's A and ours differ by the sum of f times the residuals'
// differences (dA, the sum of f times their allowances) and by the rounding
// of both float sums: an in-order sum of n products, each product and each
// addition within 2^-24, lies within (n + 1) 2^-24 of the sum of the
// magnitudes of the exact sum; both sums together within (n + 1) 2^-23.
// SLOPE_SUM takes twice that, of the magnitudes' sum absA, which is what
// bounds the rounding when residuals of both signs cancel in A. dA itself is
// a float sum, within (n + 2) SLOPE_SUM of its own value.
constexpr float SLOPE_SUM = 0x1p-22f;
// The two divisions by sigma (the same float in both) round within 2^-24 of
// each slope: SLOPE_DIVISION takes 2^-22 of ours.
constexpr float SLOPE_DIVISION = 0x1p-22f;
// |grid's slope - ours| <= slope_allowance. (1 + 2^-21) takes the rounding
// of the allowance's own float operations.
__attribute__((always_inline)) inline float slope_allowance(float dA, float absA, float slope, int n_high,
                                                            float sigma) {
    float d = dA * (1 + (n_high + 2) * SLOPE_SUM) + (n_high + 1) * SLOPE_SUM * absA;
    return sigma > 0 ? d / sigma * (1 + 0x1p-21f) + SLOPE_DIVISION * __builtin_fabsf(slope) : 0.0f;
}

// ---- A phase term's residual e - f s ---------------------------------------
// The grid's differs from ours by the residuals' and the slopes' differences
// (times f) and by the rounding of f s and of the subtraction in both, each
// within 2^-24: TERM_ROUNDING takes 2^-22 of f |s| + |e - f s|. (1 + 2^-21)
// takes the allowance's own rounding.
constexpr float TERM_ROUNDING = 0x1p-22f;
__attribute__((always_inline)) inline float term_allowance(float residual_allowance, float f, float slope_allowance,
                                                           float slope, float r) {
    return (residual_allowance + f * slope_allowance) * (1 + 0x1p-21f) +
           TERM_ROUNDING * (f * __builtin_fabsf(slope) + r);
}

// ---- The terms and the sums --------------------------------------------------
// The grid's term (e w)^2 is squared in double and rounded once; ours is the
// float W r^2, W = w^2 in float, three roundings. For the same e the two lie
// within 2^-22 of each other; SQUARE takes 2^-20, applied to the whole sums
// (every term is >= 0).
constexpr double SQUARE = 0x1p-20;
// Each addition of an in-order float sum rounds within 2^-24 of the partial
// sum it makes, so a float sum lies within 2^-24 times the sum of its
// partial sums (part) of the exact sum of its terms: ours within 2^-24 part,
// the grid's, whose partial sums lie below our upper ones, within 2^-24
// part_hi. SUM_ROUNDING takes 1.001 times that (the rounding of part itself
// and of the bounds).
constexpr double SUM_ROUNDING = 0x1p-24 * 1.001;

// The bracket of one candidate's error from the sums of its bounded terms
// and of their partial sums. (1 +- 2^-23) makes the last rounding to float
// go outward.
__attribute__((always_inline)) inline void sum_bracket(float sum_lo, float sum_hi, float part_lo, float part_hi,
                                                       float& lo, float& hi) {
    double ours_hi = SUM_ROUNDING * part_hi, ours_lo = SUM_ROUNDING * part_lo;
    double grids = SUM_ROUNDING * part_hi * (1 + SQUARE);
    hi = float(((sum_hi + ours_hi) * (1 + SQUARE) + grids) * (1 + 0x1p-23));
    lo = float(((sum_lo - ours_lo) * (1 - SQUARE) - grids) * (1 - 0x1p-23));
}

}  // namespace grid_bounds
