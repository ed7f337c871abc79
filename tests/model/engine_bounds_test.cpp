// The error budget of the grid's bounds (imputil/model/model2_bounds.h),
// allowance by allowance: each is held against the largest error of the
// quantity it bounds, measured against long double on generated inputs that
// include the worst cases its derivation names. Any allowance set to zero, or
// a term of the series dropped, makes one of these fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "imputil/model/model2.h"
#include "imputil/model/model2_bounds.h"
#include "imputil/model/model2_cole.h"

using namespace grid_bounds;

namespace {

using ld = long double;
const ld kDeg = ld(57.29577951);  // the double the residuals are converted with
// Below the normal floats the roundings are absolute, under 1e-40 degrees:
// LIBM absorbs them where the whole allowance is taken.
const ld kUnderflow = 1e-40L;

// A point of the current model (X0, R0), a candidate's model (X, R) there and
// the measured phase, with what the grid computes of them.
struct Pair {
    float f, X0, R0, X, R, phase;
    bool ok;      // the angle can be bounded (turn_ratio)
    float turn;   // ours, degrees
    float e0, g;  // the grid's residuals: the current model's, the candidate's
    float e;      // ours for the candidate
};

// The residual as the grid computes it before it rounds to float.
ld libm_residual_double(float phase, float X, float R) { return ld(phase - kvmath::datan2(X, R) * RAD_TO_DEG); }
ld exact_residual(float phase, float X, float R) { return ld(phase) - std::atan2(ld(X), ld(R)) * kDeg; }

// Kinds of points: ordinary ones (a fifth of them turned close to the
// series' limit, TURN_LIMIT, and some beyond it, which turn_ratio must
// refuse), magnitudes near 1 and near 3e18 (dot near the ends of its
// range), models on the resistance axis, candidates turned by almost nothing
// (down to reactances and turns below the normal floats).
Pair random_pair(std::mt19937& rng) {
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    int kind = int(rng() % 10);
    double scale = kind == 6 ? uniform(0.6, 1.5) : kind == 7 ? uniform(1e18, 3e18) : uniform(10, 5000);
    double angle0 = kind == 8 ? 0 : uniform(0, 1.55);
    const double limit = TURN_LIMIT;
    double u = uniform(-1.25, 1.25) * limit;
    if (kind < 2) u = (rng() % 2 ? 1 : -1) * uniform(0.96, 1.0) * limit;
    if (kind == 9) {  // on the axis too, where X and the turn leave the normal floats
        u = uniform(-1, 1) * std::pow(10.0, -uniform(3, 46));
        if (rng() % 2) angle0 = 0;
    }
    double angle = angle0 + std::atan(u);
    double s = uniform(0.6, 1.6);
    Pair p;
    p.f = float(uniform(1, 1000));
    p.R0 = float(scale * std::cos(angle0));
    p.X0 = float(scale * std::sin(angle0));
    p.R = float(scale * s * std::cos(angle));
    p.X = float(scale * s * std::sin(angle));
    if (!(p.R0 > 0)) p.R0 = float(scale);
    // Residuals near 0 and far from it, of both signs.
    double offset = rng() % 4 == 0 ? uniform(-1e-3, 1e-3) : uniform(-60, 60);
    p.phase = float(std::atan2(double(p.X0), double(p.R0)) * RAD_TO_DEG + offset);
    p.e0 = cole_phase_residual(p.phase, p.X0, p.R0);
    p.g = cole_phase_residual(p.phase, p.X, p.R);
    p.turn = turn_degrees(turn_ratio(p.X0, p.R0, p.X, p.R, p.ok));
    p.e = p.e0 - p.turn;
    return p;
}

std::vector<Pair> bounded_pairs(unsigned seed, int n) {
    std::mt19937 rng(seed);
    std::vector<Pair> pairs;
    while (int(pairs.size()) < n) {
        Pair p = random_pair(rng);
        if (p.ok) pairs.push_back(p);
    }
    return pairs;
}

// The exact angle between the two models, in degrees.
ld exact_turn(const Pair& p) {
    ld x = p.X, r = p.R, x0 = p.X0, r0 = p.R0;
    return kDeg * std::atan((x * r0 - r * x0) / (r * r0 + x * x0));
}

TEST(EngineBounds, TheTurnLiesWithinItsAllowance) {
    ld worst = 0;
    for (const Pair& p : bounded_pairs(1, 200000)) {
        ld err = std::fabs(ld(p.turn) - exact_turn(p));
        ASSERT_LE(err, ld(TURN) * std::fabs(ld(p.turn)) + kUnderflow) << "turn " << p.turn;
        if (p.turn != 0) worst = std::max(worst, err / std::fabs(ld(p.turn)));
    }
    // The inputs reach the errors the allowance is there for.
    EXPECT_GT(worst, ld(TURN) / 16);
}

// The series stops where its allowance ends: at |u| = TURN_LIMIT, the widest
// turn_ratio lets through, its error stays within TURN, and just beyond the
// limit turn_ratio refuses the pair. (At |u| = 1/2 the series is off by about
// 90 times TURN.)
TEST(EngineBounds, TheSeriesIsUsedNoFurtherThanItsAllowanceHolds) {
    for (float u : {TURN_LIMIT, -TURN_LIMIT, std::nextafter(TURN_LIMIT, 0.0f)}) {
        ld exact = kDeg * std::atan(ld(u));
        EXPECT_LE(std::fabs(ld(turn_degrees(u)) - exact), ld(TURN) * std::fabs(exact)) << "u " << u;
    }
    bool ok = true;
    // A candidate turned by atan(u) from (R0, 0) = (1000, 0): cross / dot = u.
    for (float u : {std::nextafter(TURN_LIMIT, 1.0f), 1.01f * TURN_LIMIT, 2 * TURN_LIMIT}) {
        turn_ratio(0.0, 1000.0, 1000 * u, 1000, ok);
        EXPECT_FALSE(ok) << "u " << u << " is beyond TURN_LIMIT";
    }
    turn_ratio(0.0, 1000.0, 1000 * TURN_LIMIT, 1000, ok);
    EXPECT_TRUE(ok);
}

TEST(EngineBounds, TheLibraryAngleLiesWithinItsAllowance) {
    for (const Pair& p : bounded_pairs(2, 200000)) {
        ld err = std::fabs(libm_residual_double(p.phase, p.X, p.R) - exact_residual(p.phase, p.X, p.R)) +
                 std::fabs(libm_residual_double(p.phase, p.X0, p.R0) - exact_residual(p.phase, p.X0, p.R0));
        ASSERT_LE(err, ld(LIBM)) << p.phase << " " << p.X << " " << p.R;
    }
}

// The three roundings together, and each share of the allowance as the
// bounds compute it: the current point's (its residual's rounding) and the
// candidate's (the grid's residual's and ours).
TEST(EngineBounds, TheResidualsRoundingLiesWithinItsAllowance) {
    for (const Pair& p : bounded_pairs(3, 200000)) {
        ld reference = std::fabs(ld(p.e0) - libm_residual_double(p.phase, p.X0, p.R0));
        ld candidate = std::fabs(ld(p.g) - libm_residual_double(p.phase, p.X, p.R)) +
                       std::fabs(ld(p.e) - (ld(p.e0) - ld(p.turn)));
        ld allowed = ld(RESIDUAL_ROUNDING) * (std::fabs(ld(p.e0)) + std::fabs(ld(p.e)) + std::fabs(ld(p.turn)));
        ASSERT_LE(reference + candidate, allowed + kUnderflow) << p.e0 << " " << p.e << " " << p.turn;
        ASSERT_LE(reference, ld(reference_allowance(p.e0)) - ld(LIBM) + kUnderflow) << p.e0;
        ld candidates_share = ld(residual_allowance(p.turn, p.e, 0)) - ld(TURN) * std::fabs(ld(p.turn));
        ASSERT_LE(candidate, candidates_share + kUnderflow) << p.e << " " << p.turn;
    }
}

// The three together: the candidate's residual as the grid has it lies
// within the allowance of ours.
TEST(EngineBounds, TheGridsResidualLiesWithinTheResidualAllowance) {
    for (const Pair& p : bounded_pairs(4, 200000)) {
        float allowed = residual_allowance(p.turn, p.e, reference_allowance(p.e0));
        ASSERT_LE(std::fabs(ld(p.g) - ld(p.e)), ld(allowed)) << p.e0 << " " << p.e << " " << p.turn;
    }
}

// A delay slope's points at 150 kHz and above, the grid's residuals and ours
// there, their phases placed so that the residuals take both signs and
// nearly cancel in the sum the slope is made of.
struct Slope {
    std::vector<Pair> high;
    float sigma = 0;
    float A_grid = 0, A_ours = 0, absA = 0, dA = 0;
    float s_grid = 0, s_ours = 0;
};

Slope random_slope(std::mt19937& rng) {
    Slope s;
    int n = 1 + int(rng() % 40);
    while (int(s.high.size()) < n) {
        Pair p = random_pair(rng);
        p.f = float(std::uniform_real_distribution<double>(150, 1000)(rng));
        if (p.ok) s.high.push_back(p);
    }
    // The last phase cancels the sum of the others' f g.
    ld rest = 0;
    for (int h = 0; h + 1 < n; h++) rest += ld(s.high[h].f) * s.high[h].g;
    Pair& last = s.high.back();
    if (n > 1) {
        last.phase = float(last.phase - last.g - double(rest / last.f));
        last.e0 = cole_phase_residual(last.phase, last.X0, last.R0);
        last.g = cole_phase_residual(last.phase, last.X, last.R);
        last.e = last.e0 - last.turn;
    }
    for (const Pair& p : s.high) {
        s.sigma += p.f * p.f;
        s.A_grid += p.f * p.g;
        s.A_ours += p.f * p.e;
        s.absA += p.f * std::fabs(p.e);
        s.dA += p.f * residual_allowance(p.turn, p.e, reference_allowance(p.e0));
    }
    s.s_grid = s.A_grid / s.sigma;
    s.s_ours = s.A_ours / s.sigma;
    return s;
}

TEST(EngineBounds, TheSlopesSumRoundingLiesWithinItsAllowance) {
    std::mt19937 rng(5);
    int cancelled = 0;
    for (int trial = 0; trial < 20000; trial++) {
        Slope s = random_slope(rng);
        ld exact_grid = 0, exact_ours = 0;
        for (const Pair& p : s.high) exact_grid += ld(p.f) * p.g, exact_ours += ld(p.f) * p.e;
        ld rounding = std::fabs(ld(s.A_grid) - ld(s.A_ours)) - std::fabs(exact_grid - exact_ours);
        int n = int(s.high.size());
        ASSERT_LE(rounding, (n + 1) * ld(SLOPE_SUM) * s.absA) << "trial " << trial;
        cancelled += std::fabs(exact_grid) < 1e-3L * s.absA;
    }
    EXPECT_GT(cancelled, 1000);  // sums of both signs that cancel
}

TEST(EngineBounds, TheSlopesDivisionLiesWithinItsAllowance) {
    std::mt19937 rng(6);
    for (int trial = 0; trial < 20000; trial++) {
        Slope s = random_slope(rng);
        // The grid's division also rounds its share of the sums' difference:
        // the slope allowance's (1 + 2^-21) carries that.
        ld division = std::fabs(ld(s.s_grid) - ld(s.s_ours)) -
                      std::fabs(ld(s.A_grid) - ld(s.A_ours)) / s.sigma * (1 + 0x1p-21L);
        ASSERT_LE(division, ld(SLOPE_DIVISION) * std::fabs(ld(s.s_ours)) + kUnderflow) << "trial " << trial;
    }
}

// The phase term's residual e - f s, the grid's and ours, and their rounding.
TEST(EngineBounds, ThePhaseTermsRoundingLiesWithinItsAllowance) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 20000; trial++) {
        Slope s = random_slope(rng);
        float ds = slope_allowance(s.dA, s.absA, s.s_ours, int(s.high.size()), s.sigma);
        ASSERT_LE(std::fabs(ld(s.s_grid) - ld(s.s_ours)), ld(ds)) << "trial " << trial;
        for (const Pair& p : s.high) {
            // Any point, not only the high ones, takes the slope.
            float f = std::uniform_real_distribution<float>(1, 1000)(rng);
            float grid = p.g - f * s.s_grid, ours = p.e - f * s.s_ours;
            float r = std::fabs(ours);
            ld rounding = std::fabs(ld(grid) - ld(ours)) -
                          (std::fabs(ld(p.g) - ld(p.e)) + f * std::fabs(ld(s.s_grid) - ld(s.s_ours)));
            ASSERT_LE(rounding, ld(TERM_ROUNDING) * (f * std::fabs(ld(s.s_ours)) + r) + kUnderflow)
                << "trial " << trial;
            float dres = residual_allowance(p.turn, p.e, reference_allowance(p.e0));
            ASSERT_LE(std::fabs(ld(grid) - ld(ours)), ld(term_allowance(dres, f, ds, s.s_ours, r))) << "trial " << trial;
        }
    }
}

