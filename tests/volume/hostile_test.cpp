// `imputil volume` on hostile coefficient files and input sheets: nothing
// that could not be computed is written as a result, the exit status says
// whether everything asked for was done, and each fault is told once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imputil/volume/coeff.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/volume.h"
#include "platform/headless.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace {

int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

const COEFFS kTrue = {{40.0, 100.0, 1.0, 1.5}, {35.0, 90.0, 1.2, 1.4}};
const char kTrueFile[] = "40,35\n100,90\n1.0,1.2\n1.5,1.4\n";

// Twelve males whose Vecf and Vtbw criteria come from the equations with
// kTrue, so that a regression on them balances at once.
std::string male_reference_sheet() {
    std::string text;
    for (int i = 0; i < 12; i++) {
        RECORD r;
        r.height = 150 + 3.5 * i;
        r.weight = 50 + 2.75 * ((i * 7) % 12);
        r.recf = 500 + 17.0 * ((i * 5) % 12);
        r.ricf = 900 + 23.0 * ((i * 11) % 12);
        r.vecf = V_ECF_Function(&r, kTrue.male.pECF, kTrue.female.pECF);
        r.vtbw = V_TBW_Function2(&r, kTrue.male.pECF, kTrue.female.pECF, kTrue.male.pICF,
                                 kTrue.female.pICF);
        char line[200];
        snprintf(line, sizeof line, "M%d 0 %.2f %.2f %.1f %.1f %.6f %.6f\n", i, r.height, r.weight,
                 r.recf, r.ricf, r.vecf, r.vtbw);
        text += line;
    }
    return text;
}

// The same sheet with one Vtbw criterion typed without its decimal point.
std::string mistyped_criterion_sheet() {
    std::string text = male_reference_sheet();
    size_t start = text.find("M3 ");
    size_t end = text.find('\n', start);
    size_t last = text.rfind(' ', end);
    return text.substr(0, last + 1) + "3850000" + text.substr(end);
}

const char kGoodRows[] = "S1 0 170 70 600 1000\nS3 1 160 60 650 1100\n";

struct Case {
    const char* what;
    const char* coeff;  // coeff.dat, or null for none
    std::string sheet;  // sheet.txt
    bool regress;
    int exit;
    std::vector<std::string> err;  // each told exactly once on standard error
    std::vector<std::string> out;  // each on standard output
    bool vol;                      // sheet.VOL written
    std::vector<std::string> rows;  // substrings of sheet.VOL
};

