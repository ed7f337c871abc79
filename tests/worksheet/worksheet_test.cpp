// The complete computation: the case list, the work files it writes, the
// case spreadsheet and analyses that fail part way.
#include "console/dos_bios.h"
#include "driver/exchange.h"
#include "imputil/collect/collect.h"
#include "imputil/core/config.h"
#include "imputil/core/globals.h"
#include "imputil/model/model.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/caseform.h"
#include "imputil/worksheet/doall.h"
#include "imputil/worksheet/follow_row.h"
#include "imputil/worksheet/store.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "sim/tissue.h"
#include "tests/support/files.h"
#include "tests/support/keyscript.h"
#include "tests/support/screen_picture.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sys/stat.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Binary, so that CR LF stays visible to the comparisons. A file that doesn't exist gives an empty
// string too, so comparing with "" doesn't tell an emptied file from a missing one.
std::string text_of(const char* name) {
    std::ifstream f(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool row_has(int row, const std::string& text) { return screen_row_utf8(row).find(text) != std::string::npos; }

// The id is a heap copy made with new[]; the tests hand the record to Clear_Record() when they are
// done with it. weight and ffm are the two figures that vary, as the saved fat weight and
// percentage come from them.
RECORD subject(const char* id, double weight, double ffm) {
    RECORD r;
    r.id = new char[strlen(id) + 1];
    strcpy(r.id, id);
    r.gender = 1;
    r.height = 160.5;
    r.weight = weight;
    r.recf = 600;
    r.ricf = 1400;
    r.vecf = 15.25;
    r.vtbw = 35.5;
    r.ffm = ffm;
    r.status = 1;
    return r;
}

bool sweep_answers = true;
// The body the sweeps measure.
TISSUE sweep_tissue;
// Scatter of the magnitudes, a fraction of |Z| (alternately up and down).
double sweep_scatter = 0;

// 7300drv in front of a tissue of Recf 600 and Ricf 1400, without noise.
int tissue_driver(const char*) {
    std::vector<int16_t> freqs(MAX_FREQS);
    int n = read_freq_list(EXCHANGE_FILE, freqs.data(), MAX_FREQS);
    FILE* f = create_exchange(EXCHANGE_FILE);
    TISSUE t = sweep_tissue;
    for (int i = 0; sweep_answers && i < n; i++) {
        double r, xc;
        tissue_model(t, freqs[size_t(i)], &r, &xc);
        double k = 1 + (i % 2 ? sweep_scatter : -sweep_scatter) * (1 + i % 3);
        RECORD1 rec{freqs[size_t(i)], 0, 0, 0, float(r * k), float(-xc * k), float(std::hypot(r, xc) * k),
                    float(std::atan2(xc, r) * 180 / M_PI)};
        write_record(f, rec);
    }
    close_exchange(&f);
    return 0;
}

class Worksheet : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        clock_use_virtual(100);
        Deft_Conf = Default_Conf;
        measure_mode = 0;
        Remove_Model_Data();
        file_header_data = new MODEL_RECORD[NUM_DATA_SETS];
        driver_program = tissue_driver;
        sweep_answers = true;
        sweep_scatter = 0;
        sweep_tissue = TISSUE{};
        // The worksheet as the program starts it: a subject left by an
        // earlier test would carry its height and weight into this one, as
        // the next use of the worksheet is meant to keep them.
        Clear_Record(&inpsheet);
        show_flag = 0;
        script.install();
    }
    void TearDown() override {
        EXPECT_TRUE(script.done());
        delete[] file_header_data;
        file_header_data = nullptr;
        Remove_Model_Data();
        delete[] inpsheet.id;
        inpsheet.id = nullptr;
        headless_reset();
        clock_use_real();
    }
    TempDir dir;
    KeyScript script;
};

// The id is the key and its case counts: the third record takes the first one's place and brings
// its weight of 62, while "subj 1" stays a case of its own.
TEST_F(Worksheet, ACaseAnalysedAgainIsUpdatedInItsPlace) {
    RECORD a = subject("SUBJ 1", 60, 50), b = subject("subj 1", 61, 51), c = subject("SUBJ 1", 62, 52);
    Insert_A_Case(&a);
    Insert_A_Case(&b);
    Insert_A_Case(&c);
    ASSERT_EQ(Clist.size(), 2u);
    EXPECT_EQ(Clist.front().case_id, "SUBJ 1");
    EXPECT_FLOAT_EQ(Clist.front().weight, 62);
    EXPECT_EQ(Clist.back().case_id, "subj 1");
    for (RECORD* r : {&a, &b, &c}) Clear_Record(r);
}

TEST_F(Worksheet, TheInputSheetLine) {
    // With delimiter 1 the columns are parted by tabs; the id stands in quotes and the line ends
    // in CR LF.
    Deft_Conf.delimiter = 1;
    RECORD r = subject("CASE 12", 55, 48.25);
    ASSERT_EQ(Store_Single_Record("7300.TMP", &r), 1);
    EXPECT_EQ(text_of("7300.TMP"),
              "\"CASE 12\"\t1\t160.50\t 55.00\t  600.00\t 1400.00\t   15.25\t   35.50\t   48.25\r\n");
    Clear_Record(&r);
}