// The grid's weighted square against ours, W r^2 in float, for every weight.
TEST(EngineBounds, TheSquaresRoundingLiesWithinItsAllowance) {
    std::mt19937 rng(8);
    const float f[] = {5, 50, 150, 300, 800}, Z[] = {100, 400, 900};
    for (int trial = 0; trial < 100000; trial++) {
        float fi = f[trial % 5], Zi = Z[trial / 5 % 3];
        float r = float(std::uniform_real_distribution<double>(-1, 1)(rng) * std::pow(10.0, int(rng() % 12) - 6));
        for (bool phase : {false, true}) {
            auto term = phase ? phs_error_ratio : imp_error_ratio;
            float W = term(fi, Zi, 1.0f);  // the weight squared, rounded to float as the bounds take it
            ld ours = ld(W * (r * r)), grid = ld(term(fi, Zi, r));
            ASSERT_LE(std::fabs(grid - ours), ld(SQUARE) * ours) << fi << " " << Zi << " " << r;
        }
    }
}

// In-order float sums of terms >= 0 of any sizes against their exact sums.
TEST(EngineBounds, TheSumsRoundingLiesWithinItsAllowance) {
    std::mt19937 rng(9);
    for (int trial = 0; trial < 20000; trial++) {
        int n = 1 + int(rng() % 600);
        float sum = 0, part = 0;
        ld exact = 0;
        for (int i = 0; i < n; i++) {
            float t = float(std::uniform_real_distribution<double>(0, 1)(rng) * std::pow(10.0, int(rng() % 9) - 4));
            sum += t;
            part += sum;
            exact += t;
        }
        ASSERT_LE(std::fabs(ld(sum) - exact), ld(SUM_ROUNDING) * part) << "trial " << trial;
        // The bracket around the float sum holds the exact one.
        float lo, hi;
        sum_bracket(sum, sum, part, part, lo, hi);
        ASSERT_LE(ld(lo), exact);
        ASSERT_GE(ld(hi), exact);
    }
}

