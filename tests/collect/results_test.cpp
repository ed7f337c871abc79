// The result screens, the data file's bytes and the existing-file question.
#include "tests/collect/collect_fixture.h"

#include "imputil/files/file.h"
#include "imputil/model/model.h"
#include "imputil/model/model2.h"
#include "imputil/model/model_batch.h"
#include "sim/tissue.h"
#include "tests/support/full_disk.h"

#include <cmath>
#include <limits>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

using Results = CollectTest;

// Packs the records back to back into the exchange file, as a driver run would leave them, so the
// result functions can be called without fake_driver. The file is replaced each time; readings of
// an earlier call do not stay.
void write_records(const std::vector<RECORD1>& recs) {
    std::vector<uint8_t> out;
    for (const RECORD1& r : recs) {
        uint8_t b[RECORD1_SIZE];
        pack_record(r, b);
        out.insert(out.end(), b, b + RECORD1_SIZE);
    }
    CollectTest::write_bytes(EXCHANGE_FILE, out);
}

TEST_F(Results, DataFileLinesByteForByte) {
    Deft_Conf.delimiter = 1;  // TAB
    // Called before the save because the case header checked below carries the virtual clock's
    // date and time.
    GetDate();
    // Each value is rounded to one decimal and padded to five characters: -45.06 becomes "-45.1"
    // and -5.03 becomes " -5.0". A space and the delimiter stand before each value, while the
    // frequency itself is not padded.
    write_records({{50, 0, 0, 0, 512.34f, -45.06f, 514.32f, -5.03f}});
    // A writable array, not a literal: SavingDataFile may change the caller's mode, as the test
    // with the unwritable file shows.
    char mode[3] = "w";
    EXPECT_EQ(SavingDataFile(Deft_Conf.data_file, mode, 1), 1);
    EXPECT_EQ(text_of("KAVREN.DAT"), "0001\r\n 3-07-2026\r\n 9:05:04\r\n50 \t512.3 \t-45.1 \t514.3 \t -5.0\r\n");

    // Further saves append; without a header only the data lines.
    Deft_Conf.delimiter = 2;
    std::vector<RECORD1> recs;
    for (int i = 1; i <= 51; i++) recs.push_back({int16_t(i), 0, 0, 0, float(i), 0, 0, 0});
    write_records(recs);
    strcpy(mode, "a");
    EXPECT_EQ(SavingDataFile(Deft_Conf.data_file, mode, 0), 1);
    std::string text = text_of("KAVREN.DAT");
    // The CR LF in front of the 1 ends the last line of the first save. Finding both together
    // proves that the save was appended and that no header came between.
    EXPECT_NE(text.find("\r\n1 ,  1.0 ,  0.0 ,  0.0 ,  0.0\r\n2 ,"), std::string::npos);
    // The last line is 32 characters with its CR LF, so this compares it whole and shows that
    // record 51 was not dropped.
    EXPECT_EQ(text.substr(text.size() - 32), "51 , 51.0 ,  0.0 ,  0.0 ,  0.0\r\n");

    // "w" replaces the file.
    Deft_Conf.delimiter = 0;
    write_records({{7, 0, 0, 0, 1, 2, 3, 4}});
    strcpy(mode, "w");
    EXPECT_EQ(SavingDataFile(Deft_Conf.data_file, mode, 0), 1);
    EXPECT_EQ(text_of("KAVREN.DAT"), "7    1.0    2.0    3.0    4.0\r\n");
}

struct FITTED {
    int set;
    std::string case_text;
    float recf;
    int points;
};