TEST_F(Worksheet, SavingAllCasesWritesOneLineEachAndEmptiesTheList) {
    RECORD a = subject("0001", 70, 56), b = subject("A,B", 0, 0);
    Insert_A_Case(&a);
    Insert_A_Case(&b);
    // The first case tagged and saved with T, then A on the save screen,
    // Enter for KAVREN.VOL, 2 to overwrite it, then ESC.
    script.check([] { EXPECT_TRUE(row_has(3, "Case Number   Gender   Height   Weight   Fit Status   Recf   Ricf")); })
        .key(' ')
        .key('t')
        .key('\r')
        .check([] {  // between the cases and the keys: what went where
            // All 80 columns are compared, 29 of text and 51 blanks, so remains of a longer
            // message would show.
            EXPECT_EQ(screen_row_utf8(22), "   1 case saved in KAVREN.VOL" + std::string(51, ' '));
            EXPECT_EQ(screen_attr(22, 3), ATTR_LGREEN);
        })
        .key(KEY_CODE_DOWN)
        .check([] { EXPECT_EQ(screen_row_utf8(22), std::string(80, ' ')); })
        .key('a')
        .key('\r')
        .key('2')  // overwrite
        .check([] { EXPECT_EQ(screen_row_utf8(22).substr(0, 30), "   2 cases saved in KAVREN.VOL"); })
        .key(27);
    Save_Model_Data();
    // The file holds the first case once though it was saved twice, since 2 replaced the file. Its
    // last two columns are the fat weight 70 - 56 = 14.0 and 14 / 70 = 20.0 percent. The second
    // case weighs 0 and gets 0.0 in both, not the result of a division by zero.
    EXPECT_EQ(text_of("KAVREN.VOL"),
              "0001\t  1\t160.5\t 70.0\t 600.0\t 1400.0\t15.25\t 35.50\t 56.0\t 0.00\t  0.00\t  0.0\t 14.0\t 20.0\r\n"
              "\"A,B\"\t  1\t160.5\t  0.0\t 600.0\t 1400.0\t15.25\t 35.50\t  0.0\t 0.00\t  0.00\t  0.0\t  0.0\t  0.0\r\n");
    EXPECT_TRUE(Clist.empty());
    int beeps = headless_beeps();
    Save_Model_Data();
    EXPECT_EQ(headless_beeps(), beeps + 1);
    Clear_Record(&a);
    Clear_Record(&b);
}

TEST_F(Worksheet, ASaveThatFailedKeepsTheCaseList) {
    RECORD a = subject("0001", 70, 56);
    Insert_A_Case(&a);
    // A read-only KAVREN.VOL: A, Enter, 1 to append, the error, then ESC.
    std::ofstream("KAVREN.VOL") << "kept\r\n";
    chmod("KAVREN.VOL", 0444);
    script.key('a').key('\r').key('1')
        .check([] {
            EXPECT_NE(screen_dump().find("Can't open the output file KAVREN.VOL: Permission denied"),
                      std::string::npos)
                << screen_dump();
        })
        .key(' ')
        .key(27);
    Save_Model_Data();
    EXPECT_EQ(text_of("KAVREN.VOL"), "kept\r\n");
    // ESC ended the successful save too, and the list was empty after it. Here nothing was saved,
    // so the case has to remain.
    EXPECT_EQ(Clist.size(), 1u);
    // ESC at the name prompt, then ESC: nothing saved, nothing given up.
    script.key('a').key(27).key(27);
    Save_Model_Data();
    EXPECT_EQ(Clist.size(), 1u);
    Remove_Model_Data();
    Clear_Record(&a);
}

// Through the worksheet: N to the FFM question, A and the first table, then
// the check, then ESC.
void analyse_once(KeyScript& script, std::function<void()> check) {
    script.key('n').key(alt_key_code('h')).type("175\r").key('w').type("72\r").key('a').key('r').check(std::move(check)).key(27);
}

TEST_F(Worksheet, AnAnalysisStoresTheCaseWithItsFit) {
    std::ofstream("coeff.dat") << "170,150\n1500,1400\n1.36,1.38\n1.36,1.38\n";
    analyse_once(script, [] {
        EXPECT_EQ(Clist.size(), 1u);
        EXPECT_EQ(screen_text(13, 20, 4), "599.") << screen_dump();
        EXPECT_EQ(screen_text(15, 20, 3), "17.") << screen_dump();
        // The verdict in the box's free corner, the volumes' uncertainty beside them.
        EXPECT_EQ(screen_text(15, 45, 14), "Quality : GOOD") << screen_dump();
        EXPECT_EQ(screen_text(15, 32, 1), "\361") << screen_dump();
        EXPECT_EQ(screen_text(16, 32, 1), "\361") << screen_dump();
        EXPECT_TRUE(row_has(20, "(\u00b1?: equation error unknown)")) << screen_dump();
        EXPECT_EQ(text_of("7300.DAT"), "");
        EXPECT_EQ(text_of("7300.TMP"), "");
    });
    DoAll();
    EXPECT_TRUE(Clist.empty());  // ESC empties it
    EXPECT_STREQ(Deft_Conf.data_file, "KAVREN.DAT");
}

