// The worked example of a change to the model's form (imputil/model/README.md,
// "Changing the engine"): a second form of the delay term, DELAY_SQUARE (a
// phase lead of 0.36 f^2/1000 Td), which this test alone sets on its engines.
// Every copy of the grid search fits with it to the bit what the reference
// fits, and a fit recovers a spectrum made with it, which the production form
// cannot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "imputil/core/run.h"
#include "imputil/model/model2_cole.h"
#include "engine_spectrum.h"
#include "platform/headless.h"

namespace {

// The tissue of the engine's tests with its delay in the square form: the
// phases of the tissue without delay, and the square form's lead added.
struct SPECTRUM {
    std::vector<float> f, z, ph;
};
SPECTRUM square_delay_spectrum(double td, const std::vector<Fault>& faults = {}) {
    TISSUE t = tissue_from_cole(333.3, 166.7, 0.70, 0.02, 0.0);
    SPECTRUM s;
    std::vector<double> f = spectrum50();
    for (size_t i = 0; i < f.size(); i++) {
        double Z, ph;
        tissue_point(t, f[i], &Z, &ph);
        ph += 0.36 * delay_frequency(float(f[i]), DELAY_SQUARE) * td;
        for (const Fault& x : faults)
            if (x.index == int(i)) Z += x.dZ, ph += x.dphase;
        s.f.push_back(float(f[i]));
        s.z.push_back(float(Z));
        s.ph.push_back(float(ph));
    }
    return s;
}

int fit(FIT_ENGINE& e, const SPECTRUM& s, FIT_RESULT& r) {
    return fit_set(e, int(s.f.size()), s.f.data(), s.z.data(), s.ph.data(), r);
}

class DelayForm : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        run_context.batch = true;
        square->delay_form = DELAY_SQUARE;
    }
    void TearDown() override {
        run_context.batch = false;
        std::string why;
        grid_choose("auto", &why);
    }
    std::unique_ptr<FIT_ENGINE> square = std::make_unique<FIT_ENGINE>(), linear = std::make_unique<FIT_ENGINE>();
    std::unique_ptr<FIT_RESULT> got = std::make_unique<FIT_RESULT>(), want = std::make_unique<FIT_RESULT>();
    const double td = 0.005;
    const COLE_TRUTH truth = cole_truth(test_tissue());
};

TEST_F(DelayForm, EveryCopyOfTheSearchFitsWhatTheReferenceFits) {
    for (const std::vector<Fault>& faults : {std::vector<Fault>{}, std::vector<Fault>{{3, 40, 0}, {24, 0, 6}, {45, -30, 0}}}) {
        SPECTRUM s = square_delay_spectrum(td, faults);
        std::string why;
        ASSERT_TRUE(grid_choose("reference", &why)) << why;
        ASSERT_EQ(fit(*square, s, *want), 0);
        EXPECT_EQ(want->stages, int(faults.size()) + 1);
        for (int copy = GRID_BASELINE; copy <= grid_widest_isa(); copy++) {
            SCOPED_TRACE(grid_copy_name(copy));
            ASSERT_TRUE(grid_choose(grid_copy_name(copy), &why)) << why;
            ASSERT_EQ(fit(*square, s, *got), 0);
            EXPECT_EQ(memcmp(got.get(), want.get(), sizeof *got), 0);
        }
    }
}

TEST_F(DelayForm, AFitRecoversASpectrumMadeWithItTheProductionFormDoesNot) {
    SPECTRUM s = square_delay_spectrum(td);
    ASSERT_EQ(fit(*square, s, *got), 0);
    EXPECT_NEAR(got->recf, truth.rinf + truth.rp, 0.005 * (truth.rinf + truth.rp));
    EXPECT_NEAR(got->rinf, truth.rinf, 0.01 * truth.rinf);
    EXPECT_NEAR(got->alpha, truth.alpha, 0.005);
    EXPECT_NEAR(got->td, td, 0.0005);
    EXPECT_LE(got->status, FIT_GOOD);
    EXPECT_EQ(got->stages, 1);

    // The production form takes the lead as a straight line in f: it cannot
    // follow it (its error here some sixty times the square form's, 0.10
    // against 0.0017), and its delay is off by more than the recovery's
    // tolerance.
    ASSERT_EQ(fit(*linear, s, *want), 0);
    EXPECT_GT(want->fit_error, 10 * got->fit_error);
    EXPECT_GT(std::fabs(want->td - td), 0.0005);
}

}  // namespace
