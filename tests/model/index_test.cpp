// The modeller's line reader, data-line and date/time tests and the scan of a
// measurement file into the data-set index.
#include <cstring>

#include "tests/support/model_fixture.h"
#include "tests/support/screen_text.h"

namespace {

// Feeds small texts and files to the functions that turn a measurement file into the index, and
// compares what they leave behind. Tables of lines go to parse_data and istext, and one mixed file
// goes through read_model_line. The scan tests write whole files with spit, call scan, and read
// the result from count_sets, file_header_data and the screen. These globals outlive a scan, and
// where a message box is due its key handler has to be queued before scan runs.
struct ParseCase {
    const char* line;
    bool data;
    float f, z, ph;
};

TEST(ParseData, AcceptsFiveLeadingNumbersOfTokens) {
    // The first, fourth and fifth numbers become frequency, impedance and phase, so 5 300.1 -20.2
    // 301.0 3.8 gives 5, 301.0 and 3.8. The second and third must be there but are not compared. A
    // number is read from the start of its token: 512,3 counts as 512 and 5kHz as 5.
    const ParseCase cases[] = {
        {"5  300.1  -20.2  301.0   3.8", true, 5, 301.0f, 3.8f},
        {"  +5.0e1 1 2 3 -4", true, 50, 3, -4},
        {"5kHz 1ohm 2 3 4 trailing words", true, 5, 3, 4},
        {"5 1 2 3 4 5 6", true, 5, 3, 4},
        {"5 1 2 3E 4", true, 5, 3, 4},     // an exponent letter without digits ends the number
        {"5 1 2 3", false, 0, 0, 0},         // four numbers
        {"5, 1, 2, 3, 4", true, 5, 3, 4},    // a comma after a value only ends its token
        {"5 ,1 ,2 ,3 ,4", true, 5, 3, 4},    // the data collection's COMMA delimiter
        {"5 , 579.2 , -28.9 , 579.9 ,  -2.9", true, 5, 579.9f, -2.9f},
        {"5,1,2,3,4", true, 5, 3, 4},        // commas alone
        {"50 512,3 -45,1 514,3 -5,0", true, 50, 514, -5},  // a comma inside a token stays in it
        {"5 ,, 1 ,2 ,3 ,4", false, 0, 0, 0},
        {"Case 0003", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"5 1 2 nan 4", false, 0, 0, 0},
        {"5 1 2 inf 4", false, 0, 0, 0},
        {"5 1 2 1e99 4", false, 0, 0, 0},    // beyond the float range
        {" 3-07-2024", false, 0, 0, 0},
        {". 1 2 3 4", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        _data_point* d = parse_data(c.line);
        ASSERT_EQ(d != nullptr, c.data) << c.line;
        if (!d) continue;
        // Accepted lines share this one object, so its fields have to be read or copied before the
        // next accepted line replaces them.
        EXPECT_EQ(d, &temp_data_point);
        EXPECT_FLOAT_EQ(d->frequency, c.f) << c.line;
        EXPECT_FLOAT_EQ(d->impedance, c.z) << c.line;
        EXPECT_FLOAT_EQ(d->phase, c.ph) << c.line;
    }
}

TEST(IsText, DateAndTimeLines) {
    // A date or time has the same separator as its third and sixth character. Digits play no part:
    // "ab/de/" passes, while "ab-cd:ef" mixes separators and "12:00" has just one.
    const std::pair<const char*, int> cases[] = {
        {" 3-07-2024", 1}, {"03/07/2024", 1}, {" 9:05:04", 1}, {"12:00", 0},
        {"ab-cd:ef", 0},   {"Case 1", 0},     {"", 0},         {"ab/de/", 1},
    };
    for (auto [line, want] : cases) EXPECT_EQ(istext(line), want) << line;
}

TEST(ReadModelLine, PiecesAndCleanUp) {
    TempDir dir;
    std::string longline(150, 'x');
    // The explicit length 7 keeps the NUL inside the first line; the bare literal would stop at
    // it. The last line has no line end and must still be returned.
    spit("f.txt", std::string("a\tb\0c\r\n", 7) + "lone\rcr\n" + longline + "\nlast");
    FILE* f = dos_fopen("f.txt", "rb");
    ASSERT_NE(f, nullptr);
    char buf[MODEL_LINE_SIZE];
    std::vector<std::string> got;
    while (read_model_line(f, buf)) got.push_back(buf);
    fclose(f);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], std::string("a b c"));
    EXPECT_EQ(got[1], "lone");  // the text ends at the first CR
    // The 150 characters take two reads, 99 and then 51, so an overlong line counts as two lines.
    EXPECT_EQ(got[2], std::string(99, 'x'));
    EXPECT_EQ(got[3], std::string(51, 'x'));
    EXPECT_EQ(got[4], "last");
}