// The work file is written with the delimiter of the setup: with a TAB or a
// comma the analysis reads it as with blanks.
TEST_F(Worksheet, EveryDelimiterOfTheSetupIsAnalysed) {
    std::ofstream("coeff.dat") << "170,150\n1500,1400\n1.36,1.38\n1.36,1.38\n";
    for (int16_t delimiter : {1, 2}) {
        Deft_Conf.delimiter = delimiter;
        analyse_once(script, [delimiter] {
            EXPECT_EQ(Clist.size(), 1u) << delimiter;
            EXPECT_EQ(screen_text(13, 20, 4), "599.") << screen_dump();
            EXPECT_FALSE(row_has(11, "INVALID FILE - NO DATA")) << screen_dump();
        });
        DoAll();
    }
}

// A sweep whose readings scatter far beyond noise is a REPEAT, and the
// worksheet offers to sweep again at once; the new sweep replaces it.
TEST_F(Worksheet, ARepeatOffersANewSweepAtOnce) {
    std::ofstream("coeff.dat") << "170,150\n1500,1400\n1.36,1.38\n1.36,1.38\n";
    sweep_scatter = 0.02;
    script.key('n').key(alt_key_code('h')).type("175\r").key('w').type("72\r").key('a').key('r');
    script.check([] {
        EXPECT_NE(screen_dump().find("REPEAT: measure again now ?(y/n)"), std::string::npos) << screen_dump();
        sweep_scatter = 0;
    });
    script.key('y').key('r').check([] {
        EXPECT_EQ(screen_text(15, 45, 14), "Quality : GOOD") << screen_dump();
        EXPECT_EQ(Clist.size(), 1u);
    });
    script.key(27);
    DoAll();
}

// The analysis's work files have fixed names: links planted in their place
// are told and removed, never written through, and the analysis goes on.
TEST_F(Worksheet, WorkFilesPlantedAsLinksAreNotWrittenThrough) {
    std::ofstream("coeff.dat") << "170,150\n1500,1400\n1.36,1.38\n1.36,1.38\n";
    const char* names[] = {"7300.DAT", "7300.TMP", "7300.mod", "7300.mdl"};
    for (const char* name : names) {
        spit(std::string("victim.") + name, "precious");
        std::filesystem::create_symlink(std::string("victim.") + name, name);
    }
    script.key('n').key(alt_key_code('h')).type("175\r").key('w').type("72\r").key('a');
    // The data file's pair is told before the sweep, the fit's pair after it.
    for (const char* name : names) {
        std::string told = std::string("Work file ") + name + " was a link: removed and made anew.";
        script.check([told] { EXPECT_NE(screen_dump().find(told), std::string::npos) << screen_dump(); }).key(' ');
        if (name == names[1]) script.key('r');
    }
    script.check([] { EXPECT_EQ(Clist.size(), 1u) << screen_dump(); }).key(27);
    DoAll();
    for (const char* name : names) {
        EXPECT_EQ(slurp(std::string("victim.") + name), "precious") << name;
        EXPECT_FALSE(std::filesystem::is_symlink(name)) << name;
    }
}

// A work file is opened when it is written, not only looked at before: a
// link planted in the place of "7300.DAT" while the driver runs, and one in
// the place of "7300.OUT" after the worksheet opened, are told and removed
// when the file is written, and nothing goes through them.
int planting_driver(const char* command) {
    std::filesystem::remove("7300.DAT");
    std::filesystem::create_symlink("victim.DAT", "7300.DAT");
    return tissue_driver(command);
}

TEST_F(Worksheet, LinksPlantedAfterTheChecksAreNotWrittenThrough) {
    std::ofstream("coeff.dat") << "170,150\n1500,1400\n1.36,1.38\n1.36,1.38\n";
    spit("victim.DAT", "precious");
    spit("victim.OUT", "precious");
    driver_program = planting_driver;
    script.key('n').key(alt_key_code('h')).type("175\r").key('w').type("72\r");
    script.check([] { std::filesystem::create_symlink("victim.OUT", "7300.OUT"); }).key('a').key('r');
    for (const char* name : {"7300.DAT", "7300.OUT"}) {
        std::string told = std::string("Work file ") + name + " was a link: removed and made anew.";
        script.check([told] { EXPECT_NE(screen_dump().find(told), std::string::npos) << screen_dump(); }).key(' ');
    }
    script.check([] { EXPECT_EQ(Clist.size(), 1u) << screen_dump(); }).key(27);
    DoAll();
    for (const char* name : {"victim.DAT", "victim.OUT"}) EXPECT_EQ(slurp(name), "precious") << name;
    EXPECT_FALSE(std::filesystem::is_symlink("7300.DAT"));
    EXPECT_FALSE(std::filesystem::is_symlink("7300.OUT"));
    EXPECT_NE(slurp("7300.OUT").find(" 0001\t  0\t175.0"), std::string::npos) << slurp("7300.OUT");
}

// The fit's work files are a pair: when one of them was a link and is made
// anew, the other does not keep fits the new one lacks, which would read as
// the remains of an interrupted save.
TEST_F(Worksheet, OneFitWorkFileMadeAnewEmptiesItsPairToo) {
    std::ofstream("coeff.dat") << "170,150\n1500,1400\n1.36,1.38\n1.36,1.38\n";
    script.key('n').key(alt_key_code('h')).type("175\r").key('w').type("72\r").key('a').key('r');
    script.check([] {
        ASSERT_EQ(Clist.size(), 1u) << screen_dump();
        spit("victim", "precious");
        std::filesystem::remove("7300.mod");
        std::filesystem::create_symlink("victim", "7300.mod");
    });
    script.key('a').key('r');
    script.check([] {
        EXPECT_NE(screen_dump().find("Work file 7300.mod was a link: removed and made anew."), std::string::npos)
            << screen_dump();
    }).key(' ');
    script.check([] {
        EXPECT_EQ(screen_dump().find("interrupted save"), std::string::npos) << screen_dump();
        EXPECT_EQ(screen_text(15, 45, 14), "Quality : GOOD") << screen_dump();
    }).key(27);
    DoAll();
    EXPECT_EQ(slurp("victim"), "precious");
}