// What the data collection writes with each delimiter of the setup,
// modelling reads: three subjects of different bodies, each saved with
// another delimiter, are three sets, each fitted to its own body under its
// own name. A reading that is no number is told with its file and line and
// left out of its set, which keeps its name and its other points.
TEST_F(Results, ModellingReadsTheDataFileOfEveryDelimiter) {
    GetDate();
    const struct {
        const char* id;
        int delimiter;
        double recf;
    } subjects[] = {{"SUBJ_A", 0, 500}, {"SUBJ_B", 2, 700}, {"SUBJ_C", 1, 900}};
    char mode[3] = "w";
    for (const auto& s : subjects) {
        snprintf(Deft_Conf.case_number, sizeof Deft_Conf.case_number, "%s", s.id);
        Deft_Conf.delimiter = int16_t(s.delimiter);
        TISSUE t;
        t.recf = s.recf;
        std::vector<RECORD1> recs;
        for (int i = 0; i < 25; i++) {
            int f = int(std::lround(5 * std::pow(200.0, i / 24.0)));
            double r, xc;
            tissue_model(t, f, &r, &xc);
            recs.push_back({int16_t(f), 0, 0, 0, float(r), float(-xc), float(std::hypot(r, xc)),
                            float(std::atan2(xc, r) * 180 / M_PI)});
        }
        if (s.delimiter == 2) recs[10].reactance = recs[11].phase = std::numeric_limits<float>::quiet_NaN();
        write_records(recs);
        ASSERT_EQ(SavingDataFile(Deft_Conf.data_file, mode, 1), 1);
        strcpy(mode, "a");
    }
    const std::string text = text_of("KAVREN.DAT");
    ASSERT_NE(text.find("\r\n5 ,"), std::string::npos) << text;
    ASSERT_NE(text.find(" ,  nan ,"), std::string::npos) << text;

    testing::internal::CaptureStderr();
    std::vector<BATCH_SET> sets;
    int status = model_file_batch("KAVREN.DAT", 1, &sets);
    std::string err = testing::internal::GetCapturedStderr();
    std::vector<FITTED> fitted_sets;
    for (size_t set = 0; set < sets.size(); set++)
        if (sets[set].fitted)
            fitted_sets.push_back({int(set), file_header_data[set].case_text, sets[set].fit.recf,
                                   sets[set].fit.points});
    EXPECT_EQ(status, 0) << err;
    EXPECT_FALSE(model_batch_did_all()) << "two readings were left out";
    // SUBJ_B's header on line 29, its data from line 32: the 11th and 12th.
    EXPECT_EQ(err,
              "KAVREN.DAT line 42: data line cannot be read, left out of SUBJ_B: 45 ,576.7 ,  nan ,581.1 ,  7.1\n"
              "KAVREN.DAT line 43: data line cannot be read, left out of SUBJ_B: 57 ,563.7 ,-70.0 ,568.0 ,  nan\n");
    ASSERT_EQ(fitted_sets.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(fitted_sets[i].case_text, subjects[i].id);
        EXPECT_NEAR(fitted_sets[i].recf, subjects[i].recf, 2) << subjects[i].id;
        EXPECT_EQ(fitted_sets[i].points, i == 1 ? 23 : 25) << subjects[i].id;
    }
    delete[] file_header_data;
    file_header_data = nullptr;
}

TEST_F(Results, AnyReadingKeepsItsLineWholeAndTheNextLineApart) {
    // Records of another driver may hold the largest floats; each line still
    // ends with its CR LF, so the next case starts a line of its own.
    Deft_Conf.delimiter = 0;  // SPACE
    GetDate();
    const float big = std::numeric_limits<float>::max();
    // The largest float prints as 39 digits and ".0", 41 characters. With four of them, the
    // separators and one minus sign the data line is 175 characters long before its CR LF.
    write_records({{50, 0, 0, 0, big, -big, big, big}});
    char mode[3] = "w";
    ASSERT_EQ(SavingDataFile(Deft_Conf.data_file, mode, 1), 1);
    strcpy(mode, "a");
    // The second save has a header too: had the first lost its line end, this 0001 would stand on
    // the same line as the last value.
    ASSERT_EQ(SavingDataFile(Deft_Conf.data_file, mode, 1), 1);
    const std::string digits = "340282346638528859811704183484516925440.0";
    const std::string data = "50  " + digits + "  -" + digits + "  " + digits + "  " + digits;
    const std::string save = "0001\r\n 3-07-2026\r\n 9:05:04\r\n" + data + "\r\n";
    EXPECT_EQ(text_of("KAVREN.DAT"), save + save);
}

