#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imputil/volume/coeff.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/volume.h"
#include "platform/headless.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/full_disk.h"
#include "tests/support/tempdir.h"

namespace {

// `imputil volume ...` in a fresh directory, with its standard output and
// standard error.
class Batch : public ::testing::Test {
protected:
    void SetUp() override { headless_reset(); }
    // out and err are replaced by every run, so checks on them speak of the latest one. The status
    // is 0 when all that was asked was done, 1 when some of it failed and 2 for a wrong command
    // line.
    int run(std::vector<std::string> args) {
        CommandResult r = run_command(volume_batch, std::move(args));
        out = r.out;
        err = r.err;
        return r.status;
    }
    // Counts the regular files directly in the current directory, which is the test's own;
    // subdirectories and what they hold do not count.
    static size_t files() {
        size_t n = 0;
        for (auto& e : std::filesystem::directory_iterator(".")) n += e.is_regular_file();
        return n;
    }
    // A sheet of subjects whose criteria come from the equations with the
    // coefficients c; `which` selects the criteria written (bits 1 Vecf,
    // 2 Vtbw, 4 FFM) and `genders` whether females are included.
    static std::string reference_sheet(const COEFFS& c, int which, bool females) {
        std::string text;
        for (int i = 0; i < 12; i++) {
            // 7, 5 and 11 share no factor with 12, so each column takes all its twelve values
            // once, in an order of its own, and no column merely follows another. For i = 1 the
            // height is 153.5, the weight 50 + 2.75 * 7 = 69.25, Recf 500 + 17 * 5 = 585 and Ricf
            // 900 + 23 * 11 = 1153.
            RECORD r;
            r.gender = int16_t(females ? i % 2 : 0);
            r.height = 150 + 3.5 * i;
            r.weight = 50 + 2.75 * ((i * 7) % 12);
            r.recf = 500 + 17.0 * ((i * 5) % 12);
            r.ricf = 900 + 23.0 * ((i * 11) % 12);
            r.vecf = V_ECF_Function(&r, c.male.pECF, c.female.pECF);
            r.vtbw = V_TBW_Function2(&r, c.male.pECF, c.female.pECF, c.male.pICF, c.female.pICF);
            r.ffm = LBM_Function2(&r, c.male.dECF, c.female.dECF, c.male.dICF, c.female.dICF);
            char line[200];
            // The measurements are printed without loss, so the command computes from the same
            // numbers as the criteria here, which are rounded only at the sixth decimal. A
            // criterion written as 0 counts as none.
            snprintf(line, sizeof line, "S%d %d %.2f %.2f %.1f %.1f %.6f %.6f %.6f\n", i, r.gender,
                     r.height, r.weight, r.recf, r.ricf, which & 1 ? r.vecf : 0.0,
                     which & 2 ? r.vtbw : 0.0, which & 4 ? r.ffm : 0.0);
            text += line;
        }
        return text;
    }
    // Constructed before SetUp and the test's body, so every relative name in them is already
    // resolved in the new directory.
    TempDir dir;
    std::string out, err;
};

// The same coefficients twice: here by gender, males first, each with pECF, pICF, dECF and dICF;
// in the file by coefficient, one line each with the male value before the female.
const COEFFS kTrue = {{40.0, 100.0, 1.0, 1.5}, {35.0, 90.0, 1.2, 1.4}};
const char kTrueFile[] = "40,35\n100,90\n1.0,1.2\n1.5,1.4\n";

TEST_F(Batch, UsageErrorsWriteNothing) {
    spit("in.txt", "S1 0 170 70 600 1000\n");
    // No input, a third file name, an unknown option, and an option without an input. The one file
    // counted afterwards is in.txt itself.
    std::vector<std::vector<std::string>> cases = {
        {}, {"in.txt", "a.vol", "b.vol"}, {"--bogus", "in.txt"}, {"--regress"}};
    for (auto& args : cases) {
        EXPECT_EQ(run(args), 2);
        EXPECT_NE(err.find("usage: imputil volume INPUT [OUTPUT] [--regress]"), std::string::npos);
        EXPECT_EQ(files(), 1u);
    }
}

TEST_F(Batch, UnreadableOrOversizedSheetFailsWithoutOutput) {
    spit("coeff.dat", kTrueFile);
    EXPECT_EQ(run({"nosuch.txt"}), 1);
    EXPECT_NE(err.find("Error 304: Can't Open File nosuch.txt"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists("nosuch.VOL"));

    std::string big;
    // The <= makes one subject more than the limit, 257 lines. The run asks for a regression so
    // that the missing coeff.new also shows that it stopped before that step.
    for (int i = 0; i <= MAX_SUBJECTS; i++) big += "S" + std::to_string(i) + " 0 170 70 600 1000\n";
    spit("big.txt", big);
    EXPECT_EQ(run({"big.txt", "--regress"}), 1);
    EXPECT_NE(err.find("Error 308: Number of subjects exceeds the limit of 256."), std::string::npos)
        << err;
    EXPECT_FALSE(std::filesystem::exists("big.VOL"));
    EXPECT_FALSE(std::filesystem::exists("coeff.new"));
}

// The ± columns after the fourteen: the equations' error of the coefficients
// in use for the row's gender where "coeff.see" names them, empty otherwise
// and said on standard output; no failure either way.
TEST_F(Batch, ThePlusMinusColumnsAndWhatTheyHold) {
    const std::string named = "coefficients 40.00,35.00 100.00,90.00 1.00,1.20 1.50,1.40\n";
    const std::string males = "Vecf male 0.5 12\nVtbw male 1.25 12\nFFM male 2 12\n";
    const std::string unknown = "Its +- columns: equation error unknown: validate the coefficients (empty where unknown).";
    struct {
        std::string see;
        const char *male_end, *female_end, *note;
    } cases[] = {
        {"", "\t\t\t\r\n", "\t\t\t\r\n", unknown.c_str()},
        {named + males, "\t 0.50\t 1.25\t 2.00\r\n", "\t\t\t\r\n", unknown.c_str()},
        {named + males + "Vecf female 0.75 12\nVtbw female 1.5 12\nFFM female 2.25 12\n",
         "\t 0.50\t 1.25\t 2.00\r\n", "\t 0.75\t 1.50\t 2.25\r\n",
         "Its +- columns: the equations' error for a new subject (1 SD), from coeff.see."},
        // Another set's file, and a subject not computed (zero Recf) beside
        // one that is: nothing unknown to say of the one not computed.
        {"coefficients 40.00,35.00 100.00,90.00 1.00,1.20 1.50,1.45\n" + males, "\t\t\t\r\n", "\t\t\t\r\n",
         unknown.c_str()},
    };
    spit("coeff.dat", kTrueFile);
    spit("sheet.txt", "S1 0 170 70 600 1000\nS2 1 160 60 650 1100\nS3 0 170 70 0 1000\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.see);
        spit("coeff.see", c.see);
        EXPECT_EQ(run({"sheet.txt"}), 1) << "S3 is not computed";
        std::string vol = slurp("sheet.VOL");
        EXPECT_NE(vol.find("%Fat  +-Vecf +-Vtbw  +-FFM\r\n"), std::string::npos) << vol;
        EXPECT_NE(vol.find(std::string("\t 81.4") + c.male_end), std::string::npos) << vol;
        size_t s2 = vol.find("   S2\t");
        ASSERT_NE(s2, std::string::npos) << vol;
        EXPECT_EQ(vol.substr(vol.find("\r\n", s2) - strlen(c.female_end) + 2, strlen(c.female_end)), c.female_end)
            << vol;
        EXPECT_NE(vol.find("   S3\t  0\t170.0\t 70.0\t   0.0\t 1000.0\t 0.00\t  0.00\t  0.0\t 0.00\t  0.00\t  0.0\t  "
                           "0.0\t  0.0\t\t\t\r\n"),
                  std::string::npos)
            << vol;
        EXPECT_NE(out.find(c.note), std::string::npos) << out;
    }
    // Only a computed subject without its error makes the note say unknown.
    spit("coeff.see", named + males);
    spit("sheet.txt", "S1 0 170 70 600 1000\nS3 1 170 70 0 1000\n");
    run({"sheet.txt"});
    EXPECT_NE(out.find("from coeff.see."), std::string::npos) << out;
}

TEST_F(Batch, WritesTheDefaultOutputAndProgressLines) {
    spit("coeff.dat", kTrueFile);
    spit("sheet.txt", "S1 0 170 70 600 1000\nS2 1 160 60 650 1100\n");
    ASSERT_EQ(run({"sheet.txt"}), 0) << err;
    EXPECT_NE(out.find("2 Subjects found in the input file."), std::string::npos) << out;
    EXPECT_NE(out.find("New Output Spreadsheet File is 'sheet.VOL'."), std::string::npos) << out;
    EXPECT_EQ(err, "");
    std::string vol = slurp("sheet.VOL");
    EXPECT_NE(vol.find("   S1\t  0\t170.0\t 70.0\t 600.0\t 1000.0\t 0.00\t  0.00\t  0.0\t 6.28\t 10.76\t 13.0"),
              std::string::npos)
        << vol;
    EXPECT_FALSE(std::filesystem::exists("coeff.new"));

    ASSERT_EQ(run({"sheet.txt", "other.vol"}), 0);
    EXPECT_TRUE(std::filesystem::exists("other.vol"));

    // The coefficient file of a directory copied from a DOS disk: the
    // program's own file is found whatever its case, as on the screens.
    std::filesystem::rename("coeff.dat", "COEFF.DAT");
    ASSERT_EQ(run({"sheet.txt", "upper.vol"}), 0) << err;
    EXPECT_EQ(slurp("upper.vol").substr(slurp("upper.vol").find('\n')),
              slurp("other.vol").substr(slurp("other.vol").find('\n')));
    std::filesystem::rename("COEFF.DAT", "coeff.dat");

    // Host paths of any length, as a shell gives them.
    std::string deep = dir.path() + "/" + std::string(90, 'd');
    std::filesystem::create_directory(deep);
    std::filesystem::copy_file("sheet.txt", deep + "/in.txt");
    ASSERT_EQ(run({deep + "/in.txt"}), 0) << err;
    EXPECT_TRUE(std::filesystem::exists(deep + "/in.VOL"));
}


TEST_F(Batch, RegressionScalesMalePecfBackToTheReference) {
    // Criteria made with male pECF 40; coeff.dat holds 44. Only males carry
    // Vecf criteria, so both pECF are scaled by the same factor 40/44.
    spit("coeff.dat", "44,35\n100,90\n1.0,1.2\n1.5,1.4\n");
    spit("ref.txt", reference_sheet(kTrue, 1, false));
    // Vtbw and FFM had no criteria: not all that was asked was done.
    ASSERT_EQ(run({"ref.txt", "--regress"}), 1) << err;
    std::string coeff_new = slurp("coeff.new");
    // Thirty characters are the first two lines, line ends included. The female pECF becomes 35 *
    // 40 / 44 = 31.82 though no female was in the sheet, and the pICF line stays as it was for
    // want of criteria.
    EXPECT_EQ(coeff_new.substr(0, 30), " 40.00, 31.82\r\n100.00, 90.00\r\n") << coeff_new;
    EXPECT_NE(out.find("New Pecf:  40.0,  31.8"), std::string::npos) << out;
    EXPECT_EQ(out.find("Successfully"), std::string::npos) << out;
    // The spreadsheet is written even though the run ends with status 1.
    EXPECT_TRUE(std::filesystem::exists("ref.VOL"));
    // Standard error says why not.
    EXPECT_NE(err.find("imputil volume: no new Picf coefficients: 0 subjects with a Vtbw criterion, "
                       "at least 3 needed"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("imputil volume: no new Decf and Dicf coefficients: 0 subjects with an FFM "
                       "criterion, at least 3 needed"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("no new Pecf"), std::string::npos) << err;
}

TEST_F(Batch, EveryRegressionThatGivesNoCoefficientsSaysWhy) {
    const struct {
        const char* what;
        std::string sheet;
        std::vector<const char*> told;
    } cases[] = {
        {"criteria for Vecf only", reference_sheet(kTrue, 1, true),
         {"no new Picf coefficients: 0 subjects with a Vtbw criterion, at least 3 needed",
          "no new Decf and Dicf coefficients: 0 subjects with an FFM criterion, at least 3 needed"}},
        {"men only", reference_sheet(kTrue, 7, false),
         {"no new Decf and Dicf coefficients: fewer than 3 female subjects have an FFM criterion"}},
        {"criteria far from the equations", [] {
             // Every subject gets a Vecf criterion of 10.5, while the equations give 6.28 for a
             // male with these measurements and coefficients (see the row of S1 above).
             std::string t;
             for (int i = 0; i < 6; i++)
                 t += "S" + std::to_string(i) + " " + std::to_string(i % 2) + " 170 70 600 1000 10.5\n";
             return t;
         }(),
         {"WARNING 400: ", "no new Pecf coefficients: a warning stopped it"}},
    };
    spit("coeff.dat", kTrueFile);
    for (const auto& c : cases) {
        // Only the sheet changes between cases. coeff.dat can stay, because a regression puts its
        // results in coeff.new.
        spit("ref.txt", c.sheet);
        EXPECT_EQ(run({"ref.txt", "--regress"}), 1) << c.what;
        for (const char* told : c.told) EXPECT_NE(err.find(told), std::string::npos) << c.what << "\n" << err;
    }
}

TEST_F(Batch, EveryWriteFailureNamesTheFileAndTheReason) {
    spit("coeff.dat", kTrueFile);
    const std::string sheet = reference_sheet(kTrue, 7, true);
    spit("ref.txt", sheet);
    std::filesystem::create_directory("ro");
    chmod("ro", 0555);
    // A directory under the output's name gives a failure with another reason than a refused
    // permission, and the message must tell the two apart.
    std::filesystem::create_directory("taken.vol");
    int status = run({"ref.txt", "ro/out.vol"});
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("Error 306: Can't Write File ro/out.vol: Permission denied"), std::string::npos) << err;
    chmod("ro", 0755);
    EXPECT_EQ(run({"ref.txt", "taken.vol"}), 1);
    EXPECT_NE(err.find("Error 306: Can't Write File taken.vol: Is a directory"), std::string::npos) << err;

    spit("coeff.new", "old\r\n");
    chmod("coeff.new", 0444);
    EXPECT_EQ(run({"ref.txt", "--regress"}), 1);
    EXPECT_NE(err.find("Error 306: Can't Write File coeff.new: Permission denied"), std::string::npos) << err;
    chmod("coeff.new", 0644);

    // A full disk (or the stand-in's file-size limit).
    {
        // FullDisk raises 512 to 4096, one page, which the 4000 bytes of filler take up, so
        // nothing is left for the spreadsheet. Without a mount no filler is needed: a file may
        // then not grow past 512 bytes, and the output goes to the current directory. The block
        // ends before the checks so that the destructor has unmounted the disk or lifted the limit
        // by then.
        FullDisk disk(512);  // a tmpfs of its smallest, one page, filled
        std::string out_dir = disk.mounted() ? disk.path() : ".";
        if (disk.mounted()) spit(out_dir + "/filler", std::string(4000, 'x'));
        status = run({"ref.txt", out_dir + "/full.vol"});
    }
    EXPECT_EQ(status, 1);
    // The first reason is that of the full tmpfs, the second that of the file-size limit. The
    // directory's name is random, hence the pattern.
    EXPECT_TRUE(std::regex_search(err, std::regex("Error 306: Can't Write File .*full\\.vol: "
                                                  "(No space left on device|File too large)")))
        << err;
}

// Every file the run reads or writes is a file of its own: an output named
// as coeff.dat, as another output or as an output of another kind is
// refused before anything is written.
TEST_F(Batch, NoOutputTakesThePlaceOfAnInputOrAnotherOutput) {
    spit("coeff.dat", kTrueFile);
    spit("ref.txt", reference_sheet(kTrue, 7, true));
    // Old contents show whether a refused run touched the file; an absent file would only show
    // that none was created.
    spit("coeff.new", "old new\r\n");
    // Names are compared as files, not as typed: ./COEFF.DAT is coeff.dat. Where two outputs
    // clash, the message refuses one and names the other's role. ref.VOL and ref.VAL are the
    // default names made from ref.txt.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"ref.txt", "coeff.dat"}, "cannot write coeff.dat: it is the coefficient file coeff.dat"},
        {{"ref.txt", "./COEFF.DAT"}, "cannot write ./COEFF.DAT: it is the coefficient file coeff.dat"},
        {{"ref.txt", "coeff.new", "--regress"}, "cannot write coeff.new: it is the spreadsheet coeff.new"},
        {{"ref.txt", "ref.VAL", "--regress", "--validate"},
         "cannot write ref.VAL: it is the spreadsheet ref.VAL"},
        {{"ref.txt", "--regress", "--validate", "--report", "coeff.dat"},
         "cannot write coeff.dat: it is the coefficient file coeff.dat"},
        {{"ref.txt", "--regress", "--validate", "--report", "ref.VOL"},
         "cannot write ref.VOL: it is the spreadsheet ref.VOL"},
        {{"ref.txt", "--regress", "--validate", "--report", "ref.VAL"},
         "cannot write ref.VAL: it is the validation table ref.VAL"},
        {{"ref.txt", "--regress", "--validate", "--report", "coeff.new"},
         "cannot write coeff.new: it is the new coefficients coeff.new"},
        {{"ref.txt", "--regress", "--validate", "--report", "ref.txt"},
         "cannot write ref.txt: it is the input sheet ref.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.args), 1) << c.message;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(slurp("coeff.dat"), kTrueFile);
        EXPECT_EQ(slurp("coeff.new"), "old new\r\n");
        // Still coeff.dat, ref.txt and coeff.new: the outputs that clashed with nothing were not
        // written either.
        EXPECT_EQ(files(), 3u) << c.message;
    }
}

// The example "coeff.dat" that `make demo` writes: a regression started from
// it ends without a warning on criteria it predicts itself.
TEST_F(Batch, TheDemosExampleCoefficientsPassTheRegressionsChecks) {
    std::string script = slurp(std::string(KV_SOURCE_DIR) + "/scripts/demo.sh");
    size_t open = script.find("example='");
    ASSERT_NE(open, std::string::npos);
    size_t close = script.find('\'', open + 9);
    // 9 is the length of example=' and the text runs up to the closing quote.
    std::string text = script.substr(open + 9, close - open - 9);
    // The script spells a line end as the four characters \r\n, not as control characters. Each
    // round turns one into a real line break, which cannot match again, so the loop ends.
    for (size_t k; (k = text.find("\\r\\n")) != std::string::npos;) text.replace(k, 4, "\n");
    COEFFS c;
    // In the order of the file, male before female on each line, so that the loop below reads one
    // line per round: i = 2 fills the two pICF.
    double* v[8] = {&c.male.pECF, &c.female.pECF, &c.male.pICF, &c.female.pICF,
                    &c.male.dECF, &c.female.dECF, &c.male.dICF, &c.female.dICF};
    std::istringstream in(text);
    char comma;
    for (int i = 0; i < 8; i += 2) ASSERT_TRUE(in >> *v[i] >> comma >> *v[i + 1]) << text;
    spit("coeff.dat", text);
    // The criteria come from the script's own coefficients, so a warning could not be blamed on
    // the data.
    spit("ref.txt", reference_sheet(c, 7, true));
    EXPECT_EQ(run({"ref.txt", "--regress"}), 0) << out << err;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

// A dICF search that reaches its bound keeps the values reached: told once
// for each gender's search, and no failure of the run. The left-out
// regressions of --validate reach it too, and tell it to no one.
TEST_F(Batch, ADicfSearchEndedAtItsBoundIsToldOnceAndIsNoFailure) {
    COEFFS truth = kTrue;
    truth.male.dICF = truth.female.dICF = 2.4;
    spit("coeff.dat", "40,35\n100,90\n1.0,1.2\n1.9,1.9\n");
    spit("ref.txt", reference_sheet(truth, 7, true));
    const std::vector<std::vector<std::string>> runs = {
        {"ref.txt", "--regress"}, {"ref.txt", "--regress", "--validate", "-j", "1"},
        {"ref.txt", "--regress", "--validate", "-j", "4"}};
    for (const std::vector<std::string>& args : runs) {
        SCOPED_TRACE(args.size());
        std::filesystem::remove("coeff.new");
        EXPECT_EQ(run(args), 0) << out << err;
        int told = 0;
        for (size_t at = err.find("WARNING 406: "); at != std::string::npos; at = err.find("WARNING 406: ", at + 1))
            told++;
        EXPECT_EQ(told, 2) << err;  // the male search and the female one
        EXPECT_NE(err.find("Dicf is more than 2.0: its search ended at that bound."), std::string::npos) << err;
        EXPECT_NE(out.find("New Coefficients were Successfully Computed"), std::string::npos) << out;
        EXPECT_TRUE(std::filesystem::exists("coeff.new"));
    }
}

// A female search that walks beyond 1.2 times the male figure (401 for
// pECF, 404 for pICF) keeps the values it reached: the regression derives
// them, says which search stopped at that bound, and is no failure.
TEST_F(Batch, AFemaleSearchEndedAtTheMaleBoundKeepsItsValuesAndIsNoFailure) {
    struct Case {
        int code;
        const char* search;
        const char* derived;  // the result line with the female value beyond the start
    } cases[] = {
        {401, "the female Pecf search ended at that bound", "New Pecf: "},
        {404, "the female Picf search ended at that bound", "New Picf: "},
    };
    for (const Case& c : cases) {
        // The female figure 1.3 times the male one, well inside the band
        // around the original female figure.
        COEFFS truth = kTrue;
        if (c.code == 401) {
            truth.female.pECF = 52;
            spit("coeff.dat", "40,45\n100,90\n1.0,1.2\n1.5,1.4\n");
        } else {
            truth.female.pICF = 130;
            spit("coeff.dat", "40,35\n100,110\n1.0,1.2\n1.5,1.4\n");
        }
        spit("ref.txt", reference_sheet(truth, 7, true));
        std::filesystem::remove("coeff.new");
        EXPECT_EQ(run({"ref.txt", "--regress"}), 0) << c.code << "\n" << out << err;
        std::string warning = "WARNING " + std::to_string(c.code) + ": ";
        EXPECT_NE(err.find(warning), std::string::npos) << err;
        EXPECT_NE(err.find(c.search), std::string::npos) << err;
        EXPECT_EQ(err.find("no new"), std::string::npos) << err;
        EXPECT_NE(out.find(c.derived), std::string::npos) << out;
        EXPECT_NE(out.find("New Coefficients were Successfully Computed"), std::string::npos) << out;
        ASSERT_TRUE(std::filesystem::exists("coeff.new")) << c.code;
        EXPECT_NE(slurp("coeff.new"), " 40.00, 35.00\r\n100.00, 90.00\r\n  1.00,  1.20\r\n  1.50,  1.40\r\n")
            << c.code;
    }
}

// A warning that stops one gender's Decf/Dicf search while the other's
// settles: the message names the gender whose coefficients stay.
TEST_F(Batch, ADecfWarningOfOneGenderNamesItAndTheOtherIsNew) {
    COEFFS truth = kTrue;
    truth.male.dECF = 2.2;  // more than 1.5 times the male 1.0 of coeff.dat
    spit("coeff.dat", kTrueFile);
    spit("ref.txt", reference_sheet(truth, 7, true));
    EXPECT_EQ(run({"ref.txt", "--regress"}), 1) << out << err;
    EXPECT_NE(err.find("WARNING 405: "), std::string::npos) << err;
    EXPECT_NE(err.find("no new male Decf and Dicf coefficients: a warning stopped their search (the female "
                       "ones are new)"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("no new Decf and Dicf"), std::string::npos) << err;
}

TEST_F(Batch, RegressionOnExactCriteriaKeepsTheCoefficients) {
    spit("coeff.dat", kTrueFile);
    spit("ref.txt", reference_sheet(kTrue, 7, true));
    ASSERT_EQ(run({"ref.txt", "--regress"}), 0) << err;
    // The searches must end where they began. Values are written with two decimals, padded to six
    // characters, and lines end in CR LF whatever coeff.dat used.
    EXPECT_EQ(slurp("coeff.new"), " 40.00, 35.00\r\n100.00, 90.00\r\n  1.00,  1.20\r\n  1.50,  1.40\r\n");
    EXPECT_NE(out.find("New Coefficients were Successfully Computed\nand Stored in file 'coeff.new'."),
              std::string::npos)
        << out;
    // Entry 0 is for Vecf, 1 for Vtbw and 2 for FFM. The criteria were rounded when written, so
    // the match is near and not exact.
    EXPECT_NEAR(Stat_Result[0].pearson, 1.0, 1e-9);
    EXPECT_NEAR(Stat_Result[2].offset, 0.0, 1e-6);
    // The results, not the steps of the searches that reached them.
    for (const char* result : {"New Pecf: ", "New Picf: ", "New Decf, Dicf: "})
        EXPECT_NE(out.find(result), std::string::npos) << result << "\n" << out;
    for (const char* step : {"Pecf-male", "Picf-male", "Decf_m  Decf_f", "Multiplication factor"})
        EXPECT_EQ(out.find(step), std::string::npos) << step << "\n" << out;
}

TEST_F(Batch, ASubjectNotComputedTakesNoPartInStatisticsOrRegression) {
    // Z's Ricf of 0 leaves its Vtbw and FFM uncomputed: its criteria have
    // nothing to be compared with. Its Vecf is computed and counts.
    spit("coeff.dat", kTrueFile);
    std::string sheet = reference_sheet(kTrue, 7, true);
    spit("ref.txt", sheet);
    ASSERT_EQ(run({"ref.txt"}), 0) << err;
    // Copied because the next run overwrites Stat_Result.
    const STATISTIC clean[3] = {Stat_Result[0], Stat_Result[1], Stat_Result[2]};
    RECORD z;
    z.height = 170, z.weight = 70, z.recf = 600, z.ricf = 1000;
    char line[120];
    snprintf(line, sizeof line, "Z 0 170 70 600 0 %.6f 30.0 50.0\n",
             V_ECF_Function(&z, kTrue.male.pECF, kTrue.female.pECF));
    spit("ref.txt", sheet + line);
    EXPECT_EQ(run({"ref.txt"}), 1);
    EXPECT_NE(err.find("Error 307: Divide by zero at line 13, subject Z"), std::string::npos) << err;
    EXPECT_NEAR(Stat_Result[0].pearson, 1.0, 1e-9);
    for (int q = 1; q < 3; q++) {
        EXPECT_DOUBLE_EQ(Stat_Result[q].pearson, clean[q].pearson) << q;
        EXPECT_DOUBLE_EQ(Stat_Result[q].offset, clean[q].offset) << q;
    }
    EXPECT_EQ(run({"ref.txt", "--regress"}), 1);
    // Status 1 is for Z alone; the coefficients come out as they do without it.
    EXPECT_EQ(slurp("coeff.new"), " 40.00, 35.00\r\n100.00, 90.00\r\n  1.00,  1.20\r\n  1.50,  1.40\r\n")
        << out << err;
    size_t first = err.find("subject Z");
    EXPECT_EQ(err.find("subject Z", first + 1), std::string::npos) << "told once: " << err;
}

}  // namespace