TEST_F(Worksheet, ResultsShowZeroOnEntryAndStayWhenTheSweepMenuIsLeftUnused) {
    std::ofstream("coeff.dat") << "170,150\n1500,1400\n1.36,1.38\n1.36,1.38\n";
    script.key('n').check([] {
        for (int row = 13; row <= 16; row++) EXPECT_EQ(screen_text(row, 20, 6), "0.00  ") << screen_dump();
    });
    script.key(alt_key_code('h')).type("175\r").key('w').type("72\r").key('o').key('a').key('r');
    std::string analysed;
    script.check([&] {
        EXPECT_EQ(screen_text(15, 20, 3), "17.");
        analysed = screen_dump();
    });
    // Start Analyzing again, and Quit (or ESC) in the Log Spectrum menu.
    script.key('a').key('q').check([&] { EXPECT_EQ(screen_dump(), analysed); });
    script.key('a').key(27).check([&] { EXPECT_EQ(screen_dump(), analysed); });
    script.key(27);
    DoAll();
    show_flag = 0;
}

TEST_F(Worksheet, AFailedStepLeavesNoNumbersOfTheLastSubject) {
    struct {
        bool answers, coefficients;
        const char* height;  // of the next subject
        const char* first;   // the estimation's own box, if any
        const char* message;
    } cases[] = {
        {false, true, "175", nullptr, "7300drv left no readings: nothing was measured."},
        {true, false, "175", nullptr, "coeff.dat is missing or not valid: no volumes computed."},
        {true, true, "0", "Error 309: Invalid domain in V_ECF_Function", "No volumes could be computed for this subject."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Deft_Conf = Default_Conf;
        sweep_answers = true;
        show_flag = 1;  // the fit panel shown, so that a fit left behind shows
        std::ofstream("coeff.dat") << "170,150\n1500,1400\n1.36,1.38\n1.36,1.38\n";
        // One subject analysed, then the next one whose analysis fails.
        script.key('n').key(alt_key_code('h')).type("175\r").key('w').type("72\r").key('a').key('r');
        script.check([&] {
            EXPECT_EQ(screen_text(15, 20, 3), "17.");
            EXPECT_EQ(screen_text(9, 45, 11), "Recf= 600.0") << screen_dump();
            sweep_answers = c.answers;
            if (!c.coefficients) remove("coeff.dat");
        });
        script.key('c').type("NEXT\r").key('h').type(c.height).key('\r').key('a').key('r');
        if (c.first) script.check([&] { EXPECT_TRUE(row_has(11, c.first)) << screen_dump(); }).key(' ');
        script.check([&] { EXPECT_TRUE(row_has(11, c.message)) << screen_dump(); }).key(' ');
        script.check([] {
            EXPECT_EQ(Clist.size(), 1u);
            EXPECT_EQ(Clist.front().case_id, "0001");
            for (int row = 13; row <= 16; row++) EXPECT_EQ(screen_text(row, 20, 6), "      ") << screen_dump();
            // The fit panel holds no fit of the last subject.
            for (int row = 9; row <= 13; row++) EXPECT_EQ(screen_text(row, 45, 33), std::string(33, ' ')) << screen_dump();
            EXPECT_EQ(screen_text(14, 45, 33), "Fit Status : Not Available       ") << screen_dump();
        }).key(27);
        DoAll();
        delete[] inpsheet.id;
        inpsheet.id = nullptr;
    }
    show_flag = 0;
}

TEST_F(Worksheet, TheWorksheetAsItOpensAndAfterAnAnalysis) {
    std::ofstream("coeff.dat") << "170,150\n1500,1400\n1.36,1.38\n1.36,1.38\n";
    script.check([] {
        EXPECT_TRUE(screen_is(R"(










                      ┌────────────────────────────────┐
                      │ Compute FFM and %fat ?(y/n)    │
                      └────────────────────────────────┘












)"));
    }).key('y').check([] {
        EXPECT_TRUE(screen_is(R"(










       ┌────────────────────────────────────────────────────────────────┐
       │ Computation of FFM and %fat assumes a fixed percentage water   │
       │ in the FFM. A disturbed water status can significantly reduce  │
       │ the accuracies of these predictions.                           │
       │                 Press any key to continue...                   │
       └────────────────────────────────────────────────────────────────┘









)"));
    }).key(' ').check([] {
        EXPECT_TRUE(screen_is(R"(






 ╔═══════════════════ Complete Computation (Single case) ═════════════════════╗
 ║                                                                            ║
 ║   Case    0001                                                             ║
 ║ Gender    MALE                                                             ║
 ║ Height    0.00        centimeters                                          ║
 ║ Weight    0.00        Kilogrammes                                          ║
 ║  _________________________                                                 ║
 ║           Recf : 0.00                                                      ║
 ║           Ricf : 0.00                                                      ║
 ║ Predicted Vecf : 0.00                                                      ║
 ║ Predicted Vtbw : 0.00                                                      ║
 ║  Predicted FFM : 0.00                                                      ║
 ║     Fat Weight : 0.00                                                      ║
 ║    Percent Fat : 0.00 %                                                    ║
 ║                                                                            ║
 ║ Start Analyzing    Save    Quit     Show(modeling data)                    ║
 ║                                                                            ║
 ╚════════════════════════════════════════════════════════════════════════════╝

)"));
    });
    script.key(alt_key_code('h')).type("175\r").key('w').type("72\r").key('a').key('r').check([] {
        EXPECT_TRUE(screen_is(R"(






 ╔═══════════════════ Complete Computation (Single case) ═════════════════════╗
 ║                                                                            ║
 ║   Case    0001                                                             ║
 ║ Gender    MALE                                                             ║
 ║ Height    175.00      centimeters                                          ║
 ║ Weight    72.00       Kilogrammes                                          ║
 ║  _________________________                                                 ║
 ║           Recf : 599.96                                                    ║
 ║           Ricf : 1401.23     meas. total                                   ║
 ║ Predicted Vecf : 17.28       ±0.00 ±?     Quality : GOOD                   ║
 ║ Predicted Vtbw : 42.02       ±0.03 ±?                                      ║
 ║  Predicted FFM : 57.14       ±0.04 ±?                                      ║
 ║     Fat Weight : 14.86                                                     ║
 ║    Percent Fat : 20.64 %                                                   ║
 ║ PhA50 6.23°  R0/R∞ 1.43  Vecf/Vtbw 0.411  (±?: equation error unknown)     ║
 ║ Start Analyzing    Save    Quit     Show(modeling data)                    ║
 ║                                                                            ║
 ╚════════════════════════════════════════════════════════════════════════════╝

)"));
    }).key('o').check([] {
        // Show opens the fit's Cole plot over the worksheet; ESC gives the
        // worksheet back with the fit panel.
        EXPECT_TRUE(row_has(0, "Cole plot : 0001")) << screen_dump();
        EXPECT_TRUE(row_has(23, "Recf= 600.0\u03a9  Ricf=1401.2\u03a9  alpha=0.700")) << screen_dump();
        EXPECT_TRUE(row_has(23, "Quality : GOOD")) << screen_dump();
    }).key(27).check([] {
        EXPECT_TRUE(screen_is(R"(






 ╔═══════════════════ Complete Computation (Single case) ═════════════════════╗
 ║                                                                            ║
 ║   Case    0001                                                             ║
 ║ Gender    MALE                            Recf= 600.0Ω   Ricf=1401.2Ω      ║
 ║ Height    175.00      centimeters         Cm=  1.99nF    Td=  0.1ns        ║
 ║ Weight    72.00       Kilogrammes         alpha=0.700    Rinf= 420.1Ω      ║
 ║  _________________________                R0= 600.0Ω     Fc=  54.4KHz      ║
 ║           Recf : 599.96                   DA=  23.1°     Fit(r)= 0.9999    ║
 ║           Ricf : 1401.23     meas. total  Fit Status : Excellent Fit       ║
 ║ Predicted Vecf : 17.28       ±0.00 ±?     Quality : GOOD                   ║
 ║ Predicted Vtbw : 42.02       ±0.03 ±?                                      ║
 ║  Predicted FFM : 57.14       ±0.04 ±?                                      ║
 ║     Fat Weight : 14.86                                                     ║
 ║    Percent Fat : 20.64 %                                                   ║
 ║ PhA50 6.23°  R0/R∞ 1.43  Vecf/Vtbw 0.411  (±?: equation error unknown)     ║
 ║ Start Analyzing    Save    Quit     Show(modeling data)                    ║
 ║                                                                            ║
 ╚════════════════════════════════════════════════════════════════════════════╝

)"));
        // One letter stands for each cell, and the list after the picture gives its attribute. r
        // marks the hot letters, and h the Show item, inverted as the last one used.
        EXPECT_TRUE(screen_attrs_are(R"(
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
................................................................................
.ffffffffffffffffffffmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmffffffffffffffffffffff.
.f............................................................................f.
.f...rccc....ffff.............................................................f.
.f.rccccc....ffff............................ffffffffffff...ffffffffffff......f.
.f.rccccc....fffffffffff.....................fffffffffff....ffffffffff........f.
.f.rccccc....ffffffffff......................fffffffffff....ffffffffffff......f.
.f..ccccccccccccccccccccccccc................ffffffffff.....ffffffffffff......f.
.f...........cccccc.fffffffffff..............ffffffffff.....ffffffffffffff....f.
.f...........cccccc.ffffffffffffccccc.ccccc..ffffffffffff.ggggggggggggg.......f.
.f.cccccccccccccccc.ffffffffff..fffff.ff.....ccccccccc.gggg...................f.
.f.cccccccccccccccc.ffffffffff..fffff.ff......................................f.
.f..ccccccccccccccc.ffffffffff..fffff.ff......................................f.
.f.....cccccccccccc.ffffffffff................................................f.
.f....ccccccccccccc.ffffffffffff..............................................f.
.f.ccccc.fffff..ccccc.ffff..ccccccccc.fffff...................................f.
.f.ccccccrcccccccc....rccc....rccc.....hhhh...................................f.
.f............................................................................f.
.ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff.
................................................................................)", {{'.', 7}, {'f', 15}, {'m', 13}, {'c', 11}, {'r', 12}, {'g', 10}, {'h', 0x70}}));
    }).key(27);
    DoAll();
}

// With the equations' own error of the coefficients in use ("coeff.see"
// naming them) each prediction has its total ± for a new subject beside the
// measurement's; a file without the subject's gender and quantity, or of
// other coefficients, leaves the total unknown, said as "±?".
TEST_F(Worksheet, TheTotalUncertaintyComesFromTheValidationOfTheCoefficientsInUse) {
    const char* const named = "coefficients 170.00,150.00 1500.00,1400.00 1.36,1.38 1.36,1.38\r\n";
    std::ofstream("coeff.dat") << "170,150\n1500,1400\n1.36,1.38\n1.36,1.38\n";
    // The measurement's ± are 0.00, 0.03 and 0.04 (see above): Vtbw and FFM
    // show the quadrature, Vecf the equation's error alone.
    std::ofstream("coeff.see", std::ios::binary)
        << named << "Vecf male 1.5 40\r\nVtbw male 0.04 40\r\nFFM male 0.03 40\r\nVtbw female 9.9 40\r\n";
    script.key('y').key(' ').key(alt_key_code('h')).type("175\r").key('w').type("72\r").key('a').key('r').check([] {
        EXPECT_TRUE(screen_is(R"(






 ╔═══════════════════ Complete Computation (Single case) ═════════════════════╗
 ║                                                                            ║
 ║   Case    0001                                                             ║
 ║ Gender    MALE                                                             ║
 ║ Height    175.00      centimeters                                          ║
 ║ Weight    72.00       Kilogrammes                                          ║
 ║  _________________________                                                 ║
 ║           Recf : 599.96                                                    ║
 ║           Ricf : 1401.23     meas. total                                   ║
 ║ Predicted Vecf : 17.28       ±0.00 ±1.50  Quality : GOOD                   ║
 ║ Predicted Vtbw : 42.02       ±0.03 ±0.05                                   ║
 ║  Predicted FFM : 57.14       ±0.04 ±0.05                                   ║
 ║     Fat Weight : 14.86                                                     ║
 ║    Percent Fat : 20.64 %                                                   ║
 ║ PhA50 6.23°  R0/R∞ 1.43  Vecf/Vtbw 0.411  (total: 1 SD for a new subject)  ║
 ║ Start Analyzing    Save    Quit     Show(modeling data)                    ║
 ║                                                                            ║
 ╚════════════════════════════════════════════════════════════════════════════╝

)"));
    }).key(27);
    DoAll();

    struct {
        const char* see;
        const char* vecf_total;
    } cases[] = {
        {"Vtbw male 0.04 40\r\nFFM male 0.03 40\r\nVecf female 1.5 40\r\n", "\u00b1?     "},  // no male Vecf
        {"coefficients 170.00,150.00 1500.00,1400.00 1.36,1.38 1.36,1.40\r\nVecf male 1.5 40\r\n", nullptr},
    };
    for (const auto& c : cases) {
        std::ofstream("coeff.see", std::ios::binary) << (c.vecf_total ? named : "") << c.see;
        script.key('n').key(alt_key_code('a')).key('r').check([&c] {
            SCOPED_TRACE(c.see);
            if (c.vecf_total) {
                EXPECT_TRUE(row_has(15, std::string("\u00b10.00 ") + c.vecf_total + "Quality : GOOD")) << screen_dump();
                EXPECT_TRUE(row_has(16, "\u00b10.03 \u00b10.05 ")) << screen_dump();
            } else {
                for (int row = 15; row <= 16; row++) EXPECT_TRUE(row_has(row, " \u00b1?  ")) << screen_dump();
            }
            EXPECT_TRUE(row_has(20, "(\u00b1?: equation error unknown)")) << screen_dump();
        }).key(27);
        DoAll();
    }
}

}  // namespace

namespace {

class WorksheetEntries : public Worksheet {};

// Letters typed while Case is current are the identifier, not hot keys; Alt
// with a field's letter still reaches it. An identifier entered moves on to
// Gender.
TEST_F(WorksheetEntries, LettersTypedIntoCaseAreTheIdentifier) {
    script.key('n').type("W01\r").check([] {
        EXPECT_EQ(screen_text(8, 13, 12), "W01         ") << screen_dump();
        EXPECT_EQ(screen_text(11, 13, 5), "0.00 ") << screen_dump();
        EXPECT_EQ(screen_attr(9, 3), 0x70) << screen_dump();
    });
    script.key(alt_key_code('w')).type("71\r").key('c').check([] {
        EXPECT_EQ(screen_text(11, 13, 6), "71.00 ") << screen_dump();
        EXPECT_EQ(screen_attr(8, 5), 0x70) << "a plain letter away from Case is its hot key";
    });
    script.type("X2\r").key(27);
    DoAll();
    EXPECT_STREQ(inpsheet.id, "X2");
}

// Before any analysis nothing is predicted, so no fat either; ESC answers the
// FFM question as No.
TEST_F(WorksheetEntries, NothingComputedShowsZeroAndEscAnswersNo) {
    script.key('y').key(' ').key(alt_key_code('w')).type("72\r").check([] {
        EXPECT_EQ(screen_text(18, 20, 6), "0.00  ") << screen_dump();
        EXPECT_EQ(screen_text(19, 20, 8), "0.00 %  ") << screen_dump();
    });
    script.key(27);
    DoAll();
    script.key(27).check([] {
        EXPECT_FALSE(row_has(17, "FFM")) << screen_dump();
        EXPECT_EQ(screen_attr(8, 5), 0x70);
    });
    script.key(27);
    DoAll();
    EXPECT_EQ(fFFMcal, 'N');
}

// Once an entry of the subject changes after an analysis, the results, the
// quality and the fit panel of that measurement are gone until the next one.
TEST_F(WorksheetEntries, ChangedEntriesClearTheLastAnalysis) {
    std::ofstream("coeff.dat") << "170,150\n1500,1400\n1.36,1.38\n1.36,1.38\n";
    struct {
        const char* name;
        std::vector<int> keys;
        bool cleared;
    } cases[] = {
        {"case", {'c', 'N', 'E', 'X', 'T', '\r'}, true},
        {"gender", {'g', KEY_CODE_DOWN, '\r'}, true},
        {"height", {'h', '1', '8', '0', '\r'}, true},
        {"weight", {'w', '6', '0', '\r'}, true},
        {"the same weight", {'w', '7', '2', '\r'}, false},
        {"an edit left with ESC", {'h', '1', '8', 27}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        show_flag = 1;
        script.key('y').key(' ').key(alt_key_code('h')).type("175\r").key('w').type("72\r").key('a').key('r');
        script.check([] { EXPECT_EQ(screen_text(15, 45, 14), "Quality : GOOD") << screen_dump(); });
        for (int k : c.keys) script.key(k);
        script.check([&] {
            if (!c.cleared) {
                EXPECT_EQ(screen_text(15, 45, 14), "Quality : GOOD") << screen_dump();
                EXPECT_EQ(screen_text(9, 45, 5), "Recf=") << screen_dump();
                return;
            }
            for (int row = 13; row <= 19; row++) EXPECT_EQ(screen_text(row, 20, 4), "0.00") << screen_dump();
            EXPECT_EQ(screen_text(15, 32, 45), std::string(45, ' ')) << screen_dump();
            EXPECT_EQ(screen_text(9, 45, 33), std::string(33, ' ')) << screen_dump();
            EXPECT_EQ(screen_text(14, 45, 26), "Fit Status : Not Available") << screen_dump();
        });
        script.key(27);
        DoAll();
        EXPECT_EQ(show_flag, 1);
        delete[] inpsheet.id;
        inpsheet.id = nullptr;
    }
    show_flag = 0;
}

TEST_F(WorksheetEntries, TheWorksheetOfANewCaseAfterAnAnalysis) {
    std::ofstream("coeff.dat") << "170,150\n1500,1400\n1.36,1.38\n1.36,1.38\n";
    show_flag = 1;
    script.key('y').key(' ').key(alt_key_code('h')).type("175\r").key('w').type("72\r").key('a').key('r');
    script.key('c').type("0002\r").check([] {
        EXPECT_TRUE(screen_is(R"(






 ╔═══════════════════ Complete Computation (Single case) ═════════════════════╗
 ║                                                                            ║
 ║   Case    0002                                                             ║
 ║ Gender    MALE                                                             ║
 ║ Height    175.00      centimeters                                          ║
 ║ Weight    72.00       Kilogrammes                                          ║
 ║  _________________________                                                 ║
 ║           Recf : 0.00                                                      ║
 ║           Ricf : 0.00                     Fit Status : Not Available       ║
 ║ Predicted Vecf : 0.00                                                      ║
 ║ Predicted Vtbw : 0.00                                                      ║
 ║  Predicted FFM : 0.00                                                      ║
 ║     Fat Weight : 0.00                                                      ║
 ║    Percent Fat : 0.00 %                                                    ║
 ║                                                                            ║
 ║ Start Analyzing    Save    Quit     Show(modeling data)                    ║
 ║                                                                            ║
 ╚════════════════════════════════════════════════════════════════════════════╝

)"));
    });
    script.key(27);
    DoAll();
    show_flag = 0;
}

// The same case analysed again: row 22 says what changed since its last
// analysis in the history and whether that is beyond its LSC; another case,
// or a history that cannot be added to, says so; the rows the worksheet fixes
// stay as they are.
TEST_F(Worksheet, TheChangeSinceTheCaseWasLastAnalysed) {
    std::ofstream("coeff.dat") << "170,150\n1500,1400\n1.36,1.38\n1.36,1.38\n";
    // A little scatter, so that the fits have a standard error.
    sweep_scatter = 0.002;
    script.key('n').key(alt_key_code('h')).type("175\r").key('w').type("72\r").key('a').key('r');
    script.check([] {
        EXPECT_TRUE(row_has(20, "PhA50 ")) << screen_dump();
        EXPECT_EQ(screen_text(22, 2, 76), std::string(76, ' ')) << "no earlier analysis: " << screen_dump();
        sweep_tissue.recf = 560;  // fluid removed
        clock_advance(uint32_t(90 * 60 * TICKS_PER_SECOND));
    });
    script.key('a').key('r');
    script.check([] {
        // Vtbw's own ± is large here, Vecf's small: Vecf is the one beyond,
        // and the phase angle too.
        EXPECT_TRUE(row_has(22, "║ since 2026-01-15 00:00: Vecf +0.8 L, beyond its LSC 0.2 L; also PhA50      "))
            << screen_dump();
        EXPECT_EQ(screen_attr(22, 3), ATTR_YELLOW);
        EXPECT_TRUE(row_has(21, " Start Analyzing    Save    Quit     Show(modeling data)")) << screen_dump();
        // The body as it was, judged by the LSC of a study's precision table
        // rather than by the analyses' own ±: within it.
        sweep_tissue.recf = 600;
        std::ofstream("KAVREN.PRE") << "quantity\tlsc\r\nvecf_l\t2.5\r\nvtbw_l\t3.5\r\nphase50_deg\t0.5\r\n";
        clock_advance(uint32_t(60 * TICKS_PER_SECOND));
    });
    script.key('a').key('r');
    script.check([] {
        EXPECT_TRUE(row_has(22, "since 2026-01-15 01:30: Vtbw ")) << screen_dump();
        EXPECT_TRUE(row_has(22, " L, within its LSC 3.5 L")) << screen_dump();
        EXPECT_EQ(screen_attr(22, 3), ATTR_NORMAL);
        std::string history = text_of(history_file);
        EXPECT_EQ(std::count(history.begin(), history.end(), '\n'), 3) << history;
        EXPECT_NE(history.find("0001\t2026-01-15 01:31\t"), std::string::npos) << history;
        EXPECT_NE(history.find("\t0.0"), std::string::npos) << history;
        EXPECT_NE(history.find("\tGOOD\r\n0001\t"), std::string::npos) << history;
        // An earlier sweep of another case that was to be measured again.
        std::ofstream(history_file, std::ios::app) << "0002\t2026-01-14 08:00\t1\t2\t3\t4\t.1\t.1\t.1\t.1\tREPEAT\r\n";
        EXPECT_EQ(history.find("\r\r"), std::string::npos) << history;
    });
    // That case has no earlier analysis to compare with; a history that
    // cannot be added to is said on the row.
    script.key(alt_key_code('c')).type("0002\r").key('a').key('r');
    script.check([] {
        EXPECT_EQ(screen_text(22, 2, 76), std::string(76, ' ')) << "a REPEAT compared with: " << screen_dump();
        chmod(history_file, 0444);
    });
    script.key('a').key('r');
    script.check([] {
        EXPECT_TRUE(row_has(22, "Can't add to KAVREN.HIS: Permission denied")) << screen_dump();
    });
    script.key(27);
    DoAll();
}

TEST(FollowRow, TheFirstQuantityBeyondItsLscOrElseVtbw) {
    FOLLOW_POINT a{"2026-12-01 14:02", 15.0, 40.0, 55.0, 6.0, 0.1, 0.2, 0.3, 0.05};
    const double none[4] = {NAN, NAN, NAN, NAN};
    struct {
        double dvecf, dvtbw, dffm, dphase;
        bool ffm, beyond;
        const char* text;
    } cases[] = {
        // The LSC of two measurements of 0.2 L each: 1.96 * sqrt(0.08) = 0.55 L.
        {0, 0.8, 0, 0, true, true, "since 2026-12-01 14:02: Vtbw +0.8 L, beyond its LSC 0.6 L"},
        {0, 0.5, 0, 0, true, false, "since 2026-12-01 14:02: Vtbw +0.5 L, within its LSC 0.6 L"},
        {-0.4, 0.1, 0, 0, true, true, "since 2026-12-01 14:02: Vecf -0.4 L, beyond its LSC 0.3 L"},
        {0, -1.0, 1.0, -0.5, true, true, "since 2026-12-01 14:02: Vtbw -1.0 L, beyond its LSC 0.6 L; also FFM, PhA50"},
        {0, 0, 1.0, 0, false, false, "since 2026-12-01 14:02: Vtbw +0.0 L, within its LSC 0.6 L"},
    };
    for (const auto& c : cases) {
        FOLLOW_POINT b = a;
        b.vecf += c.dvecf;
        b.vtbw += c.dvtbw;
        b.ffm += c.dffm;
        b.phase50 += c.dphase;
        bool beyond;
        EXPECT_EQ(follow_row_text(a, b, c.ffm, none, 74, &beyond), c.text);
        EXPECT_EQ(beyond, c.beyond) << c.text;
    }
    // Without the ± there is no LSC to judge by.
    FOLLOW_POINT b = a;
    b.se_vtbw = NAN;
    bool beyond;
    EXPECT_EQ(follow_row_text(a, b, false, none, 74, &beyond), "since 2026-12-01 14:02: Vtbw +0.0 L, no LSC (no \361)");
    EXPECT_FALSE(beyond);
    // A precision table's LSC in place of the analyses' own: the change of
    // 0.8 L is within a study's 1.2 L.
    const double study[4] = {1.2, NAN, NAN, NAN};
    b.vtbw += 0.8;
    EXPECT_EQ(follow_row_text(a, b, false, study, 74, &beyond), "since 2026-12-01 14:02: Vtbw +0.8 L, within its LSC 1.2 L");
    EXPECT_FALSE(beyond);
}

}  // namespace
