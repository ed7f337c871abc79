// The volume estimation's menu and forms as whole pictures: the menu, the
// input-file dialog, the single-case form with a subject's predictions and
// the coefficient editor.
#include "console/dos_bios.h"
#include "imputil/core/config.h"
#include "imputil/core/globals.h"
#include "imputil/volume/volume.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "tests/support/keyscript.h"
#include "tests/support/screen_picture.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Drives the real menu loop from a prepared script. A test first queues keys and screen checks and
// then calls volume_main, which works through them in order until the script makes it quit. The
// coefficients come from a file in a temporary directory, so the predictions in the pictures are
// fixed.
class VolumeScreens : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        // The configuration and the path are globals that an earlier test may have changed, so
        // both are set again before the program starts.
        Deft_Conf = Default_Conf;
        PathStr[0] = '\0';
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the program reads it. Each row holds the male and then the female value
        // of pECF, pICF, dECF and dICF.
        std::ofstream("coeff.dat") << "40,35\n100,90\n1.0,1.2\n1.5,1.4\n";
        script.install();
    }
    void TearDown() override {
        // A check that was never reached cannot fail, so a program that left early would seem to
        // pass. This makes sure that the whole script was used up.
        EXPECT_TRUE(script.done());
        // Done here, while the script member still exists, so that no hook outlives the test that
        // set it.
        headless_on_idle(nullptr);
    }
    TempDir dir;
    KeyScript script;
};

