/*
 * Drives the volume menu and its file computations through a headless screen and a scripted
 * keyboard, then looks at what was drawn and at the files left behind. A menu test first queues
 * keys and screen checks in the order they are to happen; nothing queued takes effect until run()
 * enters volume_main, which uses up the script. Input sheets must therefore be on disk before
 * run(), and expectations on output files or on the global inpsheet come after it. One test calls
 * volume_main directly with file names and needs no script.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "console/dos_bios.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/volume.h"
#include "imputil/core/globals.h"
#include "platform/dosfs.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "tests/support/files.h"
#include "tests/support/screen_picture.h"
#include "tests/support/screen_text.h"
#include "tests/support/tempdir.h"
#include "tests/support/keyscript.h"
#include "tests/volume/validate_fixture.h"

namespace {

constexpr int ENTER = KEY_CODE_ENTER, ESC = KEY_CODE_ESC;

// The volume menu in a fresh directory with the reference coefficients.
class VolumeMenu : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        // The file name is relative: dir is a member, so the temporary directory exists before
        // SetUp runs. The unnamed stream closes at the end of the statement, so the file is
        // complete before the menu reads it.
        std::ofstream("coeff.dat") << "40,35\n100,90\n1.0,1.2\n1.5,1.4\n";
    }
    // TearDown runs before the fixture's members are destroyed, so the idle hook is cleared while
    // script still exists.
    void TearDown() override { headless_on_idle(nullptr); }
    // The script has to be queued to its end before this call, the key that leaves the menu
    // included. The check of done() catches a menu that returned early with keys or checks left
    // over, which would otherwise pass unnoticed.
    void run() {
        script.install();
        EXPECT_EQ(volume_main(0, nullptr, nullptr, 0), 1);
        EXPECT_TRUE(script.done());
    }
    TempDir dir;
    KeyScript script;
};

TEST_F(VolumeMenu, ShowsTitleAndItems) {
    // Arguments of the screen helpers are row, column and width: (0, 8, 72) covers row 0 from
    // column 8 to the right edge at 80.
    script.check([] {
        EXPECT_EQ(trimmed(0, 8, 72), "Fluid Volume & Lean Body Mass Calculation Utility, ver 1.00d");
        EXPECT_EQ(screen_attr(0, 8), ATTR_YELLOW);
        EXPECT_EQ(screen_attr(1, 8), ATTR_WHITE);
        // Five items of at most 32 characters: frame from row 7, column 22.
        EXPECT_EQ(screen_text(7, 30, 19), " Volume Estimation ");
        EXPECT_EQ(trimmed(9, 23, 33), " Single Case");
        EXPECT_EQ(screen_attr(9, 23), 0x70);
        EXPECT_EQ(trimmed(11, 23, 33), " Multiple Case (with regression)");
        EXPECT_EQ(screen_attr(11, 33), ATTR_LCYAN);  // its hot C
        EXPECT_EQ(trimmed(13, 23, 33), " Quit (to Main Menu)");
    });
    script.key('q');
    run();
}

TEST_F(VolumeMenu, InputFileDialog) {
    script.key('m');
    script.check([] {
        EXPECT_EQ(screen_text(12, 2, 13), " Input File: ");
        EXPECT_EQ(screen_text(13, 2, 13), "Output File: ");
        EXPECT_EQ(screen_attr(12, 3), 0x70);
        EXPECT_EQ(screen_attr(13, 2), 0x70);
        EXPECT_EQ(screen_text(12, 74, 5), "Alt-F");
        EXPECT_EQ(screen_char(11, 1), 0xC9);
    });
    // Alt-F opens the file selector; leaving it without a name changes nothing.
    script.key(KEY_CODE_ALT_F);
    script.check([] { EXPECT_EQ(screen_text(4, 27, 15), " File Selector "); });
    script.key(ESC);
    script.check([] { EXPECT_EQ(trimmed(12, 15, 40), ""); });
    script.key(ENTER);  // not ready yet: ignored
    script.key('i').type("nosuch.txt").key(ENTER);
    // The output name is derived from the input name by replacing its extension; the stem keeps
    // the case in which it was typed.
    script.check([] { EXPECT_EQ(trimmed(13, 15, 40), "nosuch.VOL"); });
    script.key(ENTER);
    // Leading blanks survive in trimmed(), so index 14 counted from column 3 puts the prompt at
    // column 17.
    script.check([] { EXPECT_EQ(trimmed(15, 3, 76).find("--< Press return to begin FFM estimation >--"), 14u); });
    script.key(ENTER);
    // A missing input file is accepted as a name and told only when the estimation starts.
    script.check([] {
        EXPECT_NE(screen_row_utf8(11).find("Input file 'nosuch.txt' doesn't exist"), std::string::npos);
    });
    script.key(' ');
    script.key(ESC);  // the input prompt opened again
    script.key(ESC);  // leaves the dialog
    script.check([] { EXPECT_EQ(trimmed(12, 2, 13), ""); });
    script.key('q');
    run();
}

TEST_F(VolumeMenu, InputFileChosenInTheFileSelector) {
    std::ofstream("sheet.txt") << "S1 0 170 70 600 1000\n";
    std::string dir_path = dos_getcwd() + "\\";
    // Set before the selector is opened, with the trailing backslash, because the names expected
    // below are this path followed directly by the file name.
    snprintf(PathStr, sizeof PathStr, "%s", dir_path.c_str());
    // COEFF.DAT, then SHEET.TXT: the second name is chosen.
    script.key('m').key(KEY_CODE_ALT_F).key(KEY_CODE_DOWN).key('e');
    script.check([dir_path] {
        EXPECT_EQ(trimmed(12, 15, 59), dir_path + "SHEET.TXT");
        EXPECT_EQ(trimmed(13, 15, 59), dir_path + "SHEET.VOL");
        EXPECT_EQ(screen_attr(12, 15), ATTR_NORMAL);
        EXPECT_EQ(trimmed(15, 3, 76).find("--< Press return to begin FFM estimation >--"), 14u);
    });
    // One return is enough here: the choice in the selector filled in both names and the prompt to
    // begin is already shown.
    script.key(ENTER);
    script.check([] { EXPECT_EQ(trimmed(6, 0, 60), "1 Subjects found in the input file."); });
    script.key(' ').key('q');
    run();
    EXPECT_NE(slurp("SHEET.VOL").find("S1"), std::string::npos);
}

// The file on disk, the name typed and the derived output are X.VOL, x.vol and x.VOL, so the
// refusal has to hold across a difference in case.
TEST_F(VolumeMenu, AnOutputThatIsTheInputIsRefused) {
    const char rows[] = "S1 0 170 70 600 1000\n";
    std::ofstream("X.VOL") << rows;
    // The default output name of X.VOL is X.VOL itself.
    script.key('m').key('i').type("x.vol").key(ENTER);
    script.check([] { EXPECT_EQ(trimmed(13, 15, 40), "x.VOL"); });
    script.key(ENTER).key(ENTER);
    script.check([] {
        EXPECT_NE(screen_row_utf8(11).find("The output file is the input file; choose another name: x.VOL"), std::string::npos)
            << screen_dump();
    });
    script.key(' ');
    script.check([] { EXPECT_EQ(trimmed(15, 3, 76), ""); });  // no longer ready
    script.key(ESC).key(ESC);
    script.key('q');
    run();
    // The whole input is compared, since opening it for output would already have emptied it.
    EXPECT_EQ(slurp("X.VOL"), rows);
}

TEST_F(VolumeMenu, MultipleCaseFromTheMenu) {
    std::ofstream("sheet.txt") << "S1 0 170 70 600 1000\nS2 1 160 60 650 1100\n";
    // The three returns end the typed input name, accept the derived output name and begin the
    // estimation.
    script.key('m').key('i').type("sheet.txt").key(ENTER).key(ENTER).key(ENTER);
    script.check([] {
        EXPECT_EQ(trimmed(6, 0, 60), "2 Subjects found in the input file.");
        EXPECT_EQ(trimmed(14, 0, 60), "New Output Spreadsheet File is 'sheet.VOL'.");
        EXPECT_EQ(screen_text(20, 2, 28), "Press any key to continue...");
        EXPECT_EQ(screen_attr(20, 2), 0x8F);
    });
    script.key(' ');
    script.check([] { EXPECT_EQ(trimmed(9, 23, 33), " Single Case"); });
    script.key('q');
    run();
    EXPECT_NE(slurp("sheet.VOL").find("   S2\t  1\t160.0"), std::string::npos);
    // The first subject's results are handed on.
    EXPECT_DOUBLE_EQ(inpsheet.recf, 600);
    EXPECT_NEAR(inpsheet.vecf, 6.2770, 5e-5);
}

TEST(VolumeMain, CompleteComputationAppendsOneRow) {
    TempDir dir;
    headless_reset();
    std::ofstream("coeff.dat") << "40,35\n100,90\n1.0,1.2\n1.5,1.4\n";
    std::ofstream("7300.TMP") << "\"case 1\"\t0\t170.00\t70.00\t600.00\t1000.00\t0.00\t0.00\t0.00\n";
    EXPECT_EQ(volume_main(2, "7300.TMP", "7300.OUT", 0), 1);
    EXPECT_EQ(volume_main(2, "7300.TMP", "7300.OUT", 0), 1);
    std::string row = "\"case 1\"\t  0\t170.0\t 70.0\t 600.0\t 1000.0\t 0.00\t  0.00\t  0.0\t 6.28\t 10.76\t 13.0\t 57.0\t 81.4\t\t\t\r\n";
    EXPECT_EQ(slurp("7300.OUT"), row + row);
    // The tolerance is half a unit of the fourth decimal, the precision to which the expected
    // values are written.
    EXPECT_NEAR(inpsheet.vtbw, 10.7640, 5e-5);
    EXPECT_NEAR(inpsheet.ffm, 13.0075, 5e-5);
}

// After a regression its result screen offers the validation on V, beside
// the prompt, and shows it in the result's place.
TEST_F(VolumeMenu, RegressionResultOffersItsValidation) {
    std::ofstream("FIX.TXT") << sheet_without(-1);
    // The key 'c' picks the item with regression, 'm' the one without.
    script.key('c').key('i').type("FIX.TXT").key(ENTER).key(ENTER).key(ENTER);
    script.check([] {
        EXPECT_EQ(trimmed(20, 2, 28), "Press any key to continue...");
        EXPECT_EQ(trimmed(20, 32, 40), "V validates the regression");
    });
    script.key('v');
    script.check([] {
        EXPECT_EQ(trimmed(6, 0, 40), "Leave-one-out validation");
        EXPECT_EQ(trimmed(8, 0, 19), "Vecf     all     12");
        EXPECT_EQ(trimmed(16, 0, 19), "FFM      female   6");
        EXPECT_EQ(trimmed(18, 0, 60), "Validation written to 'FIX.VAL'.");
        EXPECT_EQ(trimmed(20, 2, 28), "Press any key to continue...");
        // The offer is gone once the validation is shown, so the next key only leaves the screen.
        EXPECT_EQ(trimmed(20, 32, 40), "");
    });
    script.key(' ');
    script.key('q');
    run();
    EXPECT_TRUE(std::filesystem::exists("FIX.VAL"));
    EXPECT_TRUE(std::filesystem::exists("FIX.VOL"));
}

// Without regression nothing more is offered.
TEST_F(VolumeMenu, PlainMultipleCaseOffersNoValidation) {
    std::ofstream("FIX.TXT") << sheet_without(-1);
    script.key('m').key('i').type("FIX.TXT").key(ENTER).key(ENTER).key(ENTER);
    script.check([] { EXPECT_EQ(trimmed(20, 32, 40), ""); });
    // With no offer on the screen, V is just the key that continues; had it started a validation,
    // FIX.VAL would exist afterwards.
    script.key('v');
    script.key('q');
    run();
    EXPECT_FALSE(std::filesystem::exists("FIX.VAL"));
}

}  // namespace

namespace {

// Twelve subjects whose FFM comes from a dICF of 2.4, beyond the search's
// bound of 2.0; "coeff.dat" starts the search at 1.9.
void sheet_beyond_the_dicf_bound() {
    std::ofstream sheet("BOUND.TXT");
    // The factors 7, 5 and 11 share no divisor with 12, so each product modulo 12 takes every
    // value from 0 to 11 once, in a different order. Weight and resistances thus vary without
    // rising in step with height. For i = 1 the weight is 50 + 2.75 * 7 = 69.25, recf 500 + 17 * 5
    // = 585 and ricf 900 + 23 * 11 = 1153. Genders alternate, which gives six subjects to each.
    for (int i = 0; i < 12; i++) {
        RECORD r;
        r.gender = int16_t(i % 2);
        r.height = 150 + 3.5 * i;
        r.weight = 50 + 2.75 * ((i * 7) % 12);
        r.recf = 500 + 17.0 * ((i * 5) % 12);
        r.ricf = 900 + 23.0 * ((i * 11) % 12);
        // Each prediction builds on the ones before it.
        r.vecf = V_ECF_Function(&r, 40, 35);
        r.vtbw = V_TBW_Function2(&r, 40, 35, 100, 90);
        r.ffm = LBM_Function2(&r, 1.0, 1.2, 2.4, 2.4);
        char line[200];
        // Height, weight and resistances are exact at the decimals printed; only the three
        // computed volumes are rounded, at the sixth decimal.
        snprintf(line, sizeof line, "S%d %d %.2f %.2f %.1f %.1f %.6f %.6f %.6f\n", i, r.gender, r.height,
                 r.weight, r.recf, r.ricf, r.vecf, r.vtbw, r.ffm);
        sheet << line;
    }
    // Replaces the file SetUp wrote, so this function must be called from the test body, before
    // run().
    std::ofstream("coeff.dat") << "40,35\n100,90\n1.0,1.2\n1.9,1.9\n";
}

// A search that ended at the dICF bound keeps its values: the result screen
// shows the warning below the new coefficients, which are written.
TEST_F(VolumeMenu, ARegressionEndedAtTheDicfBoundShowsItsWarningAndItsCoefficients) {
    sheet_beyond_the_dicf_bound();
    script.key('c').key('i').type("BOUND.TXT").key(ENTER).key(ENTER).key(ENTER);
    // The first two fits recover 40, 35 and 100, 90 exactly, as the sheet was made with them. The
    // FFM fit stops at 2.18 and 2.17, short of the 2.4 behind the data, so its Pearson stays below
    // 1 and its SEE above 0.
    script.check([] {
        EXPECT_TRUE(screen_is(R"(
        Fluid Volume & Lean Body Mass Calculation Utility, ver 1.00d
        Copyright (c) Kavren Technologies, Inc.  All rights reserved.




12 Subjects found in the input file.

New Pecf:  40.0,  35.0  -  Pearson = 1.000000, SEE = 0.000000, OFFSET = -0.00000
New Picf: 100.0,  90.0  -  Pearson = 1.000000, SEE = 0.000000, OFFSET = -0.00000
New Decf, Dicf:  (1.15, 1.37), (2.18, 2.17)
        Pearson = 0.999188, SEE = 0.101127, OFFSET = 0.004486


New Output Spreadsheet File is 'BOUND.VOL'.

New Coefficients were Successfully Computed
and Stored in file 'coeff.new'.

WARNING 406:   2.17, Dicf is more than 2.0: its search ended at that bound.
  Press any key to continue...  V validates the regression




)"));
    });
    script.key(' ').key('q');
    run();
    EXPECT_TRUE(std::filesystem::exists("coeff.new"));
}

}  // namespace
