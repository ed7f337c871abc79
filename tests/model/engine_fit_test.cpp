// Whole fits of synthetic spectra: recovery of the tissue, removal of
// corrupted frequencies, the guards of the removal rules, and data that
// cannot be fitted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "imputil/core/run.h"
#include "engine_spectrum.h"
#include "platform/headless.h"

namespace {

// The engine the tests fit with and take apart (engine_spectrum.h).
FIT_ENGINE& eng = test_engine();

class EngineFit : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        run_context.batch = true;
    }
    void TearDown() override { run_context.batch = false; }

    std::vector<int> removed() const {
        std::vector<int> out;
        for (int i = 0; i < eng.number_in_set; i++)
            if (!eng.in_use[i]) out.push_back(i);
        return out;
    }
    // The final fit is the last accepted stage of the history.
    void expect_result_is_last_stage() const {
        EXPECT_EQ(eng.Re, eng.H_Re[eng.deleted]);
        EXPECT_EQ(eng.Ri, eng.H_Ri[eng.deleted]);
        EXPECT_EQ(eng.alpha[0], eng.H_alpha[eng.deleted]);
        EXPECT_EQ(eng.Td, eng.H_Td[eng.deleted]);
        EXPECT_EQ(eng.fit_r, eng.H_r[eng.deleted]);
        EXPECT_EQ(eng.Rinf[0], eng.H_Rinf[eng.deleted]);
    }
};

struct TissueCase {
    const char* name;
    TISSUE t;
    bool fifty;
};

TEST_F(EngineFit, RecoversTheTissueFromCleanSpectra) {
    const TISSUE body = test_tissue();
    const TISSUE lean = tissue_from_cole(250, 350, 0.62, 0.012, -0.004);
    const TISSUE slow = tissue_from_cole(600, 300, 0.85, 0.04, 0.010);
    const TissueCase cases[] = {
        {"body 25", body, false}, {"body 50", body, true}, {"lean 25", lean, false}, {"slow 50", slow, true}};
    for (const TissueCase& c : cases) {
        SCOPED_TRACE(c.name);
        load_tissue(c.t, c.fifty ? spectrum50() : spectrum25());
        ASSERT_EQ(model_data(eng), 0);
        EXPECT_NEAR(eng.Re, c.t.recf, 0.005 * c.t.recf);
        EXPECT_NEAR(eng.Ri, c.t.ricf, 0.01 * c.t.ricf);
        EXPECT_NEAR(eng.alpha[0], c.t.alpha, 0.005);
        EXPECT_NEAR(eng.Fc, tissue_fit_fc(c.t), 0.02 * tissue_fit_fc(c.t));
        EXPECT_NEAR(eng.Td, c.t.delay, 0.0005);
        EXPECT_NEAR(eng.Cm, eng.tor[0] / ((eng.Ri + eng.Re) * 6283.185307), 1e-15);
        EXPECT_GT(eng.fit_r, 0.998);
        EXPECT_LE(eng.fit_status, 1);
        EXPECT_STREQ(fit_status_text(eng.fit_status), eng.fit_status == 0 ? "Excellent Fit" : "Good Fit");
        EXPECT_EQ(eng.deleted, 0);
        EXPECT_EQ(eng.H_deleted[0], -1);
        expect_result_is_last_stage();
    }
}

TEST_F(EngineFit, RemovesExactlyTheCorruptedFrequencies) {
    const TISSUE t = test_tissue();
    load_tissue(t, spectrum50(), {{3, 40, 0}, {24, 0, 6}, {45, -30, 0}});
    ASSERT_EQ(model_data(eng), 0);
    EXPECT_EQ(removed(), (std::vector<int>{3, 24, 45}));
    EXPECT_EQ(eng.deleted, 3);
    EXPECT_EQ(eng.number_being_fitted, 47.0f);
    // The history names the point removed to reach each stage.
    std::vector<int> stages = {eng.H_deleted[1], eng.H_deleted[2], eng.H_deleted[3]};
    std::sort(stages.begin(), stages.end());
    EXPECT_EQ(stages, removed());
    EXPECT_NEAR(eng.Re, t.recf, 0.005 * t.recf);
    EXPECT_NEAR(eng.Ri, t.ricf, 0.01 * t.ricf);
    EXPECT_LE(eng.fit_status, 1);
    expect_result_is_last_stage();
    EXPECT_GT(eng.H_Re[0] - t.recf, eng.H_Re[3] - t.recf);  // the stages improved the fit
}

TEST_F(EngineFit, NineInUseStillChoosesEightDoesNot) {
    const TISSUE t = test_tissue();
    const std::vector<double> nine = {5, 12, 25, 50, 100, 150, 300, 600, 1000};
    load_tissue(t, nine, {{2, 30, 0}, {6, -25, 0}});
    ASSERT_EQ(model_data(eng), 0);
    EXPECT_EQ(eng.deleted, 1);  // 9 - 0 > 8, but then 9 - 1 is not
    EXPECT_EQ(removed().size(), 1u);
}

TEST_F(EngineFit, TheOnlyPointOfABandStaysTheOnlyOneAbove500CanGo) {
    const TISSUE t = test_tissue();
    const std::vector<double> f = {5, 12, 15, 19, 23, 29, 36, 45, 57, 71, 88, 110, 137, 171, 214, 266, 332, 412, 1000};
    load_tissue(t, f, {{0, 60, 8}});  // the one point at or below 10 kHz
    ASSERT_EQ(model_data(eng), 0);
    EXPECT_EQ(eng.in_use[0], 1);

    load_tissue(t, f, {{18, 60, 8}});  // the one point above 500 kHz
    ASSERT_EQ(model_data(eng), 0);
    EXPECT_EQ(removed(), (std::vector<int>{18}));
}

