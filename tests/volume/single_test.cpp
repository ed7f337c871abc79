/*
 * Drives the single-case form and its helpers with scripted keys on a headless screen, and checks
 * what reaches the screen, the saved volume file, the printed report and the globals. A form test
 * first queues keys and checks; nothing of them happens until run() installs the script and calls
 * Single_Record_Cal, so a check sees the screen as it is at its place among the keys. ESC or q
 * comes last to leave the form, after which run() expects the script to be used up. Deft_Conf,
 * fFFMcal, the input sheet, the environment and the clock belong to the whole process, so what one
 * test leaves there can reach the next. The CaseForm tests call the quoting, caption and save
 * prompt functions without the form.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/dos_bios.h"
#include "imputil/core/config.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/single.h"
#include "imputil/volume/volume.h"
#include "imputil/volume/caseform.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "tests/support/files.h"
#include "tests/support/screen_text.h"
#include "tests/support/tempdir.h"
#include "tests/support/keyscript.h"

namespace {

constexpr int ENTER = KEY_CODE_ENTER, ESC = KEY_CODE_ESC;

// The single-case form in a fresh directory with the reference
// coefficients (male 40, 100, 1.0, 1.5; female 35, 90, 1.2, 1.4).
class SingleCase : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the form can read it. Each line holds the male and then the female
        // value, in the order pECF, pICF, dECF, dICF.
        std::ofstream("coeff.dat") << "40,35\n100,90\n1.0,1.2\n1.5,1.4\n";
        ASSERT_TRUE(Alloc_Input_Sheet());
        // Saving a case changes Deft_Conf.volume_file and some tests set the delimiter, so the
        // defaults are put back for the next test.
        Deft_Conf = Default_Conf;
    }
    void TearDown() override {
        Free_Input_Sheet();
        // The script is a member and dies with the fixture, so the idle hook is cleared before
        // then.
        headless_on_idle(nullptr);
    }
    // The keys for one number of the form: hot key, digits, Enter.
    static void number(KeyScript& s, char hot, const char* value) { s.key(hot).type(value).key(ENTER); }
    // The four numbers of the reference male: 170 cm, 70 kg, Recf 600, Ricf 1000.
    static void reference_subject(KeyScript& s) {
        number(s, 'h', "170");
        number(s, 'w', "70");
        number(s, 'e', "600");
        number(s, 'i', "1000");
    }
    void run() {
        script.install();
        Single_Record_Cal();
        EXPECT_TRUE(script.done());
    }
    // Built before SetUp runs, which is why the relative name coeff.dat there lands in the fresh
    // directory.
    TempDir dir;
    KeyScript script;
};

TEST_F(SingleCase, PredictsOnlyWhenAllFourNumbersAreThere) {
    script.key('N');
    script.check([] {
        EXPECT_EQ(screen_text(6, 25, 19), " Volume Estimation ");
        EXPECT_EQ(screen_attr(6, 25), ATTR_LMAGENTA);
        EXPECT_EQ(trimmed(8, 5, 6), "Case :");
        EXPECT_EQ(screen_attr(8, 5), ATTR_HIGHLIGHT);  // item 0
        EXPECT_EQ(screen_attr(12, 6), ATTR_LRED);  // the 'e' of Recf
        EXPECT_EQ(trimmed(15, 3, 16), "Predicted Vecf :");
        EXPECT_EQ(trimmed(17, 2, 30), "");  // no FFM rows after N
        EXPECT_EQ(trimmed(14, 4, 30), std::string(25, '_'));
    });
    number(script, 'h', "170");
    number(script, 'w', "70");
    number(script, 'e', "600");
    script.check([] {
        EXPECT_EQ(trimmed(10, 13, 12), "170.00");
        EXPECT_EQ(trimmed(15, 20, 12), "");
        EXPECT_EQ(trimmed(16, 20, 12), "");
    });
    number(script, 'i', "1000");
    script.check([] {
        // By the Vecf equation: (40 * 170 * 170 * sqrt(70) / 1025 / 600) to the power 2/3 is about
        // 15.73 to the power 2/3, or 6.28.
        EXPECT_EQ(trimmed(15, 20, 12), "6.28");
        EXPECT_EQ(trimmed(16, 20, 12), "10.76");
        EXPECT_EQ(screen_attr(15, 20), ATTR_WHITE);
        EXPECT_EQ(trimmed(17, 2, 40), "");
        EXPECT_EQ(trimmed(9, 13, 12), "MALE");
    });
    // The other gender predicts with the female coefficients.
    script.key('g').keys({KEY_CODE_DOWN, ENTER});
    // No number is typed again: the change of gender alone has to redo the prediction. The female
    // 35 in place of 40 gives a smaller volume, so a male 6.28 left standing would fail here.
    script.check([] {
        RECORD f;
        f.gender = 1, f.height = 170, f.weight = 70, f.recf = 600, f.ricf = 1000;
        char want[16];
        snprintf(want, sizeof want, "%.2f", V_ECF_Function(&f, 40, 35));
        EXPECT_EQ(trimmed(9, 13, 12), "FEMALE");
        EXPECT_EQ(trimmed(15, 20, 12), want);
    });
    script.key(ESC);
    save_scrn(0, 0, 24, 79);
    // Taken while the script is only queued, so this is the screen from before the form opens.
    std::string before = screen_dump();
    rest_scrn();
    run();
    EXPECT_EQ(screen_dump(), before);  // the form restores what it covered
    EXPECT_EQ(fFFMcal, 'N');
}

TEST_F(SingleCase, FatFreeMassRowsFollowTheFirstAnswer) {
    script.key('y').key(' ');  // the disclaimer box waits for a key
    reference_subject(script);
    script.check([] {
        EXPECT_EQ(trimmed(17, 4, 15), "Predicted FFM :");
        EXPECT_EQ(trimmed(18, 7, 12), "Fat Weight :");
        EXPECT_EQ(trimmed(19, 6, 13), "Percent Fat :");
        // FFM is (10.76 - 6.28) * 1.5 + 6.28 * 1.0, which is 13.01 with the unrounded volumes. The
        // fat weight is 70 - 13.01 = 56.99, and 56.99 / 70 gives 81.42 %.
        EXPECT_EQ(trimmed(17, 20, 12), "13.01");
        EXPECT_EQ(trimmed(18, 20, 12), "56.99");
        EXPECT_EQ(trimmed(19, 20, 12), "81.42 %");
    });
    script.key('q');
    run();
    EXPECT_EQ(fFFMcal, 'Y');
}

TEST_F(SingleCase, SavesVolumeLinesWithTheConfiguredDelimiter) {
    Deft_Conf.delimiter = 1;  // TAB
    script.key('N');
    script.key('c').type("A B").key(ENTER);
    reference_subject(script);
    // Filled by the check below during run(), not while the script is built. The lambdas hold it
    // by reference, so it has to outlive run().
    std::string before;
    script.check([&] { before = screen_dump(); });
    // Each save says where it went, inside the frame below the commands.
    script.key('s').key(ENTER).check([] {  // accept KAVREN.VOL, a new file
        // The expected text keeps its leading blank: the field starts in column 2 and the message
        // itself in column 3, where the colour is read.
        EXPECT_EQ(trimmed(22, 2, 76), " Case saved in KAVREN.VOL");
        EXPECT_EQ(screen_attr(22, 3), ATTR_LGREEN);
    });
    // The second save under the same name needs one more key, since the file is there by now; the
    // doubled line at the end of the test shows that 1 appends.
    script.key('s').key(ENTER).key('1');   // exists now: append
    // The dump dates from before the first save, so being equal to it also means that the message
    // of the append just made is gone from its row.
    script.key('s').key(ESC).check([&] {   // ESC writes nothing and says nothing
        EXPECT_EQ(screen_dump(), before);
    });
    // The typed name replaces the offered one instead of extending it, and as the file is new no
    // append question follows.
    script.key('s').type("OTHER.VOL").key(ENTER).check([] {
        EXPECT_EQ(trimmed(22, 2, 76), " Case saved in OTHER.VOL");
    });
    script.key(ESC);
    run();
    std::string line =
        "\"A B\"\t0\t170.0\t 70.0\t 600.0\t 1000.0\t 0.00\t  0.00\t  0.0\t 6.28\t 10.76\t 13.0\t 57.0\t 81.4\r\n";
    // Two accepted saves make two lines; the one left by ESC adds none. The line ends in FFM, fat
    // weight and percent fat (13.0, 57.0, 81.4) although the answer N kept these off the form. The
    // three zeros before the predictions stand where a sheet has its criteria.
    EXPECT_EQ(slurp("KAVREN.VOL"), line + line);
    EXPECT_EQ(slurp("OTHER.VOL"), line);
    EXPECT_STREQ(Deft_Conf.volume_file, "OTHER.VOL");
}

TEST_F(SingleCase, ACaseWithoutIdentifierKeepsItsColumns) {
    Deft_Conf.delimiter = 0;  // blank
    script.key('N');
    reference_subject(script);
    script.key('s').key(ENTER).key(ESC);
    run();
    std::string vol = slurp("KAVREN.VOL");
    // With a blank as delimiter, an identifier written as nothing would let the gender 0 be taken
    // for the first column and shift the rest. The pair of quotes holds the place.
    EXPECT_EQ(vol.substr(0, 11), "\"\" 0 170.0 ") << vol;
    RECORD back;
    EXPECT_TRUE(Convert_Data_String(vol.c_str(), &back));
    // Recf and Ricf come after the identifier, so 1000 found here shows that no column has moved.
    EXPECT_DOUBLE_EQ(back.ricf, 1000);
    // The record's identifier is a heap array that the caller has to free.
    delete[] back.id;
}

TEST_F(SingleCase, WithoutCoefficientsTheErrorIsShownAndNothingPredicted) {
    // SetUp has already written the file. Removing it now still brings the error, because the form
    // reads the coefficients itself after it is opened.
    std::filesystem::remove("coeff.dat");
    std::string lpt = dir.path() + "/lpt1.txt";
    // Sends the printer's output to a file, which can be read once the form is closed.
    setenv("KAVREN_LPT1", lpt.c_str(), 1);
    script.key('N');
    script.check([] {
        bool shown = false;
        for (int r = 0; r < 25; r++)
            shown = shown || screen_row(r).find("Error 304: Can't Open File coeff.dat") != std::string::npos;
        EXPECT_TRUE(shown) << screen_dump();
    });
    script.key(' ');
    reference_subject(script);
    script.check([] {
        // The numbers are still accepted and shown; with all four present, it is the missing
        // coefficients that keep the predictions blank.
        EXPECT_EQ(trimmed(13, 13, 12), "1000.00");
        EXPECT_EQ(trimmed(15, 20, 12), "");
        EXPECT_EQ(trimmed(16, 20, 12), "");
    });
    script.key('p');
    script.key('q');
    run();
    unsetenv("KAVREN_LPT1");
    // The report leaves the predictions blank as well.
    std::string text = slurp(lpt.c_str());
    EXPECT_NE(text.find("Predicted Vecf : \n\r"), std::string::npos) << text;
    // The report carries the fat rows even after the answer N, here with nothing after the colon.
    EXPECT_NE(text.find("Percent Fat    : \n\r"), std::string::npos) << text;
}

TEST_F(SingleCase, AFreshFormShowsNoPredictionsOfTheLastSubject) {
    script.key('y').key(' ');
    reference_subject(script);
    script.check([] { EXPECT_EQ(trimmed(15, 20, 12), "6.28"); });
    script.key('q');
    run();
    // The same script goes on for a second form, while the input sheet from SetUp stays allocated
    // between the two. The answer y matters: it brings up rows 17 to 19, so their blank values are
    // tested beside their captions.
    script.key('y').key(' ');
    script.check([] {
        for (int row = 15; row <= 19; row++) EXPECT_EQ(trimmed(row, 20, 12), "") << row;
    });
    script.key('q');
    run();
}

TEST_F(SingleCase, ANumberSetBackToZeroTakesThePredictionsAway) {
    Deft_Conf.delimiter = 0;  // blank
    script.key('N');
    script.key('c').type("Z").key(ENTER);
    reference_subject(script);
    script.check([] { EXPECT_EQ(trimmed(15, 20, 12), "6.28"); });
    // Zero counts as a number not given, though the field shows it as 0.00.
    number(script, 'i', "0");
    script.check([] {
        EXPECT_EQ(trimmed(13, 13, 12), "0.00");
        EXPECT_EQ(trimmed(15, 20, 12), "");
        EXPECT_EQ(trimmed(16, 20, 12), "");
    });
    script.key('s').key(ENTER).key(ESC);
    run();
    // The saved predictions are zeros too, not the 6.28 shown earlier. Padding stays fixed: the
    // Ricf column is seven wide, so 0.0 gets four blanks and the delimiter a fifth. Z has nothing
    // to quote and stands bare.
    EXPECT_EQ(slurp("KAVREN.VOL"),
              "Z 0 170.0  70.0  600.0     0.0  0.00   0.00   0.0  0.00   0.00   0.0   0.0   0.0\r\n");
}

TEST_F(SingleCase, AWideNumberStaysInsideItsField) {
    script.key('N');
    // With two decimals 1e30 would take 34 characters, but the field has 12, from column 13 up to
    // the unit in column 25. The exponent form takes 10.
    number(script, 'h', "1e30");
    script.check([] {
        EXPECT_EQ(trimmed(10, 13, 12), "1.0000e+30");
        EXPECT_EQ(screen_text(10, 25, 11), "centimeters");
    });
    number(script, 'h', "170");
    // Reading 40 columns takes in the unit as well: 170.00 and six blanks fill the 12, so nothing
    // of the longer number is left behind.
    script.check([] { EXPECT_EQ(trimmed(10, 13, 40), "170.00      centimeters"); });
    script.key('q');
    run();
}

TEST_F(SingleCase, ANumberBeyondAFloatIsRefusedInTheDialog) {
    script.key('N');
    // 1e39 fits a double but exceeds the largest float, about 3.4e38; 1e999 below overflows a
    // double as well. After a refusal the dialog stays open, so the next number is typed without
    // the hot key.
    script.key('h').type("1e39").key(ENTER);
    script.check([] { EXPECT_EQ(headless_beeps(), 1); });
    script.type("1e999").key(ENTER);
    script.check([] { EXPECT_EQ(headless_beeps(), 2); });
    script.type("170").key(ENTER);
    script.key('q');
    run();
    // The form works on the first record of the input sheet, which lives until TearDown.
    EXPECT_EQ(input_sheet[0].height, 170.0);
}

// The report's lines, and after them each prediction's ± for a new subject
// where "coeff.see" gives the equations' error of these coefficients, or
// that it is unknown (for a quantity without it, or another set's file).
TEST_F(SingleCase, PrintsTheReport) {
    const std::string named = "coefficients 40.00,35.00 100.00,90.00 1.00,1.20 1.50,1.40\n";
    struct {
        std::string see;
        std::vector<std::string> after;  // the lines after "Percent Fat"
    } cases[] = {
        {"", {"equation error unknown: validate the coefficients"}},
        {named + "Vecf male 1.25 30\nVtbw male 2.5 30\nFFM male 3.1 30\n",
         {"Error for a new subject (1 SD): Vecf 1.25 L, Vtbw 2.50 L, FFM 3.10 kg"}},
        {named + "Vtbw male 2.5 30\n",
         {"Error for a new subject (1 SD): Vtbw 2.50 L", "equation error unknown: validate the coefficients"}},
        {"coefficients 40.00,35.00 100.00,90.00 1.00,1.20 1.50,1.41\nVecf male 1.25 30\n",
         {"equation error unknown: validate the coefficients"}},
    };
    // Each case runs the whole form again under its own coeff.see. The last one names 1.41 where
    // the form uses 1.40, so its Vecf error must not be taken over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.see);
        std::ofstream("coeff.see") << c.see;
        std::string lpt = dir.path() + "/lpt1.txt";
        // The old report goes first, so that the text compared from its start belongs to this
        // case.
        remove(lpt.c_str());
        setenv("KAVREN_LPT1", lpt.c_str(), 1);
        // 9 * 3600 + 5 * 60 + 4 is 32704 seconds; the extra half keeps the time inside that second
        // when the tick count is cut to an integer.
        clock_use_virtual(uint32_t(32704.5 * TICKS_PER_DAY / 86400));  // 9:05:04
        script.key('N');
        script.key('c').type("0001").key(ENTER);
        reference_subject(script);
        script.key('p').key(ESC);
        run();
        clock_use_real();
        unsetenv("KAVREN_LPT1");
        std::string text = slurp(lpt.c_str());
        // The heading and its line ends take 38 characters, so the cut at 40 also checks that the
        // case follows directly.
        EXPECT_EQ(text.substr(0, 40), std::string("   Printed Thu Jan 15 09:05:04 2026\n\n\r"
                                                  "Case").substr(0, 40));
        for (const char* want : {"Case ID : 0001\n\r", "Gender  : MALE\n\r", "Height  : 170.00 cm\n\r",
                                 "Weight  :  70.00 Kg\n\r", "Recf    : 600.00\n\r",
                                 "----------------------------\n\r", "Predicted Vecf :   6.28\n\r",
                                 "Predicted FFM  :  13.01\n\r"})
            EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
        std::string tail = "Percent Fat    :  81.42 %\n\r";
        for (const std::string& line : c.after) tail += line + "\n\r";
        // Searched as one string, so the error lines have to come straight after Percent Fat and
        // in this order.
        EXPECT_NE(text.find(tail), std::string::npos) << text;
        // The printed text ends with a NUL byte, which is part of the file.
        EXPECT_EQ(text.back(), '\0');
    }
}

TEST(CaseForm, InsertQuoteQuotesWhatTheSheetReaderWouldSplit) {
    // Large enough for the longest text[16] can hold: 15 quotes doubled, two around them and the
    // NUL make 33.
    char buf[40];
    struct {
        const char* text;
        const char* want;
        bool quoted;
    } cases[] = {{"A B", "\"A B\"", true},     {"0001", "0001", false}, {"", "", false},
                 {"a\tb", "\"a\tb\"", true},   {"Smith,J", "\"Smith,J\"", true},
                 {"O\"Brien", "\"O\"\"Brien\"", true}, {"\"Q, R\"", "\"\"\"Q, R\"\"\"", true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        char text[16];
        strcpy(text, c.text);
        char* r = insertquote(text, buf);
        EXPECT_STREQ(r, c.want);
        // Text that needs no quotes comes back as the caller's own pointer and the buffer is not
        // the result; quoted text comes back in buf. Callers must use the returned pointer.
        EXPECT_EQ(r == buf, c.quoted);
        // Empty text is returned as it is, so the quotes of a saved case without identifier are
        // not made here.
        if (!*c.text) continue;
        // The line reads back as one subject under the identifier written.
        std::string line = std::string(r) + ",0,170.0,70.0,600.0,1000.0";
        RECORD back;
        ASSERT_TRUE(Convert_Data_String(line.c_str(), &back));
        // The reader keeps the quotes and the doubled ones inside them, so the identifier equals
        // the written form and not the original text.
        EXPECT_STREQ(back.id, c.want);
        EXPECT_DOUBLE_EQ(back.ricf, 1000);
        delete[] back.id;
    }
}

TEST(CaseForm, CaptionsFollowTheFatFreeMassAnswer) {
    headless_reset();
    // Marks the first fat-free mass row: after N, AddDescText must neither write nor clear there.
    putstr(17, 0, "keep me", ATTR_NORMAL);
    fFFMcal = 'N';
    AddDescText();
    EXPECT_EQ(screen_text(10, 25, 11), "centimeters");
    EXPECT_EQ(screen_text(11, 25, 11), "Kilogrammes");
    EXPECT_EQ(screen_attr(15, 3), ATTR_LCYAN);
    EXPECT_EQ(screen_text(17, 0, 7), "keep me");
    fFFMcal = 'Y';
    AddDescText();
    EXPECT_EQ(screen_text(17, 4, 15), "Predicted FFM :");
    EXPECT_EQ(screen_text(19, 6, 13), "Percent Fat :");
}

TEST(CaseForm, SaveModelPromptEscLeavesTheScreen) {
    TempDir dir;
    headless_reset();
    Deft_Conf = Default_Conf;
    // Fills every row, so a part of the prompt left on the screen, or blanked instead of restored,
    // shows up in the dump.
    for (int r = 0; r < 25; r++) putstr(r, 0, "background text", ATTR_LGREEN);
    std::string before = screen_dump();
    KeyScript s;
    s.check([] {
        EXPECT_EQ(screen_text(5, 21, 37), "The present output data file is named");
        EXPECT_EQ(screen_text(8, 34, 10), "KAVREN.VOL");
    });
    s.key(ESC);
    s.install();
    char mode[2] = "";
    EXPECT_EQ(SaveModelPrompt(mode), -1);
    EXPECT_EQ(screen_dump(), before);
    // The script is local to this test, so the hook must not outlast it.
    headless_on_idle(nullptr);
}

TEST(CaseForm, SaveModelPromptRefusesBadNamesWithTheBell) {
    TempDir dir;
    headless_reset();
    Deft_Conf = Default_Conf;
    KeyScript s;
    s.type("NAME.A.B").key(ENTER);  // refused: a dot in the extension
    // The refused name leaves the prompt open, and the next name is typed into it afresh.
    s.check([] { EXPECT_EQ(headless_beeps(), 1); });
    s.type("good.vol").key(ENTER);
    s.install();
    char mode[2] = "";
    EXPECT_EQ(SaveModelPrompt(mode), 1);
    // A new file is opened for writing without the append question. The name is stored in
    // capitals, good.vol as GOOD.VOL.
    EXPECT_STREQ(mode, "w");
    EXPECT_STREQ(Deft_Conf.volume_file, "GOOD.VOL");
    EXPECT_TRUE(s.done());
    headless_on_idle(nullptr);
}

}  // namespace