TEST_F(VolumeScreens, MenuAndInputFileDialog) {
    // Nothing is looked at yet: the calls only queue their steps, and the lambdas run later,
    // inside volume_main, when their turn comes.
    script.check([] {
        EXPECT_TRUE(screen_is(R"(
        Fluid Volume & Lean Body Mass Calculation Utility, ver 1.00d
        Copyright (c) Kavren Technologies, Inc.  All rights reserved.





                      ╔═══════ Volume Estimation ═══════╗
                      ║                                 ║
                      ║ Single Case                     ║
                      ║ Multiple Case                   ║
                      ║ Multiple Case (with regression) ║
                      ║ Coefficient Default             ║
                      ║ Quit (to Main Menu)             ║
                      ║                                 ║
                      ╚═════════════════════════════════╝









)"));
    }).key('m').check([] {
        // The dialog lies over the menu from the third entry down, so the picture also shows that
        // the upper part of the menu is left as it was.
        EXPECT_TRUE(screen_is(R"(
        Fluid Volume & Lean Body Mass Calculation Utility, ver 1.00d
        Copyright (c) Kavren Technologies, Inc.  All rights reserved.





                      ╔═══════ Volume Estimation ═══════╗
                      ║                                 ║
                      ║ Single Case                     ║
                      ║ Multiple Case                   ║
 ╔═════════════════════════════════════════════════════════════════════════════╗
 ║ Input File:                                                            Alt-F║
 ║Output File:                                                                 ║
 ║                                                                             ║
 ║                                                                             ║
 ╚═════════════════════════════════════════════════════════════════════════════╝








)"));
    }).key(KEY_CODE_ESC).key('q');
    // Returns because of the last two keys: Esc closes the dialog and q leaves the menu. Without
    // them the menu would go on waiting for input.
    volume_main(0, nullptr, nullptr, 0);
}

TEST_F(VolumeScreens, SingleCaseFormWithPredictions) {
    script.key('s').key('y').key(' ').check([] {
        // The first look at the form, before any number is typed. With height, weight and both
        // resistances at zero, the prediction fields stay blank instead of showing results of a
        // division by zero.
        EXPECT_TRUE(screen_is(R"(
        Fluid Volume & Lean Body Mass Calculation Utility, ver 1.00d
        Copyright (c) Kavren Technologies, Inc.  All rights reserved.




 ╔═══════════════════════ Volume Estimation ══════════════════════════════════╗
 ║                                                                            ║
 ║   Case :                                                                   ║
 ║ Gender :  MALE                                                             ║
 ║ Height :  0.00        centimeters                                          ║
 ║ Weight :  0.00        Kilogrammes                                          ║
 ║   Recf :  0.00                                                             ║
 ║   Ricf :  0.00                                                             ║
 ║  _________________________                                                 ║
 ║ Predicted Vecf :                                                           ║
 ║ Predicted Vtbw :                                                           ║
 ║  Predicted FFM :                                                           ║
 ║     Fat Weight :                                                           ║
 ║    Percent Fat :                                                           ║
 ║                                                                            ║
 ║                     Save    Print     Quit                                 ║
 ║                                                                            ║
 ╚════════════════════════════════════════════════════════════════════════════╝

)"));
    });
    // A letter jumps to its field and the carriage return accepts the number: h for Height, w for
    // Weight, e for Recf and i for Ricf. The values are those of subject S1 in the spreadsheet
    // tests, so the two outputs can be compared.
    script.key('h').type("170\r").key('w').type("70\r").key('e').type("600\r").key('i').type("1000\r");
    script.check([] {
        // The fat weight is 70 - 13.01 = 56.99. The percentage is taken from unrounded values:
        // 56.99 / 70 would print as 81.41, while the form shows 81.42. The directory has no
        // "coeff.see" here, so the line below the results says that the error is unknown.
        EXPECT_TRUE(screen_is(R"(
        Fluid Volume & Lean Body Mass Calculation Utility, ver 1.00d
        Copyright (c) Kavren Technologies, Inc.  All rights reserved.




 ╔═══════════════════════ Volume Estimation ══════════════════════════════════╗
 ║                                                                            ║
 ║   Case :                                                                   ║
 ║ Gender :  MALE                                                             ║
 ║ Height :  170.00      centimeters                                          ║
 ║ Weight :  70.00       Kilogrammes                                          ║
 ║   Recf :  600.00                                                           ║
 ║   Ricf :  1000.00                                                          ║
 ║  _________________________                                                 ║
 ║ Predicted Vecf : 6.28                                                      ║
 ║ Predicted Vtbw : 10.76                                                     ║
 ║  Predicted FFM : 13.01                                                     ║
 ║     Fat Weight : 56.99                                                     ║
 ║    Percent Fat : 81.42 %                                                   ║
 ║ equation error unknown: validate the coefficients                          ║
 ║                     Save    Print     Quit                                 ║
 ║                                                                            ║
 ╚════════════════════════════════════════════════════════════════════════════╝

)"));
    }).key(KEY_CODE_ESC).key('q');
    volume_main(0, nullptr, nullptr, 0);
}

// With "coeff.see" for the coefficients in use each prediction has its ±
// for a new subject, the equation's error (typed resistances carry none).
TEST_F(VolumeScreens, SingleCaseWithTheEquationsError) {
    // The first line names the coefficients that the errors belong to, as male and female pairs in
    // the order of "coeff.dat", and they must match those in use. The other lines give a quantity,
    // a gender and its error. For females there is just the FFM line, which the second half of
    // this test depends on.
    std::ofstream("coeff.see") << "coefficients 40.00,35.00 100.00,90.00 1.00,1.20 1.50,1.40\n"
                                  "Vecf male 1.25 30\nVtbw male 2.5 30\nFFM male 3.1 30\nFFM female 9 30\n";
    script.key('s').key('y').key(' ');
    script.key('h').type("170\r").key('w').type("70\r").key('e').type("600\r").key('i').type("1000\r");
    script.check([] {
        // The errors appear with two decimals whatever the file holds, so 2.5 becomes ±2.50. Fat
        // weight and percent fat have no error line in the file and show none.
        EXPECT_TRUE(screen_is(R"(
        Fluid Volume & Lean Body Mass Calculation Utility, ver 1.00d
        Copyright (c) Kavren Technologies, Inc.  All rights reserved.




 ╔═══════════════════════ Volume Estimation ══════════════════════════════════╗
 ║                                                                            ║
 ║   Case :                                                                   ║
 ║ Gender :  MALE                                                             ║
 ║ Height :  170.00      centimeters                                          ║
 ║ Weight :  70.00       Kilogrammes                                          ║
 ║   Recf :  600.00                                                           ║
 ║   Ricf :  1000.00                                                          ║
 ║  _________________________                                                 ║
 ║ Predicted Vecf : 6.28        ±1.25 L                                       ║
 ║ Predicted Vtbw : 10.76       ±2.50 L                                       ║
 ║  Predicted FFM : 13.01       ±3.10 kg                                      ║
 ║     Fat Weight : 56.99                                                     ║
 ║    Percent Fat : 81.42 %                                                   ║
 ║ (± the equations' error: 1 SD for a new subject)                           ║
 ║                     Save    Print     Quit                                 ║
 ║                                                                            ║
 ╚════════════════════════════════════════════════════════════════════════════╝

)"));
    });
    // Female: no Vecf or Vtbw error is known, so the form says so.
    script.key('g').key(KEY_CODE_DOWN).key(KEY_CODE_ENTER).check([] {
        // Row 15 is the Vecf line, and column 32 is where ±1.25 L stood for the male. Twelve
        // blanks show that the old error was wiped and not just left unwritten.
        EXPECT_EQ(screen_text(15, 32, 12), std::string(12, ' ')) << screen_dump();
        // \361 is the ± sign in the PC character set. An octal escape takes at most three digits,
        // so the 9 after it is already the first digit of the error.
        EXPECT_EQ(screen_text(17, 32, 8), "\3619.00 kg") << screen_dump();
        // One known error is not enough: with Vecf and Vtbw missing, the note about the unknown
        // error replaces the one that explains the ± sign.
        EXPECT_EQ(screen_text(20, 3, 49), "equation error unknown: validate the coefficients") << screen_dump();
    }).key(KEY_CODE_ESC).key('q');
    volume_main(0, nullptr, nullptr, 0);
}

TEST_F(VolumeScreens, CoefficientEditor) {
    script.key('d').check([] {
        // The four rows of "coeff.dat" appear from top to bottom, male on the left and female on
        // the right, with two decimals, so 1.2 in the file reads 1.20.
        EXPECT_TRUE(screen_is(R"(
        Fluid Volume & Lean Body Mass Calculation Utility, ver 1.00d
        Copyright (c) Kavren Technologies, Inc.  All rights reserved.




          ╔══════════════════════ COEFF.DAT ════════════════════════╗
          ║                                                         ║
          ║                                                         ║
          ║ pECF Male : 40.00          pECF Female : 35.00          ║
          ║                                                         ║
          ║ pICF Male : 100.00         pICF Female : 90.00          ║
          ║                                                         ║
          ║ dECF Male : 1.00           dECF Female : 1.20           ║
          ║                                                         ║
          ║ dICF Male : 1.50           dICF Female : 1.40           ║
          ║                                                         ║
          ║                                                         ║
          ║ View       Replace       Save        Quit               ║
          ║                                                         ║
          ╚═════════════════════════════════════════════════════════╝




)"));
    }).key(KEY_CODE_ESC).key('q');
    // Esc leaves the editor for the menu and q ends the menu, which lets this call return.
    volume_main(0, nullptr, nullptr, 0);
}

}  // namespace