TEST_F(EngineFit, ARemovalThatDoesNotHelpIsUndone) {
    // The one point at or below 10 kHz is far off and may not go; removing
    // any of the others makes the error per point larger.
    const TISSUE t = test_tissue();
    const std::vector<double> f = {5, 12, 15, 19, 23, 29, 36, 45, 57, 71, 88, 110, 137, 171, 214, 266, 332, 412, 1000};
    load_tissue(t, f, {{0, 5, 8}});
    ASSERT_EQ(model_data(eng), 0);
    EXPECT_EQ(eng.line_number, 11 + eng.deleted);  // the tests ran on the row after the last stage
    EXPECT_GT(eng.testing_error[1], eng.prev_fit_error);
    EXPECT_EQ(removed().size(), size_t(eng.deleted));
    EXPECT_EQ(eng.fit_error, eng.prev_fit_error);
    expect_result_is_last_stage();
}

TEST_F(EngineFit, NoPointLeftAt150KHzOrAboveGivesNoDelay) {
    const TISSUE t = test_tissue();
    // 150 and 800 kHz are the only points at 150 kHz or above; both are bad.
    const std::vector<double> f = {5, 8, 12, 15, 20, 30, 40, 60, 80, 100, 120, 150, 800};
    load_tissue(t, f, {{11, 50, 10}, {12, 80, -10}});
    ASSERT_EQ(model_data(eng), 0);
    EXPECT_EQ(eng.in_use[11], 0);
    EXPECT_EQ(eng.in_use[12], 0);
    EXPECT_EQ(eng.sigma_Fi_2, 0.0f);
    EXPECT_EQ(eng.Td, 0.0f);
    EXPECT_TRUE(engine_results_finite());
    EXPECT_LE(eng.fit_status, 2);
    for (int i = 0; i < eng.number_in_set; i++) {
        EXPECT_TRUE(std::isfinite(calc_impedance(eng, i)));
        EXPECT_TRUE(std::isfinite(calc_phase(eng, i)));
    }
}

TEST_F(EngineFit, DataThatCannotBeGradedGetsStatusFourAndNoNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<double> f25 = spectrum25();
    struct Bad {
        const char* name;
        std::vector<double> f, Z, ph;
        bool delay_unknown;
    } bad[] = {
        {"no readings", f25, std::vector<double>(25, 0.0), std::vector<double>(25, 0.0), false},
        {"unreadable phases", f25, std::vector<double>(25, 400.0), std::vector<double>(25, nan), true},
        {"unreadable impedances", f25, std::vector<double>(25, nan), std::vector<double>(25, 5.0), false},
        {"infinite readings", f25, std::vector<double>(25, INFINITY), std::vector<double>(25, -INFINITY), false},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        load_tissue(test_tissue(), f25);  // a good set first: nothing of it may show in the next
        ASSERT_EQ(model_data(eng), 0);
        load_points(b.f, b.Z, b.ph);
        ASSERT_EQ(model_data(eng), 0);
        EXPECT_TRUE(engine_results_finite());
        EXPECT_EQ(eng.fit_status, 4);
        if (b.delay_unknown) {
            EXPECT_EQ(eng.Td, 0.0f);
        }
        for (int i = 0; i < eng.number_in_set; i++) {
            EXPECT_TRUE(std::isfinite(calc_impedance(eng, i)));
            EXPECT_TRUE(std::isfinite(calc_phase(eng, i)));
        }
    }
}

TEST_F(EngineFit, DegenerateFrequenciesEndWithoutNaN) {
    const TISSUE t = test_tissue();
    struct Odd {
        const char* name;
        std::vector<double> f;
    } odd[] = {
        {"one frequency", std::vector<double>(12, 50.0)},
        {"at the edges", {0.001, 0.01, 1, 5, 20, 150, 1000, 5000, 1e5, 1e6}},
        {"negative frequency", {-5, 5, 10, 20, 50, 100, 150, 300, 600, 1000}},
        {"no points", {}},
    };
    for (const Odd& o : odd) {
        SCOPED_TRACE(o.name);
        load_tissue(t, o.f);
        ASSERT_EQ(model_data(eng), 0);
        EXPECT_TRUE(engine_results_finite());
        EXPECT_GE(eng.fit_status, 0);
        EXPECT_LE(eng.fit_status, 4);
    }
    EXPECT_EQ(eng.fit_status, 4);  // nothing to fit cannot be graded
}

TEST_F(EngineFit, LargestDataSet) {
    const TISSUE t = test_tissue();
    std::vector<double> f(549);
    for (int i = 0; i < 549; i++) f[i] = 5.0 * std::pow(200.0, i / 548.0);  // 5 kHz to 1 MHz
    load_tissue(t, f, {{100, 40, 0}});
    ASSERT_EQ(model_data(eng), 0);
    EXPECT_EQ(eng.in_use[100], 0);
    EXPECT_NEAR(eng.Re, t.recf, 0.005 * t.recf);
    EXPECT_LE(eng.fit_status, 1);
}

}  // namespace
