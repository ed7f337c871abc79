// The search grid: levels and bounds of each parameter, the candidate order,
// moving and adapting the steps, ties, convergence and the bound rule.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "imputil/core/run.h"
#include "engine_spectrum.h"
#include "imputil/model/model.h"
#include "imputil/model/model2_bounds.h"
#include "platform/headless.h"
#include "platform/keyboard.h"

namespace {

// The engine the tests fit with and take apart (engine_spectrum.h).
FIT_ENGINE& eng = test_engine();

struct DeltaCase {
    float v, step, lower, upper;
    float L0, L1, L2;
    int result;
};

const DeltaCase delta_cases[] = {
    {0.7f, 0.005f, 0.45f, 1.0f, 0.7f, 0.7f + 0.005f, 0.7f - 0.005f, 0},
    {0.45f, 0.005f, 0.45f, 1.0f, 0.45f, 0.45f + 0.005f, 0.45f, -1},  // on the lower bound
    {0.30f, 0.005f, 0.45f, 1.0f, 0.45f, 0.45f + 0.005f, 0.45f, -1},  // below it
    {1.0f, 0.005f, 0.45f, 1.0f, 1.0f, 1.0f, 1.0f - 0.005f, 1},       // on the upper bound
    {0.998f, 0.005f, 0.45f, 1.0f, 0.998f, 1.0f, 0.998f - 0.005f, 0}, // plus one step is cut to the bound
    {10.5f, 2.0f, 10.0f, 10000.0f, 10.5f, 12.5f, 10.0f, 0},          // minus one step is raised to it
};

TEST(EngineGrid, LevelsAndBounds) {
    for (const DeltaCase& c : delta_cases) {
        float values[NUM_CANDIDATES] = {c.v};
        EXPECT_EQ(setup_deltas(values, c.step, c.lower, c.upper, 1), c.result) << c.v;
        EXPECT_FLOAT_EQ(values[0], c.L0) << c.v;
        EXPECT_FLOAT_EQ(values[1], c.L1) << c.v;
        EXPECT_FLOAT_EQ(values[2], c.L2) << c.v;
    }
}

TEST(EngineGrid, CandidateKCombinesTheLevelsOfItsDigits) {
    float a[NUM_CANDIDATES] = {0.7f}, t[NUM_CANDIDATES] = {0.02f}, ri[NUM_CANDIDATES] = {300},
          rp[NUM_CANDIDATES] = {200};
    setup_deltas(a, 0.01f, 0.45f, 1.0f, 27);
    setup_deltas(t, 0.001f, 0.001f, 0.5f, 9);
    setup_deltas(ri, 2, 10, 10000, 3);
    setup_deltas(rp, 1, 10, 750, 1);
    const float la[3] = {a[0], a[27], a[54]}, lt[3] = {t[0], t[9], t[18]}, lr[3] = {300, 302, 298},
                lp[3] = {200, 201, 199};
    EXPECT_FLOAT_EQ(la[1], 0.71f);
    EXPECT_FLOAT_EQ(la[2], 0.69f);
    for (int k = 0; k < NUM_CANDIDATES; k++) {
        EXPECT_EQ(a[k], la[k / 27]) << k;
        EXPECT_EQ(t[k], lt[(k / 9) % 3]) << k;
        EXPECT_EQ(ri[k], lr[(k / 3) % 3]) << k;
        EXPECT_EQ(rp[k], lp[k % 3]) << k;
    }
}

TEST(EngineGrid, MovedParametersWidenTheirStepStillOnesNarrowIt) {
    for (int k = 0; k < NUM_CANDIDATES; k++) {
        eng.Rinf[k] = 300;
        eng.Rp[k] = 200;
        eng.alpha[k] = 0.7f;
        eng.tor[k] = 0.02f;
    }
    eng.Rinf[5] = 302;  // candidate 5 moves Rinf only
    eng.delta_Rinf = 2.0f;
    eng.delta_Rp = 1.0f;
    eng.delta_alpha = 0.005f;
    eng.delta_tor = 1e-06f;  // at its floor
    EXPECT_EQ(adjust_deltas(eng, 5), 1);
    EXPECT_EQ(eng.Rinf[0], 302.0f);
    EXPECT_FLOAT_EQ(eng.delta_Rinf, 2.3f);
    EXPECT_FLOAT_EQ(eng.delta_Rp, 0.65f);
    EXPECT_FLOAT_EQ(eng.delta_alpha, 0.00325f);
    EXPECT_EQ(eng.delta_tor, 1e-06f);

    // Every parameter still and every step at or below its floor: nothing more to narrow.
    eng.delta_Rinf = eng.delta_Rp = 0.02f;
    eng.delta_alpha = 2.5e-05f;
    EXPECT_EQ(adjust_deltas(eng, 0), 0);
    EXPECT_EQ(eng.delta_Rinf, 0.02f);

    // A step at its cap does not grow further.
    eng.delta_Rinf = 10.0f;
    eng.Rinf[5] = 304;
    adjust_deltas(eng, 5);
    EXPECT_EQ(eng.delta_Rinf, 10.0f);
}

class EngineSearch : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        run_context.batch = true;
    }
    void TearDown() override { run_context.batch = false; }
    void start_at(const COLE_TRUTH& t) {
        eng.Rinf[0] = float(t.rinf);
        eng.Rp[0] = float(t.rp);
        eng.alpha[0] = float(t.alpha);
        eng.tor[0] = float(t.tor);
        reset_deltas(eng, 0);
    }
};

