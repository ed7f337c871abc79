// Reply lines of both dialects turned into readings.
#include "driver/rs232exe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// One reply line with the result and values expected from it. The floats stand in the order R, X,
// Z, P, as a 7300 sends them; a 7300B line gives Z first, so its numbers appear here in another
// order than in the text.
struct Reply {
    const char* line;
    int result;
    int freq;
    float r, x, z, p;
};

// Values such as 500.1 have no exact float, so the comparison allows the few units in the last
// place that EXPECT_FLOAT_EQ grants.
void expect_record(const Reply& c, const RECORD1& rec) {
    EXPECT_EQ(rec.frequency, c.freq);
    EXPECT_FLOAT_EQ(rec.resistance, c.r);
    EXPECT_FLOAT_EQ(rec.reactance, c.x);
    EXPECT_FLOAT_EQ(rec.impedance, c.z);
    EXPECT_FLOAT_EQ(rec.phase, c.p);
}

TEST(ParseRecord1, RepliesOfThe7300B) {
    // In this dialect each number stands before its letter. Blanks are optional, a plus sign and
    // an exponent are accepted (5.123e2 is 512.3), and the fourth line shows that the closing CR
    // may be absent.
    const Reply cases[] = {
        {"50KHz 512.3Z 500.1R -60.2X 6.9P\r", 1, 50, 500.1f, -60.2f, 512.3f, 6.9f},
        {"50KHz512.3Z500.1R-60.2X6.9P\r", 1, 50, 500.1f, -60.2f, 512.3f, 6.9f},
        {" 1000KHz    443.21Z    441.07R    -43.40X      5.62P\r", 1, 1000, 441.07f, -43.40f, 443.21f, 5.62f},
        {"5KHz +700Z +650.5R +12X -1.5P", 1, 5, 650.5f, 12.0f, 700.0f, -1.5f},
        {"0KHz 0Z 0R 0X 0P\r", 1, 0, 0, 0, 0, 0},
        {"50KHz 5.123e2Z 500.1R -60.2X 6.9P\r", 1, 50, 500.1f, -60.2f, 512.3f, 6.9f},
    };
    for (const Reply& c : cases) {
        SCOPED_TRACE(c.line);
        RECORD1 rec{};
        ASSERT_EQ(ParseRecord1(c.line, &rec), c.result);
        expect_record(c, rec);
    }
}

// The letters are looked for one after the other, each behind the one before. With X and R
// swapped, the R is found but no X follows it, so the reply counts as incomplete although all
// letters are there.
TEST(ParseRecord1, AMissingLetterMakesTheReplyIncomplete) {
    const char* lines[] = {
        "50KHz 512.3Z 500.1R -60.2X 6.9\r",  // no P
        "50KHz 512.3Z 500.1R -60.2 6.9P\r",  // no X
        "50KHz 512.3Z 500.1 -60.2X 6.9P\r",  // no R
        "50KHz 512.3 500.1R -60.2X 6.9P\r",  // no Z
        "50 512.3Z 500.1R -60.2X 6.9P\r",    // no K
        "50KHz 512.3Z 500.1X -60.2R 6.9P\r", // R only after X
        "50K", "50KH", "", "\r",
    };
    for (const char* line : lines) {
        RECORD1 rec{};
        EXPECT_EQ(ParseRecord1(line, &rec), -1) << line;
    }
}

TEST(ParseRecord1, TheZIsLookedForOnlyAfterTheUnit) {
    // A "Z" within the two unit characters is not the impedance's letter.
    RECORD1 rec{};
    // After the K two characters are skipped, here "ZZ", and the search for the impedance starts
    // behind them. Without a later Z the same line fails below.
    ASSERT_EQ(ParseRecord1("50KZZ 512.3Z 500.1R -60.2X 6.9P\r", &rec), 1);
    EXPECT_FLOAT_EQ(rec.impedance, 512.3f);
    EXPECT_EQ(ParseRecord1("50KZZ 512.3 500.1R -60.2X 6.9P\r", &rec), -1);
}

TEST(ParseRecord2, RepliesOfThe7300) {
    // Here the letter comes before its number. Blanks may stand between sign and digits, so "-
    // 500.1ohm" is -500.1, and text behind the digits is ignored. A letter with no number after it
    // reads as 0 and does not make the line incomplete.
    const Reply cases[] = {
        {"50KHz R +500.1 X -60.2 Z +512.3 P +6.9\r", 1, 50, 500.1f, -60.2f, 512.3f, 6.9f},
        {"50KHz R500.1 X60.2 Z512.3 P6.9\r", 1, 50, 500.1f, 60.2f, 512.3f, 6.9f},
        {"50K R  -  500.1ohm X+60.2ohm Z 512.3 ohm P-6.9deg\r", 1, 50, -500.1f, 60.2f, 512.3f, -6.9f},
        {"  100KHZ: R +0.5 X -0 Z 1 P 0\r", 1, 100, 0.5f, 0, 1, 0},
        {"1KHz R X Z P\r", 1, 1, 0, 0, 0, 0},
    };
    for (const Reply& c : cases) {
        SCOPED_TRACE(c.line);
        RECORD1 rec{};
        ASSERT_EQ(ParseRecord2(c.line, &rec), c.result);
        expect_record(c, rec);
    }
}

