// The engine's progress on the fitting screen (headless): the active range,
// what is being fitted, the fit lines, and a rejected test line taken away.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "imputil/core/run.h"
#include "engine_spectrum.h"
#include "imputil/model/model.h"
#include "platform/headless.h"
#include "platform/keyboard.h"

namespace {

// The engine the tests fit with and take apart (engine_spectrum.h).
FIT_ENGINE& eng = test_engine();

class EngineDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        run_context.batch = false;
    }
    std::string fit_line(const char* label) const {
        char line[160];
        snprintf(line, sizeof line, "%s   %6.4f  %6.1f\352 %7.1f\352 %6.2fnF  %5.1fns  %6.4f %6.1fKHz  %4.1f\370",
                 label, eng.fit_r, eng.Re, eng.Ri, eng.Cm * 1e9, eng.Td * 1000, eng.alpha[0], eng.Fc, eng.DA);
        return line;
    }
};

// Without a progress the engine draws nothing and reads no key: the same
// fit, to the bit, with the screen left blank and an ESC left waiting.
TEST_F(EngineDisplay, WithoutAProgressNothingIsDrawnAndNoKeyRead) {
    const TISSUE t = test_tissue();
    load_tissue(t, spectrum25());
    ASSERT_EQ(model_data(eng, &fit_screen_progress), 0);
    FIT_RESULT shown;
    get_fit_result(eng, shown);
    headless_reset();
    headless_keys({KEY_CODE_ESC});
    load_tissue(t, spectrum25());
    ASSERT_EQ(model_data(eng), 0);
    FIT_RESULT quiet;
    get_fit_result(eng, quiet);
    EXPECT_EQ(memcmp(&shown, &quiet, sizeof shown), 0);
    EXPECT_EQ(headless_pending(), 1);
    for (int row = 0; row < 25; row++) EXPECT_EQ(screen_text(row, 0, 80), std::string(80, ' ')) << row;
}

TEST_F(EngineDisplay, ShowsRangeStateAndFitLine) {
    const TISSUE t = test_tissue();
    load_tissue(t, spectrum25());
    ASSERT_EQ(model_data(eng, &fit_screen_progress), 0);
    EXPECT_EQ(screen_text(7, 17, 38), "Active -    5 to 1000 KHz in 25 points");
    EXPECT_EQ(screen_text(8, 15, 12), "Fit Status :");
    EXPECT_EQ(screen_attr(8, 15), 7);
    EXPECT_EQ(screen_text(8, 28, 31), "Fitting with all Frequencies   ");
    EXPECT_EQ(screen_attr(8, 28), 0x8A);
    EXPECT_EQ(screen_attr(8, 58), 0x8A);
    std::string line = fit_line(" none  ");
    EXPECT_EQ(screen_text(10, 1, int(line.size())), line);
    EXPECT_EQ(screen_text(10, 1, 16), " none     1.0000");
    EXPECT_EQ(screen_char(10, 25), 0xEA);  // ohm sign after Recf
    EXPECT_EQ(screen_text(11, 0, 80), std::string(80, ' '));
}

// Values wider than their fields (wild data) lengthen the fit line: it is cut
// at the screen edge and never runs on into the next stage's row.
TEST_F(EngineDisplay, AnOverlongFitLineStaysOnItsRow) {
    eng.testing_flag = 0;
    eng.deleted = 0;
    eng.line_number = 10;
    eng.fit_r = -123.0f;
    eng.Re = 12345.0f;
    eng.Ri = 1234567.0f;
    eng.Cm = 1e-3f;
    eng.Td = 123456.0f;
    eng.alpha[0] = 0.5f;
    eng.Fc = 99999.0f;
    eng.DA = 45.0f;
    show_fit_progress(eng);
    EXPECT_EQ(screen_text(10, 1, 78), fit_line(" none  ").substr(0, 78));
    EXPECT_EQ(screen_text(11, 0, 80), std::string(80, ' '));
}

TEST_F(EngineDisplay, EachStageOnItsOwnRowLabelledWithTheRemovedFrequency) {
    const TISSUE t = test_tissue();
    load_tissue(t, spectrum50(), {{24, 0, 6}});  // 82 kHz
    ASSERT_EQ(model_data(eng, &fit_screen_progress), 0);
    ASSERT_EQ(eng.deleted, 1);
    EXPECT_EQ(screen_text(10, 1, 7), " none  ");
    EXPECT_EQ(screen_text(11, 1, int(fit_line("  82KHz").size())), fit_line("  82KHz"));
    EXPECT_EQ(screen_text(8, 28, 31), "Fitting with Frequency removed ");
    EXPECT_EQ(screen_text(7, 17, 38), "Active -    5 to 1000 KHz in 49 points");
}

TEST_F(EngineDisplay, ARejectedTestLineIsCleared) {
    const TISSUE t = test_tissue();
    const std::vector<double> f = {5, 12, 15, 19, 23, 29, 36, 45, 57, 71, 88, 110, 137, 171, 214, 266, 332, 412, 1000};
    load_tissue(t, f, {{0, 5, 8}});
    ASSERT_EQ(model_data(eng, &fit_screen_progress), 0);
    ASSERT_EQ(eng.line_number, 11 + eng.deleted);
    EXPECT_EQ(screen_text(eng.line_number, 0, 80), std::string(80, ' '));
    char label[16];
    snprintf(label, sizeof label, "%4.0fKHz", eng.freq[eng.last_deleted]);
    EXPECT_EQ(screen_text(eng.line_number - 1, 1, 7), label);
}

TEST_F(EngineDisplay, SilentWithoutTheScreen) {
    // The stages of a set with a removal, as a batch run fits them.
    const TISSUE t = test_tissue();
    load_tissue(t, spectrum25(), {{10, 40, 0}});
    ASSERT_EQ(model_data(eng), 0);
    for (int row = 0; row < 25; row++) EXPECT_EQ(screen_row(row), std::string(80, ' ')) << row;
}

}  // namespace