// The grid as the reference copy picks it: one candidate after the other.
struct GridPick {
    int best;
    float fit_error, Td;
};

GridPick reference_pick() {
    int best = compute_fit_errors_isa(eng, GRID_REFERENCE);
    return {best, eng.fit_error, eng.Td};
}

// A data set and a grid around it: mostly as the search builds them (steps
// of 0 giving ties), one in three of any values, some of them not numbers,
// infinite or negative; some points out of use, some readings odd.
void random_grid(int trial, std::mt19937& rng) {
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), -50.0f, 0.0f, 3e38f};
    COLE_TRUTH t{};
    t.rinf = uniform(100, 3000);
    t.rp = uniform(50, 2500);
    t.alpha = uniform(0.45, 1.0);
    t.tor = uniform(0.005, 0.05);
    std::vector<Fault> faults;
    for (int f = pick(4); f > 0; f--) faults.push_back({pick(25), uniform(-60, 60), uniform(-10, 10)});
    load_tissue(tissue_from_cole(t.rinf, t.rp, t.alpha, t.tor, 0.005), trial % 2 ? spectrum50() : spectrum25(), faults);
    for (int i = 0; i < eng.number_in_set; i++)
        if (pick(8) == 0) eng.in_use[i] = 0;
    if (trial % 5 == 4) {  // a reading that is not a number, infinite or out of range
        int i = pick(eng.number_in_set);
        (pick(2) ? eng.impedance[i] : eng.phase[i]) = odd[pick(6)];
    }
    eng.Rinf[0] = float(t.rinf * uniform(0.95, 1.05));
    eng.Rp[0] = float(t.rp * uniform(0.95, 1.05));
    eng.alpha[0] = float(t.alpha);
    eng.tor[0] = float(t.tor * uniform(0.9, 1.1));
    reset_deltas(eng, 0);
    if (trial % 3 != 2) {  // first steps, or steps at their floors (errors a rounding apart), or 0
        float fine = trial % 3 ? 1.0f : 0.0f;
        setup_deltas(eng.alpha, pick(4) ? (fine ? 2.5e-05f : 0.005f) : 0.0f, 0.45f, 1.0f, 27);
        setup_deltas(eng.tor, pick(4) ? (fine ? 1e-06f : 0.001f) : 0.0f, 0.001f, 0.5f, 9);
        setup_deltas(eng.Rinf, pick(4) ? (fine ? 0.025f : 2.0f) : 0.0f, 10.0f, 10000.0f, 3);
        setup_deltas(eng.Rp, pick(4) ? (fine ? 0.025f : 1.0f) : 0.0f, 10.0f, float(2.5 * eng.Rinf[0]), 1);
    } else {
        for (int k = 1; k < NUM_CANDIDATES; k++) {
            eng.alpha[k] = pick(3) ? eng.alpha[k - 1] : float(uniform(0.45, 1.0));
            eng.tor[k] = pick(2) ? eng.tor[k - 1] : float(uniform(0.001, 0.06));
            eng.Rinf[k] = pick(10) ? float(eng.Rinf[0] + uniform(-8, 8)) : odd[pick(6)];
            eng.Rp[k] = pick(10) ? float(eng.Rp[0] + uniform(-8, 8)) : odd[pick(6)];
        }
    }
}

// Every lane copy this processor can run, with the bounds and without them,
// picks what the reference picks, to the bit. A grid evaluated twice in a
// row is centred on the last winner the second time, as in a search.
TEST_F(EngineSearch, PicksWhatTheReferencePicks) {
    std::mt19937 rng(7300);
    for (int trial = 0; trial < 600; trial++) {
        random_grid(trial, rng);
        eng.Td = -1.5f;
        GridPick want = reference_pick();
        for (int copy = GRID_BASELINE; copy <= grid_widest_isa(); copy++) {
            for (int bounded = 0; bounded < 2; bounded++) {
                for (int again = 0; again < 2; again++) {
                    SCOPED_TRACE(::testing::Message() << "trial " << trial << ", copy " << grid_copy_name(copy)
                                                      << (bounded ? " bounded" : "") << (again ? " again" : ""));
                    eng.Td = -1.5f;
                    int best = compute_fit_errors_copy(eng, copy, bounded);
                    ASSERT_EQ(best, want.best);
                    ASSERT_EQ(std::bit_cast<uint32_t>(eng.fit_error), std::bit_cast<uint32_t>(want.fit_error));
                    ASSERT_EQ(std::bit_cast<uint32_t>(eng.Td), std::bit_cast<uint32_t>(want.Td));
                }
            }
        }
    }
}