TEST(ParseRecord2, AMissingLetterMakesTheReplyIncomplete) {
    const char* lines[] = {
        "50KHz R +500.1 X -60.2 Z +512.3 +6.9\r",  // no P
        "50KHz R +500.1 X -60.2 +512.3 P +6.9\r",  // no Z
        "50KHz R +500.1 -60.2 Z +512.3 P +6.9\r",  // no X
        "50KHz +500.1 X -60.2 Z +512.3 P +6.9\r",  // no R
        "50Hz R +500.1 X -60.2 Z +512.3 P +6.9\r", // no K
        "R +500.1 X -60.2 Z +512.3 P +6.9 K\r",    // letters before the K
        "", "50K",
        "50KHz R +500.1 X -60.2 Z +512.3 P +6.9",  // stopped before its CR: the phase may be cut
    };
    for (const char* line : lines) {
        RECORD1 rec{};
        EXPECT_EQ(ParseRecord2(line, &rec), -1) << line;
    }
}

TEST(ParseRecord2, AnOverlongLineStillParsesAsFarAsItGoes) {
    std::string line = "50KHz R +500.1" + std::string(60, ' ') + "X -60.2 Z +512.3 P +6.9";
    // The text up to 500.1 takes 14 characters and the blanks 60, so the X sits at index 74.
    // Cutting at 80 keeps "X -60." and loses both Z and P.
    std::string cut = line.substr(0, 80);  // what an 80-character reply buffer keeps
    RECORD1 rec{};
    EXPECT_EQ(ParseRecord2(line.c_str(), &rec), 1);
    EXPECT_EQ(ParseRecord2(cut.c_str(), &rec), -1);
}

// Unlike the library's atof, myatof accepts blanks after the sign: "- 7" is -7. It stops at the
// first character that cannot continue the number, and text without a number gives 0, so a caller
// cannot tell that from a real zero.
TEST(Myatof, SignedNumbersOfThe7300) {
    struct {
        const char* text;
        double value;
    } cases[] = {
        {"500.1", 500.1}, {"+500.1", 500.1}, {"-500.1", -500.1}, {"   -60.2", -60.2},
        {" \t+6.9", 6.9}, {"- 7", -7},       {"12abc", 12},      {"", 0},
        {"x", 0},         {".5", 0.5},       {"1e3", 1000},      {"-0", 0},
        {"6.9\r", 6.9},   {"3.", 3},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(myatof(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseRecord, OnlyAValueNoRecordOrDataLineHoldsIsIncomplete) {
    // A large reading (an electrode off) is a reading: the sweep keeps it and
    // the fit's verdict tells. What no float holds, what is too wide for a
    // data line, a phase beyond a half turn and a field that spells a
    // number no float holds (which would read as 0) are no reading.
    struct {
        const char* reply;
        int result;
    } cases[] = {
        {"50KHz 1500000Z 1499000R -60.2X -2.3P\r", 1},
        {"50KHz R +1499000 X -60.2 Z +1.5e6 P -2.3\r", 1},
        {"50KHz 1e19Z -1e19R 9e18X -180P\r", 1},
        {"50KHz R +500.1 X -60.2 Z +512.3 P +180.0\r", 1},
        {"50KHz 1.1e19Z 500.1R -60.2X 6.9P\r", -1},
        {"50KHz 1e38Z 1e38R -1e38X 1e38P\r", -1},
        {"50KHz 1e39Z 500.1R -60.2X 6.9P\r", -1},
        {"50KHz 512.3Z 500.1R -2e300X 6.9P\r", -1},
        {"50KHz 512.3Z 500.1R -60.2X 181P\r", -1},
        {"50KHz R +500.1 X -60.2 Z +4e38 P +6.9\r", -1},
        {"50KHz R +500.1 X -60.2 Z +512.3 P -1e40\r", -1},
        {"50KHz R -2e19 X -60.2 Z +512.3 P +6.9\r", -1},
        {"50KHz nanZ 500.1R -60.2X 6.9P\r", -1},
        {"50KHz 512.3Z 500.1R -INFX 6.9P\r", -1},
        {"50KHz 512.3Z 500.1R -60.2X  infinityP\r", -1},
        {"50KHz R +500.1 X - nan Z +512.3 P +6.9\r", -1},
        {"50KHz R +500.1 X -60.2 Z Inf P +6.9\r", -1},
        {"50KHz R +500.1 X -60.2 Z +512.3 P NaN\r", -1},
    };
    for (const auto& c : cases) {
        RECORD1 rec{};
        int r = strstr(c.reply, "KHz R") ? ParseRecord2(c.reply, &rec) : ParseRecord1(c.reply, &rec);
        EXPECT_EQ(r, c.result) << c.reply;
    }
    RECORD1 rec{};
    ASSERT_EQ(ParseRecord1("50KHz 1500000Z 1499000R -60.2X -2.3P\r", &rec), 1);
    EXPECT_FLOAT_EQ(rec.impedance, 1.5e6f);
    EXPECT_FLOAT_EQ(rec.resistance, 1.499e6f);
}

}  // namespace
