/*
 * Runs whole multiple-case estimations on small sheets and compares the resulting spreadsheet,
 * standard output and standard error with exact expectations. A test writes its input with spit,
 * calls run with a mode, then reads the result back with slurp. The program takes its file names
 * and its statistics from globals, so the fixture sets these again before each test. Mode 1 starts
 * a new spreadsheet and mode 2 adds to an existing one; the result is 1 for success, 0 for a
 * failed write and -1 for a missing sheet.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>

#include "imputil/core/run.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/volume.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

namespace {

// Frees the old buffer before copying, so v must not point into *p, and *p must be null or come
// from new[].
void set_name(char** p, const char* v) {
    delete[] *p;
    *p = new char[strlen(v) + 1];
    strcpy(*p, v);
}

// A multiple-case run on a sheet in a fresh directory with the reference
// coefficients; the date is 2026-01-15 and the time 9:05:04.
class Spreadsheet : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        run_context.batch = true;
        // 9:05:04 is 9 * 3600 + 5 * 60 + 4 = 32704 seconds. The extra half second keeps the clock
        // inside second 4 after the cast cuts the product down to a whole tick.
        clock_use_virtual(uint32_t(32704.5 * TICKS_PER_DAY / 86400));
        ASSERT_TRUE(Alloc_Input_Sheet());
        // One row per coefficient, male then female: pECF, pICF, dECF, dICF.
        spit("coeff.dat", "40,35\n100,90\n1.0,1.2\n1.5,1.4\n");
        set_name(&Inp_File, "SHEET.TXT");
        set_name(&Outp_File, "SHEET.VOL");
        Produce_New_Coeff = 0;
        // The statistics are global and end up in the spreadsheet's last rows, so values from an
        // earlier test would show there.
        for (STATISTIC& s : Stat_Result) s = {0.0, 0.0, 0.0};
    }
    void TearDown() override {
        Free_Input_Sheet();
        run_context.batch = false;
        clock_use_real();
    }
    // Replaces out and err on each call, so a test that runs twice must check the first messages
    // before the second run.
    int16_t run(int16_t mode) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int16_t r = MultipleCase(mode);
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return r;
    }
    TempDir dir;
    std::string out, err;
};

const char kHeading[] =
    "Generated as of 1-15-2026   at  9:05:4\r\n"
    "                                                         --- Predicted ---\r\n"
    "  ID  Gen  Ht     Wt   Recf   Ricf    Vecf   Vtbw   FFM  Vecf  Vtbw   FFM   Fat   %Fat  +-Vecf +-Vtbw  +-FFM\r\n";

TEST_F(Spreadsheet, FreshFileByteForByte) {
    spit("SHEET.TXT", "S1 0 170 70 600 1000\n\"A B\",1,170,70,600,1000,6.5\n");
    // The fat columns follow from the others: 70.0 - 13.0 = 57.0, and 57.0 / 70 is 81.4 percent.
    ASSERT_EQ(run(1), 1);
    std::string expected = std::string(kHeading) +
        "   S1\t  0\t170.0\t 70.0\t 600.0\t 1000.0\t 0.00\t  0.00\t  0.0\t 6.28\t 10.76\t 13.0\t 57.0\t 81.4\t\t\t\r\n";
    std::string vol = slurp("SHEET.VOL");
    // An assertion that ends the test, because the search for the next row relies on this length.
    ASSERT_EQ(vol.substr(0, expected.size()), expected);
    // The female row uses the female coefficients only.
    char female[160];
    RECORD f;
    f.gender = 1, f.height = 170, f.weight = 70, f.recf = 600, f.ricf = 1000;
    snprintf(female, sizeof female, "\"A B\"\t  1\t170.0\t 70.0\t 600.0\t 1000.0\t 6.50\t  0.00\t  0.0\t%5.2f\t",
             V_ECF_Function(&f, 40, 35));
    // Comparing the position, not just the presence, shows that the second row starts right where
    // the first one ends.
    EXPECT_EQ(vol.find(female), expected.size()) << vol;
    // One Vecf criterion among two subjects yields no statistics, so the three closing rows keep
    // the zeros set in SetUp.
    EXPECT_NE(vol.find("\r\n\r\n\r\n"
                       "r\t0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.000000\t0.000000\t0.000000\r\n"
                       "SEE\t0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.000000\t0.000000\t0.000000\r\n"
                       "OFFSET\t0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.000000\t0.000000\t0.000000\r\n"),
              std::string::npos)
        << vol;
    EXPECT_EQ(vol.size(), vol.rfind("\r\n") + 2);
    EXPECT_NE(out.find("2 Subjects found in the input file."), std::string::npos) << out;
    EXPECT_NE(out.find("New Output Spreadsheet File is 'SHEET.VOL'."), std::string::npos);
}

// In this mode neither the headings nor the statistics rows are written, and the old text stays in
// front.
TEST_F(Spreadsheet, AppendModeAddsRowsOnly) {
    spit("SHEET.TXT", "S1 0 170 70 600 1000\n");
    spit("SHEET.VOL", "old row\r\n");
    ASSERT_EQ(run(2), 1);
    EXPECT_EQ(slurp("SHEET.VOL"),
              "old row\r\n   S1\t  0\t170.0\t 70.0\t 600.0\t 1000.0\t 0.00\t  0.00\t  0.0\t 6.28\t 10.76\t 13.0\t "
              "57.0\t 81.4\t\t\t\r\n");
}

TEST_F(Spreadsheet, ReadsItsOwnSpreadsheetBack) {
    std::string sheet;
    // Subject i has height 160 + 5i, Vecf 6 + i and Vtbw 11 + i, so M3 reads 175, 9 and 14.
    for (int i = 0; i < 4; i++)
        sheet += "M" + std::to_string(i) + " 0 " + std::to_string(160 + 5 * i) + " 70 600 1000 " +
                 std::to_string(6 + i) + " " + std::to_string(11 + i) + " 13\n";
    spit("SHEET.TXT", sheet);
    ASSERT_EQ(run(1), 1);
    EXPECT_NE(Stat_Result[0].pearson, 0.0);  // four Vecf criteria give statistics

    set_name(&Inp_File, "SHEET.VOL");
    set_name(&Outp_File, "AGAIN.VOL");
    ASSERT_EQ(run(1), 1);
    // Heading lines skipped; the three statistics rows are subjects with
    // Recf 0, each reported as a division by zero.
    EXPECT_EQ(subject_count, 7);
    EXPECT_STREQ(input_sheet[3].id, "M3");
    EXPECT_DOUBLE_EQ(input_sheet[3].vecf, 9.0);
    EXPECT_DOUBLE_EQ(input_sheet[3].vtbw, 14.0);
    EXPECT_STREQ(input_sheet[4].id, "r");
    EXPECT_STREQ(input_sheet[6].id, "OFFSET");
    size_t boxes = 0;
    for (size_t at = err.find("Error 307: "); at != std::string::npos; at = err.find("Error 307: ", at + 1))
        boxes++;
    EXPECT_GE(boxes, 3u) << err;
    // The zero-weight subjects get 0.0 percent fat, nothing undefined.
    std::string vol = slurp("AGAIN.VOL");
    EXPECT_EQ(vol.find("nan"), std::string::npos) << vol;
    EXPECT_EQ(vol.find("inf"), std::string::npos) << vol;
}

TEST_F(Spreadsheet, FailedWriteIsReportedAndOldFileKept) {
    spit("SHEET.TXT", "S1 0 170 70 600 1000\n");
    spit("SHEET.VOL", "old\r\n");
    // A file size limit stands in for a full disk.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    // Only the soft limit is lowered. The hard limit stays, so the old value can be put back
    // without special rights.
    struct rlimit small = old_limit;
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    int16_t r = run(1);
    // The limit holds for the whole process, so it is lifted before anything else is written.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    EXPECT_EQ(r, 0);
    EXPECT_NE(err.find("Error 306: "), std::string::npos) << err;
    EXPECT_EQ(out.find("New Output Spreadsheet File"), std::string::npos);
    EXPECT_EQ(slurp("SHEET.VOL"), "old\r\n");

    // With the limit lifted, the missing directory alone must cause this failure.
    set_name(&Outp_File, "NODIR\\SHEET.VOL");
    EXPECT_EQ(run(1), 0);
    EXPECT_NE(err.find("Error 306: "), std::string::npos) << err;
}

TEST_F(Spreadsheet, MissingSheetWritesNothing) {
    ASSERT_EQ(run(1), -1);
    EXPECT_FALSE(std::filesystem::exists("SHEET.VOL"));
}

}  // namespace
