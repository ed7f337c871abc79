/*
 * Checks the regressions that fit the volume coefficients to measured criteria. make_sheet
 * computes criteria from a known coefficient set, start_from gives the search a different starting
 * set, and the tests then see how near the regression gets to the known one, which warnings it
 * raises and when it falls back to the original values. The sheet, the coefficient sets and the
 * statistics are globals shared with the program. A Picf regression needs Vecf predictions first,
 * from a Pecf regression or from Predict_V_ECF. The later tests switch batch mode off and look at
 * the screen instead of the captured streams.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "imputil/core/run.h"
#include "console/dos_bios.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/regress.h"
#include "platform/headless.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace {

// Male set first, then female, each in the order pECF, pICF, dECF, dICF.
const COEFFS kTruth = {{40.0, 100.0, 1.0, 1.5}, {36.0, 92.0, 1.1, 1.45}};

// Bits that are or-ed together to form the crit_m and crit_f masks of make_sheet.
enum { VECF = 1, VTBW = 2, FFM = 4 };

// A reference sheet: varied subjects whose criterion values are computed
// with the equations from known coefficients, optionally with noise.
// crit_m / crit_f say which criteria the males / females carry.
void make_sheet(const COEFFS& truth, int males, int females, unsigned crit_m, unsigned crit_f,
                double noise = 0.0) {
    // Males fill the first rows and females the rest. The sheet must already be allocated, with
    // room for both.
    subject_count = int16_t(males + females);
    Type_Vecf = Type_Vtbw = 0;
    for (int i = 0; i < subject_count; ++i) {
        RECORD& r = input_sheet[i];
        Clear_Record(&r);
        r.gender = i < males ? 0 : 1;
        // The remainders spread the values without a random source, so each run sees the same
        // subjects: heights 150 to 190, weights 50 to 95, Recf 450 to 750 and Ricf 800 to 1400.
        // Subject 3, for example, has height 150 + 51 % 41 = 160.
        r.height = 150 + (i * 17) % 41;
        r.weight = 50 + (i * 23) % 46;
        r.recf = 450 + (i * 37) % 301;
        r.ricf = 800 + (i * 53) % 601;
        // The criteria are computed in a copy, so the sheet's own record receives just those that
        // the mask asks for.
        RECORD c = r;
        c.vecf = V_ECF_Function(&c, truth.male.pECF, truth.female.pECF);
        c.vtbw = V_TBW_Function2(&c, truth.male.pECF, truth.female.pECF, truth.male.pICF,
                                 truth.female.pICF);
        c.ffm = LBM_Function2(&c, truth.male.dECF, truth.female.dECF, truth.male.dICF,
                              truth.female.dICF);
        unsigned crit = r.gender == 0 ? crit_m : crit_f;
        // Type_Vecf and Type_Vtbw collect the genders that carry the criterion: 1 for males, 2 for
        // females, 3 for both.
        uint8_t bit = r.gender == 0 ? 1 : 2;
        // The comma keeps both assignments under the if. A noise of 0.02 moves a value by at most
        // 2 percent, and the differing sine frequencies keep the errors of the three criteria from
        // running in step.
        if (crit & VECF) r.vecf = c.vecf * (1 + noise * std::sin(1.7 * i + 0.3)), Type_Vecf |= bit;
        if (crit & VTBW) r.vtbw = c.vtbw * (1 + noise * std::sin(2.3 * i + 1.1)), Type_Vtbw |= bit;
        if (crit & FFM) r.ffm = c.ffm * (1 + noise * std::sin(3.1 * i + 2.2));
    }
    // Taken after the loop, once the criteria are in the sheet.
    Vecf_values = Count_Vecf();
    Vtbw_values = Count_Vtbw();
    FFM_values = Count_FFM();
}

// The search resumes one character after each hit, so overlapping matches count too.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool finite(const COEFFS& c) {
    // Walks all eight coefficients through one pointer, which relies on COEFFS being eight doubles
    // in a row, the male four before the female four.
    const double* v = &c.male.pECF;
    for (int i = 0; i < 8; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Regressions in batch mode: warnings and errors collected from standard
// error, progress lines from standard output.
class Regression : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        run_context.batch = true;
        ASSERT_TRUE(Alloc_Input_Sheet());
    }
    void TearDown() override {
        Free_Input_Sheet();
        run_context.batch = false;
    }
    // input_coeff holds the originals that the plausibility bands are measured from, and
    // regress_coeff the working values. Both must start equal, or a band would be taken from an
    // earlier test's set.
    void start_from(const COEFFS& c) { input_coeff = regress_coeff = c; }
    // Has to be paired with collect, since the test library does not allow a second capture of a
    // stream while one is open.
    void capture() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
    }
    void collect() {
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
    }
    // The sequence of a run with regression: each step needs three criteria.
    void run_all(bool results[3]) {
        capture();
        results[0] = Pecf_Regression();
        results[1] = Picf_Regression();
        results[2] = Decf_Dicf_Regression();
        collect();
    }
    std::string out, err;
    TempDir dir;
};

// Compares the ratio with 1, so tol is a relative error and b must not be zero. A failure prints
// the text of the expression a.
#define EXPECT_REL(a, b, tol) EXPECT_NEAR((a) / (b), 1.0, tol) << #a

}  // namespace

TEST_F(Regression, RecoversKnownCoefficients) {
    struct Case {
        double noise, tol, min_pearson;
    } cases[] = {{0.0, 0.005, 0.9999}, {0.02, 0.05, 0.9}};
    for (const Case& c : cases) {
        make_sheet(kTruth, 12, 12, VECF | VTBW | FFM, VECF | VTBW | FFM, c.noise);
        // The start is off by about 5 percent, such as 38 against 40 and 106 against 100. This is
        // well inside the plausibility bands, so no warning may appear.
        start_from({{38.0, 106.0, 0.95, 1.55}, {38.5, 97.0, 1.05, 1.5}});
        bool ok[3];
        run_all(ok);
        SCOPED_TRACE(c.noise);
        EXPECT_TRUE(ok[0] && ok[1] && ok[2]);
        EXPECT_REL(regress_coeff.male.pECF, kTruth.male.pECF, c.tol);
        EXPECT_REL(regress_coeff.female.pECF, kTruth.female.pECF, c.tol);
        EXPECT_REL(regress_coeff.male.pICF, kTruth.male.pICF, c.tol);
        EXPECT_REL(regress_coeff.female.pICF, kTruth.female.pICF, c.tol);
        // The FFM coefficients get four times the tolerance: 2 percent without noise and 20
        // percent with it.
        EXPECT_REL(regress_coeff.male.dECF, kTruth.male.dECF, 4 * c.tol);
        EXPECT_REL(regress_coeff.female.dECF, kTruth.female.dECF, 4 * c.tol);
        EXPECT_REL(regress_coeff.male.dICF, kTruth.male.dICF, 4 * c.tol);
        EXPECT_REL(regress_coeff.female.dICF, kTruth.female.dICF, 4 * c.tol);
        for (const STATISTIC& s : Stat_Result) EXPECT_GT(s.pearson, c.min_pearson);
        EXPECT_EQ(count(err, "WARNING"), 0) << err;
        EXPECT_EQ(count(err, "Error"), 0) << err;
        EXPECT_NE(out.find("New Pecf: "), std::string::npos);
        EXPECT_NE(out.find("New Picf: "), std::string::npos);
        EXPECT_NE(out.find("New Decf, Dicf:  ("), std::string::npos);
    }
    // coeff.new holds the regressed set with two decimals.
    ASSERT_EQ(Make_Coeff_New("coeff.new"), 1);
    char expect[128];
    std::snprintf(expect, sizeof expect, "%6.2f,%6.2f\r\n", regress_coeff.male.pECF,
                  regress_coeff.female.pECF);
    // The first line is 6 + 1 + 6 characters plus the line end, 15 in all. The values are those of
    // the last, noisy case.
    EXPECT_EQ(slurp("coeff.new").substr(0, 15), expect);
}

TEST_F(Regression, OneGenderScalesBothPecfAlike) {
    COEFFS truth = kTruth;
    truth.male.pECF = 44.0;
    // With Vecf criteria for males alone there is no female data to search with, so one factor
    // scales both values: 44 / 40 = 1.1 takes the female pECF from 36 to 39.6.
    make_sheet(truth, 8, 6, VECF, 0);
    ASSERT_EQ(Type_Vecf, 1);
    start_from(kTruth);
    capture();
    EXPECT_TRUE(Pecf_Regression());
    collect();
    EXPECT_REL(regress_coeff.male.pECF, 44.0, 1e-9);
    EXPECT_REL(regress_coeff.female.pECF, 36.0 * 44.0 / 40.0, 1e-9);
    EXPECT_EQ(out.find("Pecf-male"), std::string::npos) << "no search takes place";
    EXPECT_NEAR(Stat_Result[0].pearson, 1.0, 1e-12);
}

// Starting from the very coefficients that made the criteria, the balance factor is 1 and there is
// nothing to improve.
TEST_F(Regression, BalancedStartEndsAfterOneIteration) {
    make_sheet(kTruth, 6, 6, VECF, VECF);
    start_from(kTruth);
    capture();
    EXPECT_TRUE(Pecf_Regression());
    collect();
    EXPECT_REL(regress_coeff.male.pECF, 40.0, 1e-12);
    EXPECT_REL(regress_coeff.female.pECF, 36.0, 1e-12);
    // One step: the centre; the search ended there at once.
    EXPECT_EQ(Regress_Steps, 1) << out;
    EXPECT_NEAR(Stat_Result[0].offset, 0.0, 1e-9);
}

TEST_F(Regression, PlausibilityWarnings) {
    // Each row: criteria made from a changed set, and what the regression
    // must then do with the working coefficients.
    struct Case {
        const char* what;
        COEFFS truth;
        COEFFS start;
        int step;  // 0 Pecf, 1 Picf, 2 Decf/Dicf
        const char* warning;
        // True where the warning rejects the result and puts the original values back, false where
        // the search just ends at its bound.
        bool restored;
    } cases[] = {
        {"male pECF beyond its band", {{80, 200, 1, 1.5}, {72, 184, 1.1, 1.45}}, kTruth, 0,
         "WARNING 400:  80.00, Male Pecf figure is more than 30% from the original value.", true},
        {"female pECF beyond 1.2 x male", {{40, 100, 1, 1.5}, {54, 92, 1.1, 1.45}},
         {{40, 100, 1, 1.5}, {40, 92, 1.1, 1.45}}, 0,
         "Female Pecf figure differs more than 20% from the male Pecf figure.", false},
        {"male pICF beyond its band", {{40, 200, 1, 1.5}, {36, 184, 1.1, 1.45}}, kTruth, 1,
         "Male Picf figure is more than 50% from the original figure.", true},
        {"male pICF under twice pECF", {{40, 76, 1, 1.5}, {36, 72, 1.1, 1.45}},
         {{40, 70, 1, 1.5}, {36, 72, 1.1, 1.45}}, 1,
         "Male Picf figure is less than 2, or more than 6, times\n\tthe corresponding Pecf figure.",
         true},
        {"female pICF beyond 1.2 x male", {{40, 100, 1, 1.5}, {36, 130, 1.1, 1.45}},
         {{40, 100, 1, 1.5}, {36, 100, 1.1, 1.45}}, 1,
         "Female Picf figure differs more than 20% from the male Picf figure.", false},
        {"dECF beyond its band", {{40, 100, 2.0, 3.0}, {36, 92, 2.2, 2.9}}, kTruth, 2,
         "Decf is more than 50% from the original value.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each later step adds one criterion: Vecf, then Vtbw, then FFM.
        unsigned crit = c.step == 0 ? VECF : c.step == 1 ? VECF | VTBW : VECF | VTBW | FFM;
        make_sheet(c.truth, 8, 8, crit, crit);
        start_from(c.start);
        capture();
        // A regression that a warning stopped did not end as asked; one whose
        // search ended at its bound did, with the values reached.
        bool ended;
        if (c.step == 0) {
            ended = Pecf_Regression();
        } else if (c.step == 1) {
            // Stands in for the Pecf step, which is not run here. Without it the Picf regression
            // would have no Vecf predictions for this sheet.
            Predict_V_ECF(regress_coeff.male.pECF, regress_coeff.female.pECF);
            ended = Picf_Regression();
        } else {
            ended = Decf_Dicf_Regression();
        }
        EXPECT_EQ(ended, !c.restored);
        collect();
        EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        const double* w = &regress_coeff.male.pECF;
        const double* o = &input_coeff.male.pECF;
        // Index of the tested coefficient within the male set; the female one lies four further
        // on.
        int slot = c.step == 0 ? 0 : c.step == 1 ? 1 : 2;
        // Exact comparison is intended, because restored values are the originals themselves. When
        // nothing is restored, at least one of the two must have moved.
        bool same = w[slot] == o[slot] && w[4 + slot] == o[4 + slot];
        EXPECT_EQ(same, c.restored) << w[slot] << " " << w[4 + slot];
        if (c.restored) {
            EXPECT_NE(out.find("Stop, no new "), std::string::npos) << out;
            // The closing line shows the original values.
            char line[64];
            if (c.step == 0)
                std::snprintf(line, sizeof line, "New Pecf: %5.1f, %5.1f  -", o[0], o[4]);
            else if (c.step == 1)
                std::snprintf(line, sizeof line, "New Picf: %5.1f, %5.1f  -", o[1], o[5]);
            else
                std::snprintf(line, sizeof line, "New Decf, Dicf:  (%4.2f, %4.2f)", o[2], o[6]);
            EXPECT_NE(out.find(line), std::string::npos) << out;
        }
    }
}

// The female value climbs from equality with the male one towards 54 and must be left just past
// the 1.2 bound, neither restored nor carried on.
TEST_F(Regression, FemalePecfBoundKeepsTheValueReached) {
    COEFFS truth = kTruth;
    truth.female.pECF = 54.0;
    make_sheet(truth, 8, 8, VECF, VECF);
    start_from({{40, 100, 1, 1.5}, {40, 92, 1.1, 1.45}});
    capture();
    Pecf_Regression();
    collect();
    double ratio = regress_coeff.female.pECF / regress_coeff.male.pECF;
    // Each iteration may step once more past the bound before the values
    // settle, but the search never walks on to the criteria's ratio of 1.5.
    EXPECT_GT(ratio, 1.2);
    EXPECT_LT(ratio, 1.21);
    EXPECT_NE(err.find("WARNING 401:"), std::string::npos);
}

TEST_F(Regression, EqualPearsonValuesMoveTheSearchDown) {
    // Females carry a Vecf field but no value: the female pECF cannot change
    // the Pearson value, every comparison ties, and the search walks down to
    // 0.8 x male.
    make_sheet(kTruth, 8, 8, VECF, 0);
    // make_sheet set this to 1, males only. The value 3 claims criteria for both genders, so the
    // regression searches instead of scaling both values by one factor.
    Type_Vecf = 3;
    start_from(kTruth);
    capture();
    Pecf_Regression();
    collect();
    EXPECT_NE(err.find("WARNING 401:"), std::string::npos) << err;
    double ratio = regress_coeff.female.pECF / regress_coeff.male.pECF;
    EXPECT_LT(ratio, 0.8);
    // The ratio starts at 36 / 40 = 0.9 and falls. The lower limit of about 0.7992 leaves room for
    // two steps of 0.05 percent past the bound.
    EXPECT_GT(ratio, 0.8 * 0.9995 * 0.9995);
}

TEST_F(Regression, DicfOutsideOneToTwoEndsTheSearchWithoutWaiting) {
    COEFFS truth = kTruth;
    // The criteria ask for 2.4 and the search starts at 1.9, so it has to run into the upper bound
    // of 2.0 on its way.
    truth.male.dICF = 2.4;
    truth.female.dICF = 2.4;
    COEFFS start = kTruth;
    start.male.dICF = 1.9;
    start.female.dICF = 1.9;
    make_sheet(truth, 8, 8, VECF | VTBW | FFM, VECF | VTBW | FFM);
    start_from(start);
    capture();
    bool ok = Decf_Dicf_Regression();
    collect();
    EXPECT_TRUE(ok) << "a search ended at its bound keeps the values reached";
    // Once for each gender's search, however many of its rounds reached the
    // bound, with the value the dICF was left at.
    size_t first = err.find("WARNING 406: ");
    ASSERT_NE(first, std::string::npos) << err;
    size_t second = err.find("WARNING 406: ", first + 1);
    ASSERT_NE(second, std::string::npos) << err;
    EXPECT_EQ(err.find("WARNING 406: ", second + 1), std::string::npos) << err;
    char male[80];
    snprintf(male, sizeof male, "WARNING 406: %6.2f, Dicf is more than 2.0: its search ended at that bound.\n",
             regress_coeff.male.dICF);
    // The first warning is the male one. Comparing it with the final coefficient shows that the
    // message carries the value left in place, not one from an earlier round.
    EXPECT_EQ(err.substr(first, strlen(male)), male) << err;
    EXPECT_GT(regress_coeff.male.dICF, 2.0);
    EXPECT_LT(regress_coeff.male.dICF, 2.3) << "the bound ends each search short of 2.4";
}

TEST_F(Regression, FewFemalesMakeTheFfmRegressionFail) {
    COEFFS truth = kTruth;
    truth.male.dICF = 1.6;
    // Two females are too few for a fit of their own, while eight males are enough. The call
    // reports failure, yet the male dICF still moves from 1.5 to 1.6 and the female one keeps its
    // original value exactly.
    make_sheet(truth, 8, 2, VECF | VTBW | FFM, VECF | VTBW | FFM);
    start_from(kTruth);
    capture();
    EXPECT_FALSE(Decf_Dicf_Regression());
    collect();
    EXPECT_REL(regress_coeff.male.dICF, 1.6, 0.01);
    EXPECT_EQ(regress_coeff.female.dICF, kTruth.female.dICF);
}

TEST_F(Regression, ZeroCoefficientsGiveNoNonFiniteValue) {
    // "coeff.dat" could not be loaded: every prediction sum is zero.
    make_sheet(kTruth, 6, 6, VECF | VTBW | FFM, VECF | VTBW | FFM);
    // The criteria are genuine and only the predictions are zero, so dividing by a prediction sum
    // has to be caught and reported, not turned into an infinity that spreads to the coefficients.
    start_from(COEFFS{});
    bool ok[3];
    run_all(ok);
    EXPECT_TRUE(finite(regress_coeff));
    for (const STATISTIC& s : Stat_Result)
        EXPECT_TRUE(std::isfinite(s.pearson) && std::isfinite(s.see) && std::isfinite(s.offset));
    EXPECT_GT(count(err, "Error 307: Divide by zero"), 0);
    EXPECT_EQ(out.find("nan"), std::string::npos) << out;
    EXPECT_EQ(out.find("inf"), std::string::npos) << out;
}

TEST_F(Regression, BalanceFactorThatWouldReachZero) {
    make_sheet(kTruth, 8, 8, VECF | VTBW, VECF);
    // With criteria at a hundredth of their size, the factor would have to shrink to nothing to
    // bring the predictions down to them.
    for (int i = 0; i < subject_count; ++i) input_sheet[i].vtbw *= 0.01;
    start_from(kTruth);
    Predict_V_ECF(kTruth.male.pECF, kTruth.female.pECF);
    capture();
    // 0.0 is the failure result, which a caller must not use as a multiplier.
    EXPECT_EQ(Balance_Criteria_Predict(), 0.0);
    EXPECT_FALSE(Picf_Regression());
    collect();
    // One message from the direct call above and one from the call made by Picf_Regression.
    EXPECT_EQ(count(err, "Error 1000: No Picf multiplication factor balances the Vtbw criteria\n"), 2)
        << err;
    // No zero coefficients: the original ones are kept.
    EXPECT_EQ(regress_coeff.male.pICF, kTruth.male.pICF);
    EXPECT_EQ(regress_coeff.female.pICF, kTruth.female.pICF);
    EXPECT_NE(out.find("Stop, no new Picf coefficients produced."), std::string::npos) << out;
    EXPECT_TRUE(std::isfinite(Stat_Result[1].pearson));
}

TEST_F(Regression, BalanceThatTheFactorCannotMoveEnds) {
    // Vtbw criteria for females only, whose pICF is zero: the factor leaves
    // their predictions as they are, and the criteria lie above them.
    make_sheet(kTruth, 6, 6, VECF, VECF | VTBW);
    COEFFS c = kTruth;
    // Cleared after the sheet was made, so the criteria still contain the share of a pICF of 92.
    // Zero times any factor stays zero, and the loop has to notice this to end.
    c.female.pICF = 0.0;
    start_from(c);
    Predict_V_ECF(c.male.pECF, c.female.pECF);
    capture();
    EXPECT_EQ(Balance_Criteria_Predict(), 0.0);
    collect();
    EXPECT_EQ(count(err, "Error 1000: "), 1) << err;
}

TEST_F(Regression, BalanceFindsTheCriterionSum) {
    COEFFS truth = kTruth;
    // Both values are 1.11 times the starting ones, 100 and 92, so a single factor can balance the
    // two genders exactly.
    truth.male.pICF = 111.0;
    truth.female.pICF = 102.12;
    make_sheet(truth, 6, 6, VECF | VTBW, VECF | VTBW);
    start_from(kTruth);
    Predict_V_ECF(kTruth.male.pECF, kTruth.female.pECF);
    capture();
    double k = Balance_Criteria_Predict();
    collect();
    EXPECT_NEAR(k, 1.11, 1e-6);
    // The sums are left over from the last round. The limit is a hair above 5e-11 to allow for
    // rounding when the ratio is formed again here.
    EXPECT_LE(std::fabs(SumPredict / SumCriteria - 1.0), 5.0001e-11);
}

// ---- On the screen ---------------------------------------------------------

TEST(RegressionScreen, WarningsBelowTheProgressAndTheirKey) {
    headless_reset();
    run_context.batch = false;
    // Old text in the rows the warning uses, to show that it gets cleared away.
    for (int r = 19; r < 25; ++r) putstr(r, 0, "old line", 7);
    // Two keys are queued so that the one left over proves that exactly one was read.
    headless_keys({'x', 'y'});
    Warning_Handler(61.5, 401);
    EXPECT_EQ(headless_pending(), 1) << "401 waits for a key";
    // The message has 88 characters, so 80 fill row 19 and the other 8 run on into row 20.
    EXPECT_EQ(screen_row(19) + screen_text(20, 0, 8),
              "WARNING 401:  61.50, Female Pecf figure differs more than 20% from the male Pecf figure.");
    EXPECT_EQ(screen_text(22, 0, 18), "Press any key ... ");
    EXPECT_EQ(screen_text(23, 0, 8), "        ") << "the old lines scrolled away";
    EXPECT_EQ(screen_text(24, 0, 8), "        ");

    headless_reset();
    headless_keys({'x'});
    Warning_Handler(70.0, 403, "Female");
    EXPECT_EQ(headless_pending(), 0);
    EXPECT_EQ(screen_text(19, 0, 77),
              "WARNING 403:  70.00, Female Picf figure is less than 2, or more than 6, times");
    // The tab in the message becomes eight blanks on the screen.
    EXPECT_EQ(screen_text(20, 0, 38), "        the corresponding Pecf figure.");
    EXPECT_EQ(screen_text(22, 0, 17), "Press any key ...");

    headless_reset();
    headless_keys({'x'});
    Warning_Handler(2.01, 406, "Dicf");
    EXPECT_EQ(headless_pending(), 1) << "406 does not wait";
    EXPECT_EQ(screen_text(19, 0, 75), "WARNING 406:   2.01, Dicf is more than 2.0: its search ended at that bound.");
    headless_reset();
    // The value picks the wording: 2.01 above gives the upper bound of 2.0, and 0.98 gives the
    // lower bound of 1.0.
    Warning_Handler(0.98, 406, "Dicf");
    EXPECT_EQ(screen_text(19, 0, 75), "WARNING 406:   0.98, Dicf is less than 1.0: its search ended at that bound.");
    // Row 21 is where the key prompt would stand after a message of one row.
    EXPECT_EQ(screen_text(21, 0, 17), std::string(17, ' '));
}

TEST(RegressionScreen, AStoppedFfmRegressionLeavesNoWordsOfSuccess) {
    headless_reset();
    run_context.batch = false;
    // Answers any wait for a key, since the stop warning would otherwise hold up the test.
    headless_on_idle([] { return int(KEY_CODE_ENTER); });
    ASSERT_TRUE(Alloc_Input_Sheet());
    COEFFS truth = kTruth;
    truth.male.dECF = truth.female.dECF = 3.0;  // far beyond the band of the start
    make_sheet(truth, 8, 8, FFM, FFM);
    input_coeff = regress_coeff = kTruth;
    EXPECT_FALSE(Decf_Dicf_Regression());
    // The stop message's tail must not run on after the line of values.
    EXPECT_EQ(screen_row(10), "New Decf, Dicf:  (1.00, 1.10), (1.50, 1.45)" + std::string(37, ' '));
    Free_Input_Sheet();
    headless_on_idle(nullptr);
}

namespace {

// A whole regression run on the screen, twice. The headings are drawn once
// per program run, so this runs in a process of its own.
int screen_run_checks() {
    int faults = 0;
    auto expect_prefix = [&](int row, const std::string& text, const char* when) {
        if (screen_text(row, 0, int(text.size())) != text) {
            std::fprintf(stderr, "%s: row %d is '%s', expected '%s'\n", when, row,
                         screen_row(row).c_str(), text.c_str());
            ++faults;
        }
    };
    auto expect_blank = [&](int row, const char* when) { expect_prefix(row, std::string(80, ' '), when); };
    headless_reset();
    run_context.batch = false;
    headless_on_idle([] { return int(KEY_CODE_ENTER); });
    if (!Alloc_Input_Sheet()) return 100;
    make_sheet(kTruth, 8, 8, VECF | VTBW | FFM, VECF | VTBW | FFM);
    const COEFFS start = {{38.0, 106.0, 0.95, 1.55}, {38.5, 97.0, 1.05, 1.5}};
    for (int run = 0; run < 2; ++run) {
        const char* when = run == 0 ? "first run" : "second run";
        headless_reset();
        headless_on_idle([] { return int(KEY_CODE_ENTER); });
        // Both sets go back to the start, or the second run would begin from the first one's
        // results.
        input_coeff = regress_coeff = start;
        Pecf_Regression();
        expect_prefix(8, "New Pecf:  40.0,  36.0  -  Pearson = 1.0000", when);
        if (run == 0)
            expect_prefix(15, "Pecf-male     Pecf-female     Pearson        OFFSET", when);
        else
            expect_blank(15, when);
        expect_prefix(16, "40.", when);
        Picf_Regression();
        expect_prefix(9, "New Picf: 100.0,  92.0  -  Pearson = 1.0000", when);
        if (run == 0) expect_prefix(15, "Picf-male     Picf-female     Pearson       OFFSET", when);
        Decf_Dicf_Regression();
        expect_prefix(10, "New Decf, Dicf:  (1.00, 1.10), (1.50, 1.45)", when);
        expect_prefix(11, "        Pearson = 1.0000", when);
        if (run == 0)
            expect_prefix(15, "Decf_m  Decf_f  Dicf_m  Dicf_f  Pearson      OFFSET", when);
        else
            expect_blank(15, when);
    }
    Free_Input_Sheet();
    return faults;
}

}  // namespace

TEST(RegressionScreen, ProgressOnTheScreenWithHeadingsOncePerRun) {
    // In this style the child process starts the test program afresh instead of forking the
    // current state, so headings drawn by earlier tests do not count as drawn there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(screen_run_checks()), ::testing::ExitedWithCode(0), "");
}
