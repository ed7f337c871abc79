/*
 * Pins down how a coefficient file of four lines, each a male and a female value, is read, checked
 * and written, and what each error message says. The fixture tests put a file into a fresh
 * directory, call the function under test and compare the global sets, the captured standard error
 * and the bytes on disk. Coeff_Deli is state shared by the calls: converting or checking a line
 * sets it, and Make_Coeff_New writes with it, so the order of calls matters. The last test leaves
 * batch mode and reads the error box from the headless screen instead.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "imputil/core/run.h"
#include "imputil/volume/coeff.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace {

// Coefficient-file tests run in a fresh directory with errors on standard
// error, so that each reported error can be counted.
class CoeffFile : public ::testing::Test {
protected:
    // The sets, the delimiter and the batch flag are globals that outlive a test, so each one
    // starts from known values here; a tab left in Coeff_Deli would otherwise change what the next
    // test writes.
    void SetUp() override {
        headless_reset();
        run_context.batch = true;
        input_coeff = {};
        regress_coeff = {};
        Coeff_Deli = ',';
    }
    // Batch mode is switched off again because a later test in the same program may expect an
    // error box on the screen.
    void TearDown() override { run_context.batch = false; }
    TempDir dir;
};

// The set is grouped by sex while the file is grouped by coefficient: the file line "40, 38" fills
// male.pECF and female.pECF, and the next line fills the two pICF values.
const COEFFS kSet = {{40.0, 100.0, 1.0, 1.5}, {38.0, 95.0, 1.1, 1.6}};

// Compares exactly, without a tolerance, so it suits values parsed from the same decimal text. A
// NaN in a field makes the result false, even against itself.
bool same(const COEFFS& a, const COEFFS& b) {
    return a.male.pECF == b.male.pECF && a.male.pICF == b.male.pICF && a.male.dECF == b.male.dECF &&
           a.male.dICF == b.male.dICF && a.female.pECF == b.female.pECF &&
           a.female.pICF == b.female.pICF && a.female.dECF == b.female.dECF &&
           a.female.dICF == b.female.dICF;
}

}  // namespace

// The check is on the form of a field, not on whether it holds a number: "+", "." and an empty
// field pass. A blank after the digits ends the scan, so "12 abc" passes while "12a" fails.
TEST(CoeffNumeric, FieldRules) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"-12.5", true}, {"1.2e-3", true}, {"1e5-", true},  {"+", true},      {".", true},
        {"", true},      {"   ", true},     {"12 abc", true}, {"  7\t", true},  {"1E+5", true},
        {"1-2", false},  {"1.2.3", false},  {"1e2e3", false}, {"12a", false},  {"3,4", false},
        {"1e+-5", false}, {"+-1", false},   {"1e5-+", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Is_Valid_Numeric(c.text), c.valid) << c.text;
}

// Tab and comma both win over a blank, wherever the blank stands. In "38.5 41.0,x" the fields are
// therefore "38.5 41.0", which passes because the blank ends its scan, and "x", which fails the
// line.
TEST_F(CoeffFile, ConvertChoosesDelimiterByPriority) {
    struct Case {
        const char* line;
        int ok;
        double male, female;
        char deli;
    } cases[] = {
        {"38.5\t41.0\n", 1, 38.5, 41.0, '\t'},
        {"  40, 42\n", 1, 40.0, 42.0, ','},
        {"40 42", 1, 40.0, 42.0, ' '},
        {"38.5 \t41", 1, 38.5, 41.0, '\t'},  // a blank ends the first field's scan
        {"38.5 41.0,x", 0, -1.0, -1.0, ','},  // split at the comma: "x" fails
        {"4042\n", 0, -1.0, -1.0, ','},       // no delimiter at all
        {"12a,40", 0, -1.0, -1.0, ','},
    };
    for (const Case& c : cases) {
        // Restarting from a comma keeps the delimiter expected of one row independent of the row
        // before it.
        Coeff_Deli = ',';
        // The value -1 marks an untouched pair: a failed line must store neither field, even when
        // the first one was good.
        PAIR out = {-1.0, -1.0};
        testing::internal::CaptureStderr();
        EXPECT_EQ(Convert_Coeff_String(c.line, &out), c.ok) << c.line;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(out.male, c.male) << c.line;
        EXPECT_EQ(out.female, c.female) << c.line;
        // Has to be compared before Check_Coeff_String runs, since that call sets the delimiter
        // too.
        EXPECT_EQ(Coeff_Deli, c.deli) << c.line;
        EXPECT_EQ(Check_Coeff_String(c.line), c.ok) << c.line;
        EXPECT_EQ(err, c.ok ? "" : "Error 305: Invalid Coefficient Data File coeff.dat\n") << c.line;
    }
}

TEST_F(CoeffFile, LoadsCommaBlankFileAndWritesItBackWithCommas) {
    spit("coeff.dat", "40, 38\r\n100, 95\r\n1.0, 1.1\r\n1.5, 1.6\r\n");
    // Starts from the wrong delimiter on purpose: the commas in the output below show that loading
    // took the delimiter from the file.
    Coeff_Deli = '\t';
    Load_Coeff();
    EXPECT_TRUE(same(input_coeff, kSet));
    regress_coeff = input_coeff;
    regress_coeff.male.pECF = 38.456;
    regress_coeff.female.pICF = 1000.0;
    // Values are written with two decimals, padded to six characters: 38.456 becomes " 38.46", and
    // 1000.0 needs seven and simply widens its line.
    ASSERT_EQ(Make_Coeff_New("coeff.new"), 1);
    EXPECT_EQ(slurp("coeff.new"),
              " 38.46, 38.00\r\n100.00,1000.00\r\n  1.00,  1.10\r\n  1.50,  1.60\r\n");
}

// Loading is all or nothing. The whole of standard error is compared, so a second message fails
// the test as well. 1e999 overflows even a double, whereas 1e39 fits a double but exceeds the
// largest float, about 3.4e38.
TEST_F(CoeffFile, RejectedFilesLeaveTheSetAsItWas) {
    struct Case {
        const char* what;
        const char* text;
        const char* where;  // what the one error names
    } cases[] = {
        {"trailing empty fifth line", "40,38\n100,95\n1,1.1\n1.5,1.6\n\n", "coeff.dat, line 5"},
        {"invalid field", "40,38\n100,9x5\n1,1.1\n1.5,1.6\n", "coeff.dat, line 2"},
        {"three lines", "40,38\n100,95\n1,1.1\n", "coeff.dat, 3 of 4 lines"},
        {"empty file", "", "coeff.dat, 0 of 4 lines"},
        {"infinite value", "40,38\n100,1e999\n1,1.1\n1.5,1.6\n", "coeff.dat, line 2"},
        {"beyond a float", "40,38\n100,95\n1,1.1\n1e39,1.6\n", "coeff.dat, line 4"},
        {"two bad lines: the first is named", "40,38\nx,95\n1,1.1\n1.5,\n", "coeff.dat, line 2"},
    };
    for (const Case& c : cases) {
        // Restored for each case, so that a partly stored file shows up as a difference from kSet.
        input_coeff = kSet;
        spit("coeff.dat", c.text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Load_Coeff(), 0) << c.what;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(same(input_coeff, kSet)) << c.what;
        EXPECT_EQ(err, std::string("Error 305: Invalid Coefficient Data File ") + c.where + "\n")
            << c.what;
    }
}

TEST_F(CoeffFile, MissingFileKeepsPreviousCoefficients) {
    input_coeff = kSet;
    testing::internal::CaptureStderr();
    Load_Coeff();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error 304: Can't Open File coeff.dat\n");
    EXPECT_TRUE(same(input_coeff, kSet));
}

TEST_F(CoeffFile, LineLengthsOfLoaderAndChecker) {
    // 100 characters: one line for the loader, two pieces for the checker.
    std::string longline = "40," + std::string(94, ' ') + "38\n";
    // The length counts the newline: 3 characters, 94 blanks and 3 more.
    ASSERT_EQ(longline.size(), 100u);
    spit("coeff.dat", longline + "100,95\n1,1.1\n1.5,1.6\n");
    Load_Coeff();
    EXPECT_EQ(input_coeff.male.pECF, 40.0);
    EXPECT_EQ(input_coeff.female.pECF, 38.0);
    EXPECT_EQ(input_coeff.female.dICF, 1.6);
    // The two pieces and the three other lines make five, so the checker refuses a file that the
    // loader accepts.
    EXPECT_EQ(Check_Coeff_File("coeff.dat"), 0);

    // A line of 300 characters is two lines to the loader: five in all.
    input_coeff = {};
    spit("coeff.dat", "40," + std::string(297, ' ') + "\n100,95\n1,1.1\n1.5,1.6\n");
    testing::internal::CaptureStderr();
    Load_Coeff();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error 305"), std::string::npos);
    EXPECT_EQ(input_coeff.male.pICF, 0.0);
}

// Lines may differ in delimiter and the last may lack its newline, but there must be exactly four,
// and an empty line counts as a bad one.
TEST_F(CoeffFile, CheckFileTable) {
    struct Case {
        const char* text;
        int valid;
    } cases[] = {
        {"40,42\n40,42\n40,42\n40,42\n", 1},
        {"40,42\r\n40,42\r\n40,42\r\n40,42", 1},
        {"40 42\n40\t42\n40,42\n40,42\n", 1},
        {"40,42\n40,42\n40,42\n", 0},
        {"40,42\n40,42\n40,42\n40,42\n40,42\n", 0},
        {"40,42\n12a,42\n40,42\n40,42\n", 0},
        {"40,42\n\n40,42\n40,42\n", 0},
    };
    for (const Case& c : cases) {
        spit("cand.dat", c.text);
        EXPECT_EQ(Check_Coeff_File("cand.dat"), c.valid) << c.text;
    }
    EXPECT_EQ(Check_Coeff_File("missing.dat"), 0);
}

TEST_F(CoeffFile, CoeffNewCarriesTheLastDelimiterAndNoNonFiniteValue) {
    regress_coeff = kSet;
    // Called only for its side effect of setting Coeff_Deli to a tab.
    Check_Coeff_String("1\t2");
    ASSERT_EQ(Make_Coeff_New("coeff.new"), 1);
    EXPECT_EQ(slurp("coeff.new").substr(0, 15), " 40.00\t 38.00\r\n");

    // A value that is no number is refused, and so is a pair whose line
    // would be too long to read back (3e38 fits a float, two of them not a
    // line of 79); the file stays as it was.
    const std::string before = slurp("coeff.new");
    for (double bad : {std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity(), 1e39, 3e38}) {
        regress_coeff = kSet;
        regress_coeff.male.dICF = bad;
        // 3e38 has 39 digits before the point, so 42 characters with two decimals. The pair takes
        // 42 + 1 + 43 = 86 characters with the minus sign, over the limit of 79; one such value
        // beside 1.60 would fit.
        if (bad == 3e38) regress_coeff.female.dICF = -bad;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Make_Coeff_New("coeff.new"), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error 309: Invalid domain in coeff.new\n");
        EXPECT_EQ(slurp("coeff.new"), before);
    }
}

TEST_F(CoeffFile, FailedWriteIsReportedAndLeavesTheOldFile) {
    regress_coeff = kSet;
    std::filesystem::create_directory("coeff.new");  // cannot be replaced by a file
    testing::internal::CaptureStderr();
    EXPECT_EQ(Make_Coeff_New("coeff.new"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error 306: Can't Write File coeff.new: Is a directory\n");
    EXPECT_TRUE(std::filesystem::is_directory("coeff.new"));
    // Nothing is left beside it either.
    int entries = 0;
    // The directory itself is the one entry expected; a temporary file left by the failed write
    // would make it two.
    for (auto& e : std::filesystem::directory_iterator(".")) (void)e, ++entries;
    EXPECT_EQ(entries, 1);
}

TEST_F(CoeffFile, AReadOnlyFileIsNotReplacedAndALinkIsWrittenThrough) {
    regress_coeff = kSet;
    spit("coeff.new", "old\r\n");
    // Only the file is protected. Its directory stays writable, so putting a new file in its place
    // would still be possible and has to be refused.
    chmod("coeff.new", 0444);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Make_Coeff_New("coeff.new"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error 306: Can't Write File coeff.new: Permission denied\n");
    EXPECT_EQ(slurp("coeff.new"), "old\r\n");

    std::filesystem::create_directory("sets");
    spit("sets/lab.dat", "old\r\n");
    std::filesystem::create_symlink("sets/lab.dat", "coeff.dat");
    EXPECT_EQ(Make_Coeff_New("coeff.dat"), 1);
    // Replacing the name coeff.dat itself would turn the link into a plain file and leave
    // sets/lab.dat old.
    EXPECT_TRUE(std::filesystem::is_symlink("coeff.dat"));
    EXPECT_EQ(slurp("sets/lab.dat"), slurp("coeff.dat"));
    EXPECT_NE(slurp("sets/lab.dat"), "old\r\n");
}

TEST(CoeffErrors, BoxShowsNumberedMessageAndWaitsForKey) {
    headless_reset();
    run_context.batch = false;
    const std::string long_name = "C:\\STUDY\\VISITS\\SECOND\\SUBJECTS\\RESULTS.VOL";
    // 71 characters long; the reason would add 25 and make it 96. Both strings must outlive the
    // table, which keeps only their c_str pointers.
    const std::string long_text = "Error 306: Can't Write File " + long_name;
    struct Case {
        int16_t code;
        const char* name;
        const char* text;
        int err = 0;
    } cases[] = {
        {304, "coeff.dat", "Error 304: Can't Open File coeff.dat"},
        {305, "coeff.dat", "Error 305: Invalid Coefficient Data File coeff.dat"},
        {306, "RUN1.VOL", "Error 306: Can't Write File RUN1.VOL: No space left on device", ENOSPC},
        // No room for the reason whole: the message stands alone.
        {306, long_name.c_str(), long_text.c_str(), ENOSPC},
        {307, nullptr, "Error 307: Divide by zero"},
        {308, nullptr, "Error 308: Number of subjects exceeds the limit of 256."},
        {309, "Steyx_Function", "Error 309: Invalid domain in Steyx_Function"},
        {1000, nullptr, "Error 1000: No Picf multiplication factor balances the Vtbw criteria"},
    };
    for (const Case& c : cases) {
        std::string shown;
        int shown_row = -1;
        // Runs while Error_Handler waits for a key: it notes the row that shows the message, then
        // returns Enter to end the wait.
        headless_on_idle([&] {
            for (int r = 0; r < 25; ++r)
                if (screen_row(r).find("Error ") != std::string::npos) shown = screen_row(r), shown_row = r;
            return KEY_CODE_ENTER;
        });
        Error_Handler(c.code, c.name, c.err);
        std::string want = c.text;
        size_t at = shown.find(want);
        ASSERT_NE(at, std::string::npos) << c.text;
        EXPECT_EQ(shown_row, 11) << "the box of row 10 has its message below its top line";
        // Nothing more follows the message inside the box.
        size_t end = shown.find_first_not_of(' ', at + want.size());
        ASSERT_NE(end, std::string::npos);
        // The cast is needed because a plain char may be signed, and this byte would then compare
        // as a negative number.
        EXPECT_EQ(uint8_t(shown[end]), 0xB3) << shown;
        // The box is gone once the key was read.
        for (int r = 0; r < 25; ++r) EXPECT_EQ(screen_row(r).find("Error "), std::string::npos);
    }
}