TEST(HostileInput, TableOfCoefficientFilesAndSheets) {
    const std::string nul_line = std::string("S2 0 17") + '\0' + "0 70 600 1000\n";
    const Case cases[] = {
        // No usable coefficients: nothing is predicted or written.
        {"no coeff.dat", nullptr, kGoodRows, true, 1,
         {"Error 304: Can't Open File coeff.dat"}, {}, false, {}},
        {"short coeff.dat", "40,35\n100,90\n1.0,1.2\n", kGoodRows, true, 1,
         {"Error 305: Invalid Coefficient Data File coeff.dat, 3 of 4 lines"}, {}, false, {}},
        {"a rejected line", "40,35\n100;90\n1.0,1.2\n1.5,1.4\n", kGoodRows, false, 1,
         {"Error 305: Invalid Coefficient Data File coeff.dat, line 2"}, {}, false, {}},
        {"a text file", "Coefficients for the study\n", kGoodRows, false, 1,
         {"Error 305: Invalid Coefficient Data File coeff.dat, line 1"}, {}, false, {}},
        {"an empty line", "40,35\n\n1.0,1.2\n1.5,1.4\n", kGoodRows, false, 1,
         {"Error 305: Invalid Coefficient Data File coeff.dat, line 2"}, {}, false, {}},
        {"an infinite coefficient", "40,35\n100,90\n1e999,1.2\n1.5,1.4\n", kGoodRows, false, 1,
         {"Error 305: Invalid Coefficient Data File coeff.dat, line 3"}, {}, false, {}},
        {"nan as a coefficient", "40,35\n100,90\n1.0,1.2\n1.5,nan\n", kGoodRows, false, 1,
         {"Error 305: Invalid Coefficient Data File coeff.dat, line 4"}, {}, false, {}},
        {"negative densities", "40,35\n100,90\n-1.0,1.2\n1.5,-1.4\n", kGoodRows, false, 1,
         {"Error 305: Invalid Coefficient Data File coeff.dat, line 3"}, {}, false, {}},
        {"a zero coefficient", "40,35\n0,90\n1.0,1.2\n1.5,1.4\n", kGoodRows, false, 1,
         {"Error 305: Invalid Coefficient Data File coeff.dat, line 2"}, {}, false, {}},
        // Sizes no person has: told with the line, not computed, the others are.
        {"a height in metres", kTrueFile, "S1 0 1.70 70 600 1000\nS3 1 160 60 650 1100\n", false, 1,
         {"Line 1: height 1.7 is not 50-250 cm (metres for centimetres?); the subject is not computed: sheet.txt"},
         {"1 Subjects found"}, true, {"S3\t  1\t160.0"}},
        {"a height of 1e38", kTrueFile, "S1 0 170 70 600 1000\nS2 0 1e38 70 600 1000\n", false, 1,
         {"Line 2: height 1e+38 is not 50-250 cm; the subject is not computed: sheet.txt"},
         {"1 Subjects found"}, true, {"S1\t  0\t170.0"}},
        // Subjects that cannot be computed: told once, by identifier and
        // line, and written as not computed; the others are computed.
        {"Ricf 0", kTrueFile, "S1 0 170 70 600 1000\nS2 0 170 70 600 0\n", false, 1,
         {"Error 307: Divide by zero at line 2, subject S2"}, {"2 Subjects found"}, true,
         {"S2\t  0\t170.0\t 70.0\t 600.0\t    0.0\t 0.00\t  0.00\t  0.0\t 0.00\t  0.00\t  0.0\t  0.0\t  0.0",
          "S1\t  0\t170.0\t 70.0\t 600.0\t 1000.0\t 0.00\t  0.00\t  0.0\t 6.28\t 10.76\t 13.0"}},
        {"Recf + Ricf 0", kTrueFile, "S1 0 170 70 600 1000\n\"J Doe\" 1 160 60 -500 500\n", false,
         1, {"at line 2, subject \"J Doe\""}, {}, true,
         {"\"J Doe\"\t  1\t160.0\t 60.0\t-500.0\t  500.0\t 0.00\t  0.00\t  0.0\t 0.00\t  0.00\t  0.0\t  0.0\t  0.0"}},
        {"no weight", kTrueFile, "S1 0 170 0 600 1000\n", false, 1,
         {"Error 309: Invalid domain in V_ECF_Function at line 1, subject S1"}, {}, true,
         {"S1\t  0\t170.0\t  0.0\t 600.0\t 1000.0\t 0.00\t  0.00\t  0.0\t 0.00\t  0.00\t  0.0\t  0.0\t  0.0"}},
        // One report per subject even inside the regression's loops.
        {"Ricf 0 in a regression", kTrueFile, male_reference_sheet() + "Z 0 170 70 600 0 9 30\n",
         true, 1, {"Error 307: Divide by zero at line 13, subject Z"}, {}, true, {}},
        // Lines that are no subject records are counted and numbered.
        {"a NUL byte", kTrueFile, "S1 0 170 70 600 1000\n" + nul_line + "S3 1 160 60 650 1100\n",
         false, 0, {"Line 2 holds a NUL byte and is skipped: sheet.txt"},
         {"2 Subjects found", "1 line skipped, not subject records: 2\n"}, true, {}},
        {"a NUL byte first", kTrueFile, std::string(1, '\0') + "\n" + kGoodRows, false, 0,
         {"Line 1 holds a NUL byte and is skipped: sheet.txt"}, {"2 Subjects found"}, true,
         {}},
        {"a header row", kTrueFile, std::string("Name Sex Height Weight Recf Ricf\n") + kGoodRows,
         false, 0, {}, {"2 Subjects found", "1 line skipped, not subject records: 1\n"}, true, {}},
        {"many bad lines", kTrueFile, std::string("a\nb\n\nc\nd\n  \ne\nf\ng\n") + kGoodRows, false, 0,
         {}, {"7 lines skipped, not subject records: 1, 2, 4, 5, 7, ...\n"}, true, {}},
        // A mistyped criterion ends the pICF balance with error 1000 and
        // keeps the original pICF; it is no success.
        {"a mistyped criterion", "40,35\n110,90\n1.0,1.2\n1.5,1.4\n", mistyped_criterion_sheet(),
         true, 1,
         {"Error 1000: No Picf multiplication factor balances the Vtbw criteria"},
         {"Stop, no new Picf coefficients produced.", "New Picf: 110.0,  90.0"}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        headless_reset();
        if (c.coeff) spit("coeff.dat", c.coeff);
        spit("sheet.txt", c.sheet);
        std::vector<std::string> args = {"sheet.txt"};
        if (c.regress) args.push_back("--regress");
        auto [status, out, err] = run_command(volume_batch, args);

        EXPECT_EQ(status, c.exit) << err;
        for (const std::string& e : c.err) EXPECT_EQ(count(err, e), 1) << e << "\n" << err;
        if (c.err.empty()) {
            EXPECT_EQ(err, "");
        }
        for (const std::string& o : c.out) EXPECT_NE(out.find(o), std::string::npos) << o << "\n" << out;
        // A run that did not do all it was asked claims no success.
        if (c.exit != 0) {
            EXPECT_EQ(out.find("Successfully"), std::string::npos) << out;
        }
        ASSERT_EQ(std::filesystem::exists("sheet.VOL"), c.vol);
        if (!c.vol) {
            EXPECT_FALSE(std::filesystem::exists("coeff.new"));
            continue;
        }
        std::string vol = slurp("sheet.VOL");
        for (const std::string& r : c.rows) EXPECT_NE(vol.find(r), std::string::npos) << r << "\n" << vol;
        for (const char* bad : {"nan", "inf", "100.0\r"}) EXPECT_EQ(vol.find(bad), std::string::npos) << vol;
        if (std::filesystem::exists("coeff.new")) {
            std::string coeff_new = slurp("coeff.new");
            EXPECT_EQ(coeff_new.find("  0.00"), std::string::npos) << coeff_new;
        }
    }
}

TEST(HostileInput, StatisticsThatCannotBeComputedAreNoSuccess) {
    // Every subject carries the same Vecf criterion and the same prediction:
    // r and SEE are undefined, the rows hold zeros, and the run says so.
    TempDir dir;
    headless_reset();
    spit("coeff.dat", kTrueFile);
    spit("sheet.txt", "S1 0 170 70 600 1000 15\nS2 0 170 70 600 1000 15\nS3 0 170 70 600 1000 15\n");
    auto [status, out, err] = run_command(volume_batch, {"sheet.txt"});
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("Error 307: Divide by zero"), std::string::npos) << err;
    EXPECT_TRUE(std::filesystem::exists("sheet.VOL"));  // the predictions themselves stand
}

