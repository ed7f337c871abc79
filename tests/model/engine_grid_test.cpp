// The search grid: levels and bounds of each parameter, the candidate order,
// moving and adapting the steps, ties, convergence and the bound rule.
#include <gtest/gtest.h>

#include "imputil/core/run.h"
#include "engine_spectrum.h"
#include "platform/headless.h"

namespace {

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
        Rinf[k] = 300;
        Rp[k] = 200;
        alpha[k] = 0.7f;
        tor[k] = 0.02f;
    }
    Rinf[5] = 302;  // candidate 5 moves Rinf only
    delta_Rinf = 2.0f;
    delta_Rp = 1.0f;
    delta_alpha = 0.005f;
    delta_tor = 1e-06f;  // at its floor
    EXPECT_EQ(adjust_deltas(5), 1);
    EXPECT_EQ(Rinf[0], 302.0f);
    EXPECT_FLOAT_EQ(delta_Rinf, 2.3f);
    EXPECT_FLOAT_EQ(delta_Rp, 0.65f);
    EXPECT_FLOAT_EQ(delta_alpha, 0.00325f);
    EXPECT_EQ(delta_tor, 1e-06f);

    // Every parameter still and every step at or below its floor: nothing more to narrow.
    delta_Rinf = delta_Rp = 0.02f;
    delta_alpha = 2.5e-05f;
    EXPECT_EQ(adjust_deltas(0), 0);
    EXPECT_EQ(delta_Rinf, 0.02f);

    // A step at its cap does not grow further.
    delta_Rinf = 10.0f;
    Rinf[5] = 304;
    adjust_deltas(5);
    EXPECT_EQ(delta_Rinf, 10.0f);
}

class EngineSearch : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        run_context.batch = true;
    }
    void TearDown() override { run_context.batch = false; }
    void start_at(const Tissue& t) {
        Rinf[0] = float(t.Rinf);
        Rp[0] = float(t.Rp);
        alpha[0] = float(t.alpha);
        tor[0] = float(t.tor);
        reset_deltas(0);
    }
};

TEST_F(EngineSearch, EqualCandidatesGoToTheLowerIndex) {
    Tissue t;
    load_tissue(t, spectrum25());
    start_at(t);
    // Rinf's level 1 is the truth; Rp's step is 0, so candidates 3, 4 and 5 are one point.
    Rinf[0] = float(t.Rinf) - 2.0f;
    setup_deltas(alpha, 0.005f, 0.45f, 1.0f, 27);
    setup_deltas(tor, 0.001f, 0.001f, 0.5f, 9);
    setup_deltas(Rinf, 2.0f, 10.0f, 10000.0f, 3);
    setup_deltas(Rp, 0.0f, 10.0f, 2.5f * Rinf[0], 1);
    EXPECT_EQ(compute_fit_errors(), 3);

    // All 81 candidates alike: the current point stays.
    for (int k = 1; k < NUM_CANDIDATES; k++) {
        Rinf[k] = Rinf[0];
        Rp[k] = Rp[0];
        alpha[k] = alpha[0];
        tor[k] = tor[0];
    }
    EXPECT_EQ(compute_fit_errors(), 0);
}

TEST_F(EngineSearch, EndsWhenNothingBeatsTheCurrentPointAndStepsAreAtTheirFloors) {
    Tissue t;
    load_tissue(t, spectrum25());
    start_at(t);
    delta_Rinf = delta_Rp = 0.02f;
    delta_alpha = 2.5e-05f;
    delta_tor = 1e-06f;
    EXPECT_EQ(obtain_fit(), 0);
    EXPECT_EQ(Rinf[0], float(t.Rinf));
    EXPECT_EQ(Rp[0], float(t.Rp));
    EXPECT_EQ(alpha[0], float(t.alpha));
    EXPECT_EQ(tor[0], float(t.tor));
    EXPECT_EQ(fit_status, 0);
}

TEST_F(EngineSearch, AlphaAtOneIsNotLimitedAtTheLowerBoundItIs) {
    Tissue debye;
    debye.alpha = 1.0;
    load_tissue(debye, spectrum50());
    ASSERT_EQ(model_data(), 0);
    EXPECT_EQ(alpha[0], 1.0f);
    EXPECT_EQ(fit_limited, 0);
    EXPECT_LE(fit_status, 1);

    Tissue flat;
    flat.alpha = 0.40;
    load_tissue(flat, spectrum50());
    ASSERT_EQ(model_data(), 0);
    EXPECT_EQ(alpha[0], 0.45f);
    EXPECT_EQ(fit_limited, 1);
    EXPECT_GE(fit_status, 3);
}

TEST_F(EngineSearch, EscAbortsOtherKeysChangeNothing) {
    Tissue t;
    load_tissue(t, spectrum25());
    headless_keys({27});
    EXPECT_EQ(model_data(), 1);

    load_tissue(t, spectrum25());
    ASSERT_EQ(model_data(), 0);
    const float quiet_Re = Re, quiet_alpha = alpha[0];

    load_tissue(t, spectrum25());
    headless_keys({'x', ' ', 13});
    ASSERT_EQ(model_data(), 0);
    EXPECT_EQ(headless_pending(), 0);
    EXPECT_EQ(Re, quiet_Re);
    EXPECT_EQ(alpha[0], quiet_alpha);
}

}  // namespace