// Sums that round the worst way: after a first term of 1, terms just above
// half an ulp of the partial sum round every addition of the grid's sum up,
// while our upper terms, exactly half an ulp, leave ours at 1 (ties to
// even); the other way round for the lower bound. The bracket must then take
// both sums' rounding in full, ours and the grid's.
TEST(EngineBounds, TheBracketHoldsSumsThatRoundTheWorstWay) {
    for (int n : {1, 16, 100, 599}) {
        // The grid's terms as far from ours as SQUARE lets them: above ours
        // by its whole factor, below by half of it.
        const float half = 0x1p-24f, above = half * float(1 + SQUARE);
        const float just_above = half * (1 + 0x1p-22f), just_below = half * (1 - 0x1p-22f);
        float grid_up = 1, grid_down = 1, ours_hi = 1, ours_lo = 1, part_hi = 1, part_lo = 1;
        for (int i = 0; i < n; i++) {
            grid_up += above;
            ours_hi += half;
            grid_down += just_below;
            ours_lo += just_above;
            part_hi += ours_hi;
            part_lo += ours_lo;
        }
        ASSERT_GT(grid_up, ours_hi);   // the roundings do go the worst way
        ASSERT_LT(grid_down, ours_lo);
        float lo, hi;
        sum_bracket(ours_hi, ours_hi, part_hi, part_hi, lo, hi);
        EXPECT_GE(hi, grid_up) << n;  // above the grid's sum of terms below our upper ones
        sum_bracket(ours_lo, ours_lo, part_lo, part_lo, lo, hi);
        EXPECT_LE(lo, grid_down) << n;  // below the grid's sum of terms above our lower ones
    }
}

}  // namespace