// What one index entry should hold. first_line counts from 0 and is the line after the header, or
// after the last of several in a row: with First, Second and then data it is 2.
struct SetWant {
    int first_line, num_points;
    const char* case_text;
    float fmin, fmax;
};

struct ScanCase {
    const char* name;
    std::string content;
    std::vector<SetWant> sets;
};

class ScanTest : public ModelTest {};

TEST_F(ScanTest, BuildsTheIndex) {
    std::vector<int> f12 = {5, 10, 20, 40, 60, 100, 150, 200, 300, 500, 700, 1000};
    const std::string d1 = "5 1 2 300 4\r\n";
    const std::string d2 = "500 1 2 250 9\r\n";
    // A header needs data after it to become a set, so the lone Z adds none, and the first of
    // several headers gives the case text. A null case text stands for the 150-character header,
    // whose text is cut to 79. A date line inside a set does not end it.
    const ScanCase cases[] = {
        {"header, date, time and 12 points", cole_set("0001", f12), {{1, 12, "0001", 5, 1000}}},
        {"two headers in a row", "First\r\nSecond\r\n" + d1 + d2, {{2, 2, "First", 5, 500}}},
        {"blank line between sets", "A\r\n" + d1 + "\r\nB\r\n" + d2,
         {{1, 1, "A", 5, 5}, {4, 1, "B", 500, 500}}},
        {"header as last line", "A\r\n" + d1 + "Z\r\n", {{1, 1, "A", 5, 5}}},
        {"data before any header", d1 + d2, {}},
        {"data before the first header is ignored", d1 + "A\r\n" + d2, {{2, 1, "A", 500, 500}}},
        {"comma-separated file", "A\r\n5,1,2,300,4\r\n500,1,2,250,9\r\n", {{1, 2, "A", 5, 500}}},
        {"header of 150 characters is two lines", std::string(150, 'h') + "\r\n" + d1,
         {{2, 1, nullptr, 5, 5}}},
        {"TAB in the header", "Case\t7\r\n" + d1, {{1, 1, "Case 7", 5, 5}}},
        {"LF line ends", "A\n5 1 2 300 4\n", {{1, 1, "A", 5, 5}}},
        {"points of a later sweep extend the set", "A\r\n" + d1 + " 3-07-2024\r\n" + d2,
         {{1, 2, "A", 5, 500}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        spit("scan.dat", c.content);
        scan("scan.dat");
        // scan leaves its file open in the global fptr. It is closed here because the next round
        // writes scan.dat again, and cleared so that no closed handle stays behind.
        fclose(fptr);
        fptr = nullptr;
        ASSERT_EQ(count_sets(), int(c.sets.size()));
        for (size_t i = 0; i < c.sets.size(); i++) {
            const MODEL_RECORD& r = file_header_data[i];
            EXPECT_EQ(r.first_line, c.sets[i].first_line) << i;
            EXPECT_EQ(r.num_points, c.sets[i].num_points) << i;
            if (c.sets[i].case_text)
                EXPECT_STREQ(r.case_text, c.sets[i].case_text) << i;
            else
                EXPECT_EQ(std::string(r.case_text), std::string(79, 'h'));
            EXPECT_EQ(r.freq_min, c.sets[i].fmin) << i;
            EXPECT_EQ(r.freq_max, c.sets[i].fmax) << i;
        }
        EXPECT_EQ(screen_row(10), std::string(80, ' '));  // "Reading File" is cleared
    }
}

// A line of a set that stands as data but cannot be read (a reading that is
// no number) stays in its set: it neither ends the set nor lets the set's
// case text move onto the next set's points, and one box names the file and
// the first such line.
TEST_F(ScanTest, UnreadableDataLinesStayInTheirSetAndAreTold) {
    const std::string b = "B\r\n 3-07-2024\r\n 9:05:04\r\n500 1 2 250 9\r\n";
    // Boxes count lines from 1, unlike first_line. A set in which no line can be read still gets
    // an entry, with 0 points and the limits at 2000 and 0, since no frequency has moved them.
    // Four numbers alone, as in 5 1 2 3, are taken for a header. A null box means that no message
    // is due.
    const struct {
        const char* name;
        std::string content;
        std::vector<SetWant> sets;
        const char* box;
    } cases[] = {
        {"nan among the points", "A\r\n5 1 2 300 4\r\n50 , nan , 2 , 300 , 4\r\n500 1 2 250 9\r\n" + b,
         {{1, 2, "A", 5, 500}, {5, 1, "B", 500, 500}},
         "scan.dat: data line 3 cannot be read, left out"},
        {"every line of a set", "A\r\n 3-07-2024\r\n5 \tnan \tinf \t300 \t4\r\n6 -inf 2 3 1e99\r\n" + b,
         {{1, 0, "A", 2000, 0}, {5, 1, "B", 500, 500}},
         "scan.dat: 2 data lines cannot be read, left out (the first: line 3)"},
        {"the last set", b + "C\r\n5 1 2 NaN 4\r\n", {{1, 1, "B", 500, 500}, {5, 0, "C", 2000, 0}},
         "scan.dat: data line 6 cannot be read, left out"},
        {"before any header: no set's", "5 nan 2 3 4\r\n" + b, {{2, 1, "B", 500, 500}}, nullptr},
        {"no reading: a header", "5 1 2 3\r\n17 JOHN SMITH AGE 40\r\n500 1 2 250 9\r\n",
         {{2, 1, "5 1 2 3", 500, 500}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        spit("scan.dat", c.content);
        std::string shown;
        // The box is read while scan waits for a key: the handler copies row 11, then answers with
        // ENTER. It writes to shown by reference, so shown must live until scan returns.
        if (c.box)
            on_key([&] {
                shown = screen_row(11);
                return KEY_CODE_ENTER;
            });
        scan("scan.dat");
        fclose(fptr);
        fptr = nullptr;
        if (c.box) {
            EXPECT_NE(shown.find(std::string(" ") + c.box + " "), std::string::npos) << shown;
        }
        ASSERT_EQ(count_sets(), int(c.sets.size()));
        for (size_t i = 0; i < c.sets.size(); i++) {
            const MODEL_RECORD& r = file_header_data[i];
            EXPECT_EQ(r.first_line, c.sets[i].first_line) << i;
            EXPECT_EQ(r.num_points, c.sets[i].num_points) << i;
            EXPECT_STREQ(r.case_text, c.sets[i].case_text) << i;
            EXPECT_EQ(r.freq_min, c.sets[i].fmin) << i;
            EXPECT_EQ(r.freq_max, c.sets[i].fmax) << i;
        }
    }
}

TEST_F(ScanTest, MoreThan256SetsShowsTheErrorOnceAndKeeps256) {
    std::string s;
    // Three sets beyond the index, one of them a header alone (no set).
    for (int i = 0; i < 259; i++) s += "Case " + std::to_string(i) + "\r\n5 1 2 300 4\r\n";
    // The 259 sets with data less the 256 that fit give the 3 in the message; this header has no
    // data and adds nothing to the count.
    s += "Case alone\r\n";
    spit("many.dat", s);
    int boxes = 0;
    on_key([&] {
        if (row_has(11, "Error, number of data sets exceeds 256. many.dat: 3 data sets left out")) boxes++;
        return KEY_CODE_ENTER;
    });
    scan("many.dat");
    EXPECT_EQ(boxes, 1);
    // A second box with another text would not raise boxes, but it would take a key and show here.
    EXPECT_EQ(keys_read, 1);
    EXPECT_EQ(count_sets(), 256);
    EXPECT_STREQ(file_header_data[255].case_text, "Case 255");
}

TEST_F(ScanTest, ExactlyFullIndexWithTrailingLinesIsNoOverflow) {
    std::string s;
    for (int i = 0; i < 256; i++) s += "Case " + std::to_string(i) + "\r\n5 1 2 300 4\r\n";
    // With 256 entries in use, a blank line and a header without data need no further entry, so
    // the limit is not passed.
    spit("full.dat", s + "\r\nend of run\r\n");
    scan("full.dat");  // no key is read: no error box
    EXPECT_EQ(count_sets(), 256);
}

// A continuous series of readings under one header takes the file past 32767
// lines; the set after it still starts on its own line and fits its own points.
TEST_F(ScanTest, SetsBeyondLine32767KeepTheirLineNumbers) {
    std::string s = "Run\r\n";
    for (int i = 0; i < 33000; i++) s += "50 1 2 900 4\r\n";
    s += cole_set("Later", freqs_log(12));
    spit("long.dat", s);
    scan("long.dat");
    ASSERT_EQ(count_sets(), 2);
    EXPECT_EQ(file_header_data[1].first_line, 33002);
    EXPECT_EQ(file_header_data[1].num_points, 12);
    // Run has 50 as its one frequency and cannot be fitted, so the automatic call returns 1, for
    // Later.
    EXPECT_EQ(fetch_file_entry(1), 1);
    EXPECT_NEAR(file_header_data[1].recf, 600, 5);
}

TEST_F(ScanTest, RescanResetsEntriesButKeepsFitResults) {
    spit("a.dat", "A\r\n5 1 2 300 4\r\nB\r\n6 1 2 300 4\r\n");
    scan("a.dat");
    file_header_data[0].recf = 555.0f;
    file_header_data[0].status = 2;
    fclose(fptr);
    spit("b.dat", "\r\nX\r\n7 1 2 300 4\r\n");
    scan("b.dat");
    EXPECT_EQ(count_sets(), 1);
    EXPECT_STREQ(file_header_data[0].case_text, "X");
    EXPECT_EQ(file_header_data[0].first_line, 2);
    EXPECT_EQ(file_header_data[0].recf, 555.0f);
    EXPECT_EQ(file_header_data[0].status, 2);
}

TEST_F(ScanTest, FittableRangeAndPointCount) {
    const char* const few = "UNFITABLE DATA - TOO FEW POINTS";
    const char* const many = "UNFITABLE DATA - TOO MANY POINTS";
    const char* const range = "UNFITABLE DATA - UNSUITABLE FREQUENCY RANGE";
    // The entry is filled directly, without a scan. From 6 to 549 points are accepted, with the
    // lowest frequency at most 20 and the highest at least 150. The single point at 50 fails on
    // both counts, and the point count is the reason given.
    struct {
        int points;
        float fmin, fmax;
        const char* why;  // nullptr: fittable
    } cases[] = {
        {6, 20, 150, nullptr}, {5, 5, 1000, few},   {1, 50, 50, few},       {549, 5, 1000, nullptr},
        {550, 5, 1000, many},  {25, 25, 1000, range}, {25, 5, 100, range}, {25, 20.5f, 1000, range},
        {25, 5, 149.9f, range},
    };
    for (auto& c : cases) {
        MODEL_RECORD& r = file_header_data[0];
        r.num_points = int16_t(c.points);
        r.freq_min = c.fmin;
        r.freq_max = c.fmax;
        EXPECT_EQ(valid_data_check(0, 1), c.why ? 0 : 1) << c.points << " " << c.fmin << " " << c.fmax;
        if (!c.why) {
            EXPECT_EQ(unfit_reason(0), nullptr);
            EXPECT_EQ(screen_text(24, 1, 47), "Press ENTER to fit selected data, A to fit all.");
            EXPECT_EQ(screen_attr(24, 7), 10);
            EXPECT_EQ(screen_attr(24, 11), 10);
            EXPECT_EQ(screen_attr(24, 12), 7);
            EXPECT_EQ(screen_attr(24, 35), 10);
        } else {
            // The list gives the same reason as the batch messages and the report.
            ASSERT_NE(unfit_reason(0), nullptr);
            EXPECT_STREQ(unfit_reason(0), c.why);
            // The row is compared up to column 77, so remains of a longer text from an earlier
            // case would fail.
            EXPECT_EQ(trimmed(24, 1, 77), c.why) << c.points;
            EXPECT_EQ(screen_attr(24, 1), 4);
        }
    }
}

}  // namespace