// A data file that is a device or a pipe gets the save's lines written into
// it, in either mode, and stays what it was: nothing is read back from it
// and no file takes its place.
TEST_F(Results, ADataFileThatIsADeviceOrAPipeIsWrittenIntoAsItIs) {
    Deft_Conf.delimiter = 0;
    GetDate();
    write_records({{50, 0, 0, 0, 1, 2, 3, 4}});
    ASSERT_EQ(mkfifo("KAVREN.DAT", 0666), 0);
    int reader = open("KAVREN.DAT", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const char* m : {"a", "w"}) {
        char mode[3];
        strcpy(mode, m);
        EXPECT_EQ(SavingDataFile(Deft_Conf.data_file, mode, 0), 1) << m;
    }
    char buf[256];
    ssize_t n = read(reader, buf, sizeof buf);
    close(reader);
    EXPECT_EQ(std::string(buf, size_t(std::max<ssize_t>(n, 0))), "50    1.0    2.0    3.0    4.0\r\n"
                                                                  "50    1.0    2.0    3.0    4.0\r\n");
    struct stat st;
    ASSERT_EQ(lstat("KAVREN.DAT", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    unlink("KAVREN.DAT");
    if (mknod("KAVREN.DAT", S_IFCHR | 0666, makedev(1, 5)) == 0) {  // /dev/zero's: endless to read
        char mode[3] = "a";
        EXPECT_EQ(SavingDataFile(Deft_Conf.data_file, mode, 1), 1);
        ASSERT_EQ(lstat("KAVREN.DAT", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
}

TEST_F(Results, AFileThatCannotBeWrittenIsNamedAndAnotherNameTakesTheReadings) {
    GetDate();
    write_records({{50, 0, 0, 0, 1, 2, 3, 4}});
    snprintf(Deft_Conf.data_file, sizeof Deft_Conf.data_file, "NODIR\\KAVREN.DAT");
    char mode[3] = "a";
    // Queued before the call, since SavingDataFile takes its keys from the script and returns only
    // when the whole dialogue is over.
    expect_error("Can't open the output file NODIR\\KAVREN.DAT: No such file or directory");
    // The name prompt again: a new name replaces the old one.
    script.check([] { EXPECT_TRUE(row_has(5, "The present output data file is named")); })
        .type("GOOD.DAT\r");
    EXPECT_EQ(SavingDataFile(Deft_Conf.data_file, mode, 1), 1);
    EXPECT_STREQ(Deft_Conf.data_file, "GOOD.DAT");
    EXPECT_EQ(text_of("GOOD.DAT").substr(0, 6), "0001\r\n");
    // The mode was "a" on entry. GOOD.DAT did not exist, so the caller's own mode and file name
    // are both changed to match the new file.
    EXPECT_EQ(mode[0], 'w');
    const std::string saved = text_of("GOOD.DAT");

    // ESC at the prompt gives the save up; nothing is written anywhere.
    snprintf(Deft_Conf.data_file, sizeof Deft_Conf.data_file, "NODIR\\KAVREN.DAT");
    expect_error("Can't open the output file");
    script.key(27);
    // 0 tells the caller that nothing was saved; the readings were there, but no file took them.
    EXPECT_EQ(SavingDataFile(Deft_Conf.data_file, mode, 1), 0);
    EXPECT_EQ(text_of("GOOD.DAT"), saved);
}

TEST_F(Results, OnAFullDiskTheDataFileKeepsWhatItHeld) {
    GetDate();
    std::vector<RECORD1> recs;
    for (int i = 1; i <= 60; i++) recs.push_back({int16_t(i), 0, 0, 0, 500, -40, 510, -5});
    write_records(recs);
    // The 3000 bytes held and 60 new lines of 31 or 32 characters, about 1900 bytes, come to more
    // than 4096, so the append cannot be completed.
    const std::string held(3000, 'x');
    FullDisk disk(4096);
    // Where the small disk could not be mounted the test runs in the current directory and expects
    // the same outcome.
    std::string dir = disk.mounted() ? disk.path() : std::string(".");
    std::string name = dir + "/KAVREN.DAT";
    write_text(name.c_str(), held);
    snprintf(Deft_Conf.data_file, sizeof Deft_Conf.data_file, "%s", name.c_str());
    char mode[3] = "a";
    expect_error("Can't open the output file");
    script.key(27);
    EXPECT_EQ(SavingDataFile(Deft_Conf.data_file, mode, 1), 0);
    // An append that broke off halfway would leave some new lines behind the x's; the file must be
    // exactly as before.
    EXPECT_EQ(text_of(name.c_str()), held);
}

TEST_F(Results, CheckFileChoices) {
    char missing[] = "none.dat";
    // A missing file raises no question. The answer is the number that means overwriting in the
    // menu concerned: 2 where appending is offered as well (7), 1 where it is not (6).
    EXPECT_EQ(CheckFile(missing, 7), 2);
    EXPECT_EQ(CheckFile(missing, 6), 1);
    write_text("data.dat", "x");
    char name[] = "data.dat";
    for (int key : {'1', '2', '3'}) {
        script.check([] {
            EXPECT_TRUE(row_has(8, "DATA.DAT already exists, would you like to:"));
            EXPECT_TRUE(row_has(10, "1. Append to the end of file"));
            EXPECT_TRUE(row_has(12, "3. Cancel operation"));
        }).key(key);
        EXPECT_EQ(CheckFile(name, 7), key - '0');
    }
    script.check([] {
        EXPECT_TRUE(row_has(10, "1. Over write"));
        EXPECT_TRUE(row_has(11, "2. Cancel operation"));
    }).key('2');
    // The same 2 means cancel here, so a caller must read the result together with the number it
    // passed.
    EXPECT_EQ(CheckFile(name, 6), 2);
    // The name is put into capitals in the caller's own array.
    EXPECT_STREQ(name, "DATA.DAT");
}

TEST_F(Results, RawDataFillsTwoColumnsAndScrolls) {
    std::vector<RECORD1> recs;
    // 2.25 has an exact binary form, so rounding to one decimal is a tie, and it goes to the even
    // digit: 2.2 on the screen.
    for (int i = 1; i <= 25; i++) recs.push_back({int16_t(i), 0, 0, 0, 100.0f + i, -1.5f, 200.0f, 2.25f});
    write_records(recs);
    GetDate();
    Display_Raw_Data();
    // The screen shows the date without the padding the data file has: 3-7-2026 here, " 3-07-2026"
    // there.
    EXPECT_EQ(screen_text(10, 19, 8), "3-7-2026");
    EXPECT_EQ(screen_text(10, 34, 7), "9:05:04");
    EXPECT_EQ(screen_attr(10, 34), ATTR_WHITE);
    // Three scrolls: row 13 holds records 7 and 8, row 22 record 25 alone.
    EXPECT_EQ(screen_text(13, 0, 34), "   7    107.0  -1.5    200.0   2.2");
    EXPECT_EQ(screen_text(13, 40, 4), "   8");
    EXPECT_EQ(screen_text(21, 0, 4), "  23");
    EXPECT_EQ(screen_text(21, 40, 4), "  24");
    EXPECT_EQ(screen_text(22, 0, 4), "  25");
    // With 25 records the last row has no right half. It must be blank, not show what stood there
    // before the scroll.
    EXPECT_EQ(screen_text(22, 40, 4), "    ");
}

TEST_F(Results, HeadersOfTheModes) {
    PlaceHeader(1);
    EXPECT_TRUE(row_has(10, "Please Wait"));
    EXPECT_EQ(screen_attr(10, 34), ATTR_BLINK_CYAN);
    EXPECT_EQ(screen_text(13, 13, 5), "as of");
    EXPECT_EQ(screen_text(15, 13, 4), "Freq");
    EXPECT_TRUE(row_has(19, "Ratios ( 1st/2nd )"));
    EXPECT_TRUE(row_has(24, "Press any key to continue..."));
    // A cleared screen keeps the next checks from passing on text of the header before. The script
    // is installed again after each reset, as SetUp does.
    headless_reset();
    script.install();
    PlaceHeader(3);
    EXPECT_EQ(screen_text(12, 0, 34), " Freq  Resist  React  Imped  Phase");
    EXPECT_EQ(screen_text(12, 40, 5), " Freq");
    EXPECT_EQ(screen_attr(24, 34), ATTR_CYAN);
    headless_reset();
    script.install();
    // Needs no resetting at the end: SetUp puts measure_mode back to 0 before each test.
    measure_mode = 1;
    PlaceHeader(2);
    EXPECT_TRUE(row_has(7, "Please Wait"));
    EXPECT_FALSE(row_has(10, "as of"));
}

}  // namespace
