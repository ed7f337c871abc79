/*
 * Checks the prediction equations and the statistics built on them against worked values, and how
 * undefined arithmetic is reported. Tests fill input_sheet and input_coeff directly, run a
 * Predict_ or Recal_ function, then read predict, the Sum globals and the text captured from
 * standard error. Vecf is computed first, Vtbw builds on it, and ffm and fat follow. Since the
 * sheet, the sums and the subject states are globals, a test that computes twice has to reset what
 * the first computation left behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "imputil/core/run.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/predict.h"
#include "platform/headless.h"

namespace {

// The equations on a fresh input sheet, errors on standard error.
class Equations : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        run_context.batch = true;
        ASSERT_TRUE(Alloc_Input_Sheet());
        // The male set comes first, then the female one, each in the order pECF, pICF, dECF, dICF.
        input_coeff = {{40.0, 100.0, 1.0, 1.5}, {35.0, 90.0, 1.2, 1.4}};
        // Marks the coefficients as loaded although no coeff.dat was read. With 0 here,
        // Recal_Record gives zeros.
        floadcoeff = 1;
    }
    void TearDown() override {
        Free_Input_Sheet();
        run_context.batch = false;
        floadcoeff = 0;
    }
    // Fills in gender and the four measured values only. The criteria, the identifier and the
    // status stay as a new RECORD has them.
    static RECORD subject(int16_t gender, double h, double w, double re, double ri) {
        RECORD r;
        r.gender = gender, r.height = h, r.weight = w, r.recf = re, r.ricf = ri;
        return r;
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

}  // namespace

TEST_F(Equations, ReferenceSubjectByGender) {
    // The same subject as a male with the male coefficients, and as a female
    // with the male values in the female slots: both must give the reference
    // values, and the other gender's coefficients must not matter.
    struct Case {
        int16_t gender;
        COEFFS coeffs;
    } cases[] = {
        {0, {{40.0, 100.0, 1.0, 1.5}, {35.0, 90.0, 1.2, 1.4}}},
        {0, {{40.0, 100.0, 1.0, 1.5}, {1.0, 2.0, 3.0, 4.0}}},
        {1, {{35.0, 90.0, 1.2, 1.4}, {40.0, 100.0, 1.0, 1.5}}},
        {1, {{1.0, 2.0, 3.0, 4.0}, {40.0, 100.0, 1.0, 1.5}}},
    };
    for (const Case& c : cases) {
        input_coeff = c.coeffs;
        // Recal_Predicted works on row 0 of the sheet and puts its results in predict[0], so no
        // subject_count is needed here.
        input_sheet[0] = subject(c.gender, 170, 70, 600, 1000);
        EXPECT_EQ(Recal_Predicted(), -1);
        // The values follow from each other: ffm is 1.0 x 6.2770 + 1.5 x (10.7640 - 6.2770) =
        // 13.0075, fat is 70 - 13.0075 = 56.9925, and 56.9925 / 70 is 81.4178 percent.
        EXPECT_NEAR(predict[0].vecf, 6.2770, 5e-5) << c.gender;
        EXPECT_NEAR(predict[0].vtbw, 10.7640, 5e-5) << c.gender;
        EXPECT_NEAR(predict[0].ffm, 13.0075, 5e-5) << c.gender;
        EXPECT_NEAR(predict[0].fat, 56.9925, 5e-5) << c.gender;
        EXPECT_NEAR(predict[0].pct_fat, 81.4178, 5e-5) << c.gender;

        RECORD rec = subject(c.gender, 170, 70, 600, 1000);
        EXPECT_EQ(Recal_Record(&rec), -1);
        // Exact equality is intended: the record and the sheet must go through the same
        // arithmetic, down to the last bit.
        EXPECT_EQ(rec.vecf, predict[0].vecf);
        EXPECT_EQ(rec.vtbw, predict[0].vtbw);
        EXPECT_EQ(rec.ffm, predict[0].ffm);
    }
}

TEST_F(Equations, TwelveDigitConstantsAsWritten) {
    // The exponent is the twelve-digit decimal, not 2/3: the two differ in
    // the last places of a result.
    RECORD rec = subject(0, 170, 70, 600, 1000);
    const double k = 1.0 / 1025.0, E = 0.666666666667;
    // The product is built in a fixed order because the result is compared exactly; another order
    // of the factors could round differently.
    double a = k * 40.0 * (170.0 * 170.0) * std::sqrt(70.0);
    double expect = std::pow(a, E) * std::pow(600.0, -E);
    EXPECT_EQ(V_ECF_Function(&rec, 40.0, 35.0), expect);
    // The exponents differ by about 3.3e-13. For this subject that shifts the result by roughly
    // 9e-13 of its value, thousands of times the spacing of doubles, so the two can be told apart.
    EXPECT_NE(V_ECF_Function(&rec, 40.0, 35.0), std::pow(a, 2.0 / 3) * std::pow(600.0, -2.0 / 3));
}

TEST_F(Equations, RecalRecordBeforeCoefficientsAreLoaded) {
    floadcoeff = 0;
    RECORD rec = subject(0, 170, 70, 600, 1000);
    // Values other than zero go in first, so the zeros below show that the fields were overwritten
    // and not just left alone.
    rec.vecf = 5, rec.vtbw = 6, rec.ffm = 7;
    Recal_Record(&rec);
    EXPECT_EQ(rec.vecf, 0.0);
    EXPECT_EQ(rec.vtbw, 0.0);
    EXPECT_EQ(rec.ffm, 0.0);
}

TEST_F(Equations, ZeroRecfInASheetIsOneErrorForThatSubject) {
    subject_count = 10;
    for (int i = 0; i < 10; ++i) input_sheet[i] = subject(i % 2, 160 + i, 60 + i, 600, 1000);
    input_sheet[4].recf = 0.0;
    testing::internal::CaptureStderr();
    input_sheet[4].id = new char[3]{'S', '4', 0};
    subject_state[4].line = 5;
    Predict_V_ECF(40.0, 35.0);
    // The second pass stays silent because the subject's state already records the failure.
    // Reset_Subject_States is what allows a new report.
    Predict_V_ECF(40.0, 35.0);  // told once per computation
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error 307: Divide by zero at line 5, subject S4\n");
    EXPECT_EQ(Subjects_Not_Computed(), 1);
    EXPECT_FALSE(Subject_Computed(4));
    for (int i = 0; i < 10; ++i) {
        if (i == 4)
            EXPECT_EQ(predict[i].vecf, 0.0);
        else
            EXPECT_GT(predict[i].vecf, 5.0) << i;
    }
}

TEST_F(Equations, UndefinedArithmeticGivesZeroAndAnError) {
    // Subjects the equations have no value for: each is reported once and
    // predicted as 0.0, never as NaN or infinity.
    struct Case {
        const char* what;
        RECORD rec;
        COEFFS coeffs;
        const char* error;
    } cases[] = {
        {"Ricf 0", subject(0, 170, 70, 600, 0), input_coeff,
         "Error 307: Divide by zero at line 3\n"},
        {"zero coefficients", subject(0, 170, 70, 600, 1000), COEFFS{},
         "Error 309: Invalid domain in V_ECF_Function at line 3\n"},
        {"zero height", subject(0, 0, 70, 600, 1000), input_coeff,
         "Error 309: Invalid domain in V_ECF_Function at line 3\n"},
        {"negative weight", subject(0, 170, -70, 600, 1000), input_coeff,
         "Error 309: Invalid domain in V_ECF_Function at line 3\n"},
        {"Recf + Ricf 0", subject(1, 170, 70, 0, 0), input_coeff,
         "Error 307: Divide by zero at line 3\n"},
    };
    for (const Case& c : cases) {
        subject_count = 1;
        input_sheet[0] = c.rec;
        // The state of the previous case has to go, or its failure would suppress this report. The
        // line number is set after the reset so that the message can name it.
        Reset_Subject_States();
        subject_state[0].line = 3;
        input_sheet[0].vtbw = 30.0;  // a criterion, so the sums see the subject
        testing::internal::CaptureStderr();
        // Vecf goes first because Vtbw builds on it. A subject that already failed here must not
        // be reported again by the Vtbw pass.
        Predict_V_ECF(c.coeffs.male.pECF, c.coeffs.female.pECF);
        Predict_V_TBW(c.coeffs.male.pECF, c.coeffs.female.pECF, c.coeffs.male.pICF,
                      c.coeffs.female.pICF);
        std::string err = testing::internal::GetCapturedStderr();
        // Only finite is asked of vecf, not zero: with Ricf 0 the Vecf equation still has a proper
        // value, and just Vtbw fails.
        EXPECT_TRUE(std::isfinite(predict[0].vecf)) << c.what;
        EXPECT_EQ(predict[0].vtbw, 0.0) << c.what;
        EXPECT_TRUE(std::isfinite(SumPredict) && std::isfinite(SumPredict2)) << c.what;
        // One report per subject, and the subject is marked not computed.
        EXPECT_EQ(err, c.error) << c.what;
        EXPECT_FALSE(Subject_Computed(0)) << c.what;
    }
    // A record that brings its own Vecf: Recf + Ricf of 0 is caught by the
    // Vtbw equation itself.
    RECORD rec = subject(1, 170, 70, -500, 500);
    rec.vecf = 6.0;
    testing::internal::CaptureStderr();
    // A record passed on its own has no place in the sheet, so the message carries neither line
    // number nor subject.
    EXPECT_EQ(V_TBW_Function2(&rec, 40, 35, 100, 90), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error 307: Divide by zero\n");
    // The worksheet's record before its height is typed: zeros, no box.
    RECORD partial = subject(0, 0, 70, 600, 1000);
    testing::internal::CaptureStderr();
    Recal_Record(&partial);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(partial.vecf, 0.0);
    EXPECT_EQ(partial.ffm, 0.0);
}

TEST_F(Equations, PercentFatOfZeroWeight) {
    input_sheet[0] = subject(0, 170, 0, 600, 1000);
    testing::internal::CaptureStderr();
    Recal_Predicted();
    std::string err = testing::internal::GetCapturedStderr();
    // No body, no volume: nothing is computed, no fat = weight.
    EXPECT_EQ(predict[0].pct_fat, 0.0);
    EXPECT_EQ(predict[0].fat, 0.0);
    EXPECT_EQ(err, "Error 309: Invalid domain in V_ECF_Function\n");
    // The arguments are weight and ffm: (80 - 60) / 80 is 25 percent.
    EXPECT_EQ(Pct_Fat_Function(80.0, 60.0), 25.0);
}

TEST_F(Equations, SumsAndCountsSkipZeroCriteria) {
    subject_count = 4;
    double vecf[] = {14.0, 0.0, 16.0, 12.0};
    for (int i = 0; i < 4; ++i) {
        input_sheet[i] = subject(0, 170, 70, 600 + 50 * i, 1000);
        input_sheet[i].vecf = vecf[i];
        input_sheet[i].vtbw = i == 3 ? 30.0 : 0.0;
    }
    // With Recf 1 the prediction is about 446, so a sum that wrongly took in this subject would be
    // far off.
    input_sheet[1].recf = 1.0;  // a large prediction that must not count
    Sum_ECF_Criteria();
    // 14 + 16 + 12 = 42. Small whole numbers are exact in a double, so plain equality will do.
    EXPECT_EQ(SumCriteria, 42.0);
    EXPECT_EQ(SumCriteria2, 14.0 * 14 + 16.0 * 16 + 12.0 * 12);
    EXPECT_EQ(Count_Vecf(), 3);
    EXPECT_EQ(Count_Vtbw(), 1);
    EXPECT_EQ(Count_FFM(), 0);
    Predict_V_ECF(40.0, 35.0);
    // Subject 1 is left out because its criterion is 0: prediction sums cover just the subjects
    // that have the criterion in question.
    double p = predict[0].vecf + predict[2].vecf + predict[3].vecf;
    EXPECT_GT(predict[1].vecf, 100.0);
    EXPECT_DOUBLE_EQ(SumPredict, p);
    EXPECT_DOUBLE_EQ(SumCriteria_Predict,
                     predict[0].vecf * 14 + predict[2].vecf * 16 + predict[3].vecf * 12);
}

// Feeds the five sums directly, without a sheet. For the scatter row both variations are 5 and the
// common one is 4, so Pearson is 4 / 5 = 0.8 and the standard error is sqrt((5 - 16 / 5) / 2) =
// sqrt(0.9). Two pairs fail only in Steyx_Function, which divides by n - 2. Equal predictions fail
// in both functions, while equal criteria fail only in Pearson_Function, since Steyx_Function
// divides by the variation of the predictions.
TEST_F(Equations, Statistics) {
    struct Case {
        const char* what;
        int16_t n;
        double c[4], p[4];
        double pearson, see;
        const char* errors;
    } cases[] = {
        {"perfect line", 4, {1, 2, 3, 4}, {3, 5, 7, 9}, 1.0, 0.0, ""},
        {"inverse", 3, {1, 2, 3}, {3, 2, 1}, -1.0, 0.0, ""},
        {"scatter", 4, {1, 2, 3, 4}, {1, 3, 2, 4}, 0.8, std::sqrt(0.9), ""},
        {"two pairs", 2, {1, 2}, {2, 3}, 1.0, 0.0, "Error 307: Divide by zero\n"},
        {"equal predictions", 3, {1, 2, 3}, {5, 5, 5}, 0.0, 0.0,
         "Error 307: Divide by zero\nError 307: Divide by zero\n"},
        {"equal criteria", 3, {4, 4, 4}, {1, 2, 3}, 0.0, 0.0, "Error 307: Divide by zero\n"},
    };
    for (const Case& c : cases) {
        // The sums are globals that the loop below adds to, so each case has to start from zero.
        SumCriteria = SumCriteria2 = SumPredict = SumPredict2 = SumCriteria_Predict = 0;
        for (int i = 0; i < c.n; ++i) {
            SumCriteria += c.c[i], SumCriteria2 += c.c[i] * c.c[i];
            SumPredict += c.p[i], SumPredict2 += c.p[i] * c.p[i];
            SumCriteria_Predict += c.p[i] * c.c[i];
        }
        testing::internal::CaptureStderr();
        double r = Pearson_Function(c.n);
        double see = Steyx_Function(c.n);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors) << c.what;
        EXPECT_NEAR(r, c.pearson, 1e-12) << c.what;
        EXPECT_NEAR(see, c.see, 1e-12) << c.what;
    }
    // Sums that no set of pairs can give: a negative variance.
    SumCriteria = 3, SumCriteria2 = 3, SumPredict = 3, SumPredict2 = 6, SumCriteria_Predict = 9;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Steyx_Function(3), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error 309: Invalid domain in Steyx_Function\n");
}

TEST(InputSheet, AllocationGivesNewRecords) {
    ASSERT_TRUE(Alloc_Input_Sheet());
    input_sheet[3].id = new char[4]{'A', 'B', 'C', 0};
    input_sheet[3].status = 2;
    Clear_Record(&input_sheet[3]);
    // The whole sheet is walked, so record 3 shows that Clear_Record restores the same state a new
    // record has.
    for (int i = 0; i < MAX_SUBJECTS; ++i) {
        EXPECT_EQ(input_sheet[i].id, nullptr);
        EXPECT_EQ(input_sheet[i].status, -1);
        EXPECT_EQ(input_sheet[i].height, 0.0);
        EXPECT_EQ(predict[i].pct_fat, 0.0);
    }
    EXPECT_EQ(subject_count, 0);
    input_sheet[0].id = new char[2]{'X', 0};
    Free_Input_Sheet();
    EXPECT_EQ(input_sheet, nullptr);
    EXPECT_EQ(predict, nullptr);
}

namespace {

TEST_F(Equations, ABoxNamesTheSubjectWithinTheScreen) {
    // On the screen a long identifier is cut, never the line number.
    run_context.batch = false;
    subject_count = 1;
    input_sheet[0] = subject(0, 170, 70, 0, 1000);
    std::string id(120, 'N');
    input_sheet[0].id = new char[id.size() + 1];
    strcpy(input_sheet[0].id, id.c_str());
    subject_state[0].line = 7;
    std::string shown;
    // The box waits for a key. The callback runs during that wait, saves the row that holds the
    // message and returns 13, the Enter key, to close the box.
    headless_on_idle([&] {
        for (int r = 0; r < 25; ++r)
            if (screen_row(r).find("Error 307") != std::string::npos) shown = screen_row(r);
        return 13;
    });
    Predict_V_ECF(40, 35);
    // The callback refers to the local variable shown, so it must be removed before this function
    // returns.
    headless_on_idle(nullptr);
    EXPECT_NE(shown.find("Error 307: Divide by zero at line 7, subject NNN"), std::string::npos) << shown;
    EXPECT_EQ(shown.size(), 80u);
    // The frame fits the screen: 75 columns of text between its sides.
    EXPECT_EQ(uint8_t(shown[0]), 0xB3) << shown;
    EXPECT_EQ(uint8_t(shown[79]), 0xB3) << shown;
}

}  // namespace