TEST(HostileInput, TheOutputIsNeverTheInputSheet) {
    TempDir dir;
    headless_reset();
    spit("coeff.dat", kTrueFile);
    spit("X.VOL", kGoodRows);
    spit("in.txt", kGoodRows);
    std::filesystem::create_symlink("in.txt", "link.txt");
    struct Case {
        std::vector<std::string> args;
        const char* input;
    } cases[] = {
        {{"X.VOL"}, "X.VOL"},               // the default name of X.VOL is X.VOL
        {{"in.txt", "IN.TXT"}, "in.txt"},   // whatever the case
        {{"in.txt", "link.txt"}, "in.txt"},  // through a link
        {{"link.txt", "in.txt"}, "in.txt"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        auto [status, out, err] = run_command(volume_batch, c.args);
        EXPECT_EQ(status, 1);
        EXPECT_NE(err.find("The output file is the input file; choose another name: "), std::string::npos) << err;
        EXPECT_EQ(slurp(c.input), kGoodRows);
    }
    EXPECT_TRUE(std::filesystem::is_symlink("link.txt"));
}

TEST(HostileInput, StatisticsRowsBelongToTheirOwnSheet) {
    TempDir dir;
    headless_reset();
    spit("coeff.dat", kTrueFile);
    spit("ref.txt", male_reference_sheet());
    spit("plain.txt", kGoodRows);
    for (const char* name : {"ref.txt", "plain.txt"}) run_command(volume_batch, {name});
    EXPECT_NE(slurp("ref.VOL").find("r\t0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t1.000000"), std::string::npos);
    // The second sheet has no criteria: its rows say nothing of the first.
    std::string vol = slurp("plain.VOL");
    for (const char* label : {"r", "SEE", "OFFSET"})
        EXPECT_NE(vol.find(std::string("\r\n") + label +
                           "\t0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.000000\t0.000000\t0.000000\r\n"),
                  std::string::npos)
            << label << "\n" << vol;
}

}  // namespace