// The bounds the widest copy takes before the sums hold every candidate's
// whole error, and are narrow enough to pass most candidates over.
TEST_F(EngineSearch, BoundsHoldEveryCandidatesError) {
    if (!grid_bounds::GRID_BOUNDS_DERIVED) GTEST_SKIP() << "the bounds are off";
    std::mt19937 rng(7301);
    int grids = 0, bounded = 0, narrow = 0;
    for (int trial = 0; trial < 600; trial++) {
        random_grid(trial, rng);
        float lo[NUM_CANDIDATES], hi[NUM_CANDIDATES];
        if (!grid_error_bounds(eng, lo, hi)) continue;
        grids++;
        for (int k = 1; k < NUM_CANDIDATES; k++) {
            if (lo[k] == 0 && hi[k] == std::numeric_limits<float>::infinity()) continue;
            bounded++;
            setup_freq_data(eng, 1, k);
            float s, error = grid_reference_error(eng, k, std::numeric_limits<float>::infinity(), &s);
            ASSERT_LE(lo[k], error) << "trial " << trial << ", candidate " << k;
            ASSERT_GE(hi[k], error) << "trial " << trial << ", candidate " << k;
            if (hi[k] - lo[k] <= 1e-4f * hi[k]) narrow++;
        }
    }
    EXPECT_GT(grids, 300);
    EXPECT_GT(narrow, bounded * 3 / 4);
}

TEST_F(EngineSearch, EqualCandidatesGoToTheLowerIndex) {
    load_tissue(test_tissue(), spectrum25());
    const COLE_TRUTH t = cole_truth(test_tissue());
    start_at(t);
    // Rinf's level 1 is the truth; Rp's step is 0, so candidates 3, 4 and 5 are one point.
    eng.Rinf[0] = float(t.rinf) - 2.0f;
    setup_deltas(eng.alpha, 0.005f, 0.45f, 1.0f, 27);
    setup_deltas(eng.tor, 0.001f, 0.001f, 0.5f, 9);
    setup_deltas(eng.Rinf, 2.0f, 10.0f, 10000.0f, 3);
    setup_deltas(eng.Rp, 0.0f, 10.0f, 2.5f * eng.Rinf[0], 1);
    EXPECT_EQ(compute_fit_errors(eng), 3);

    // All 81 candidates alike: the current point stays.
    for (int k = 1; k < NUM_CANDIDATES; k++) {
        eng.Rinf[k] = eng.Rinf[0];
        eng.Rp[k] = eng.Rp[0];
        eng.alpha[k] = eng.alpha[0];
        eng.tor[k] = eng.tor[0];
    }
    EXPECT_EQ(compute_fit_errors(eng), 0);
}

TEST_F(EngineSearch, EndsWhenNothingBeatsTheCurrentPointAndStepsAreAtTheirFloors) {
    load_tissue(test_tissue(), spectrum25());
    const COLE_TRUTH t = cole_truth(test_tissue());
    start_at(t);
    eng.delta_Rinf = eng.delta_Rp = 0.02f;
    eng.delta_alpha = 2.5e-05f;
    eng.delta_tor = 1e-06f;
    EXPECT_EQ(obtain_fit(eng), 0);
    EXPECT_EQ(eng.Rinf[0], float(t.rinf));
    EXPECT_EQ(eng.Rp[0], float(t.rp));
    EXPECT_EQ(eng.alpha[0], float(t.alpha));
    EXPECT_EQ(eng.tor[0], float(t.tor));
    EXPECT_EQ(eng.fit_status, 0);
}

TEST_F(EngineSearch, AlphaAtOneIsNotLimitedAtTheLowerBoundItIs) {
    TISSUE debye = test_tissue();
    debye.alpha = 1.0;
    load_tissue(debye, spectrum50());
    ASSERT_EQ(model_data(eng), 0);
    EXPECT_EQ(eng.alpha[0], 1.0f);
    EXPECT_EQ(eng.fit_limited, 0);
    EXPECT_LE(eng.fit_status, 1);

    TISSUE flat = test_tissue();
    flat.alpha = 0.40;
    load_tissue(flat, spectrum50());
    ASSERT_EQ(model_data(eng), 0);
    EXPECT_EQ(eng.alpha[0], 0.45f);
    EXPECT_EQ(eng.fit_limited, 1);
    EXPECT_GE(eng.fit_status, 3);
}

TEST_F(EngineSearch, EscAbortsOtherKeysChangeNothing) {
    const TISSUE t = test_tissue();
    load_tissue(t, spectrum25());
    headless_keys({KEY_CODE_ESC});
    EXPECT_EQ(model_data(eng, &fit_escape_only), 1);

    load_tissue(t, spectrum25());
    ASSERT_EQ(model_data(eng, &fit_escape_only), 0);
    const float quiet_Re = eng.Re, quiet_alpha = eng.alpha[0];

    load_tissue(t, spectrum25());
    headless_keys({'x', ' ', KEY_CODE_ENTER});
    ASSERT_EQ(model_data(eng, &fit_escape_only), 0);
    EXPECT_EQ(headless_pending(), 0);
    EXPECT_EQ(eng.Re, quiet_Re);
    EXPECT_EQ(eng.alpha[0], quiet_alpha);
}

}  // namespace
