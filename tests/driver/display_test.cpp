// The reading display: rows of readings, the sweep pager, the ratio line.
#include "driver/rs232exe.h"

#include "console/dos_bios.h"
#include "platform/headless.h"
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixes the date and time so that the printed ones are known, and answers each wait for a key with
// ESC once the queued keys are used up. Each such wait is noted with row 24 and one attribute from
// it, so the length of waits tells how often the display stopped.
class Display : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        DATE = {15, 1, 2026};
        TIME = {9, 5, 7, 0};
        headless_on_idle([this] {
            waits.push_back({screen_row(24), screen_attr(24, prompt_col)});
            return int(KEY_CODE_ESC);
        });
    }
    // Record i has frequency 100 + i, so a row's frequency tells which record it shows: the tenth
    // reads 109KHz.
    static std::vector<RECORD1> sweep(int n) {
        std::vector<RECORD1> v;
        for (int i = 0; i < n; i++) v.push_back({int16_t(100 + i), 0, 0, 0, float(i), -float(i), 2.0f * i, 0.5f});
        return v;
    }
    static std::string number_at(int row) { return screen_text(row, 4, 2); }
    static std::string freq_at(int row) { return screen_text(row, 13, 6); }
    // Both columns are included, hence the + 1.
    static bool blank(int row, int from, int to) {
        return screen_text(row, from, to - from + 1) == std::string(to - from + 1, ' ');
    }
    // The column whose attribute is noted at a wait. A test sets it before the display call,
    // because the handler reads it during that call.
    int prompt_col = 0;
    std::vector<std::pair<std::string, int>> waits;
};

TEST_F(Display, AReadingRowWithAndWithoutItsDate) {
    RECORD1 rec{50, 0, 0, 0, 500.14f, -60.25f, 1512.3f, 6.96f};
    // The last two arguments choose whether the date line is drawn and whether the list layout is
    // used. Values are rounded to one decimal: 6.96 gives 7.0, and -60.25, an exact tie, gives
    // -60.2.
    DisplayRecord1(rec, 16, 1, 0);
    EXPECT_EQ(screen_text(13, 19, 9), "1-15-2026");
    EXPECT_EQ(screen_text(13, 34, 7), "9:05:07");
    EXPECT_EQ(screen_text(16, 13, 5), "50KHz");
    EXPECT_EQ(screen_text(16, 25, 6), "500.1\xEA");
    EXPECT_EQ(screen_text(16, 37, 6), "-60.2\xEA");
    EXPECT_EQ(screen_text(16, 49, 7), "1512.3\xEA");
    EXPECT_EQ(screen_text(16, 61, 6), "  7.0\xF8");
    // Columns 19 and 34 are the date and time on row 13; the others belong to the reading on row
    // 16.
    for (int col : {13, 19, 25, 34, 61}) EXPECT_EQ(screen_attr(col == 19 || col == 34 ? 13 : 16, col), ATTR_WHITE);

    headless_reset();
    DisplayRecord1(rec, 14, 1, 1);  // the list layout dates on row 10
    EXPECT_EQ(screen_text(10, 19, 9), "1-15-2026");
    EXPECT_TRUE(blank(13, 0, 79));
    headless_reset();
    DisplayRecord1(rec, 14, 0, 1);
    EXPECT_TRUE(blank(10, 0, 79));
    EXPECT_EQ(screen_text(14, 13, 5), "50KHz");
}

TEST_F(Display, RatiosOfTheFirstToTheSecondReading) {
    RECORD1 a{5, 0, 0, 0, 600.0f, -30.0f, 601.0f, 3.0f};
    RECORD1 b{500, 0, 0, 0, 0.0f, -60.0f, 0.0f, 7.0f};
    // A zero in the second reading would mean dividing by zero, so X.XXXXXXX is shown in its
    // place. The other column is -30 / -60 = 0.5.
    DisplayRatios(a, b);
    EXPECT_EQ(screen_text(22, 13, 11), "5KHz/500KHz");
    EXPECT_EQ(screen_text(22, 28, 9), "X.XXXXXXX");
    EXPECT_EQ(screen_text(22, 40, 8), "0.500000");
    EXPECT_EQ(screen_text(22, 52, 9), "X.XXXXXXX");
    EXPECT_EQ(screen_attr(22, 40), ATTR_WHITE);
    // Redrawn in a continuous run, a ratio leaves nothing of the one before.
    b.resistance = 300.0f;
    DisplayRatios(a, b);
    // 2.000000 is one character shorter than the X text it replaces, so the blanks after it must
    // be written too.
    EXPECT_EQ(screen_text(22, 28, 12), "2.000000    ");
}

// Each new value is a character shorter than the old one, 999.9 after 1000.0, so a digit or unit
// sign would be left over without padding.
TEST_F(Display, ARedrawnReadingLeavesNothingOfALongerOne) {
    DisplayRecord1({50, 0, 0, 0, 1000.0f, -1000.0f, 1000.0f, 100.0f}, 16, 0, 0);
    DisplayRecord1({50, 0, 0, 0, 999.9f, -99.9f, 999.9f, 9.9f}, 16, 0, 0);
    EXPECT_EQ(screen_text(16, 25, 44), "999.9\xEA      -99.9\xEA      999.9\xEA        9.9\xF8  ");
}

TEST_F(Display, NineRecordsFitOnePageAndWaitForAnyKey) {
    prompt_col = 25;
    std::vector<RECORD1> recs = sweep(9);
    DisplayRecords(recs.data(), 9);
    EXPECT_EQ(screen_text(12, 4, 4), "Cnt.");
    EXPECT_EQ(screen_attr(12, 4), ATTR_LGREEN);
    // The first record is numbered "1 " on the first drawing, while the rows below get a leading
    // zero, so row 13 is checked apart from the loop.
    EXPECT_EQ(screen_text(13, 4, 2), "1 ");
    EXPECT_EQ(screen_attr(13, 4), ATTR_CYAN);
    EXPECT_EQ(screen_text(10, 19, 9), "1-15-2026");
    for (int i = 1; i < 9; i++) {
        EXPECT_EQ(number_at(13 + i), (i < 9 ? "0" : "") + std::to_string(i + 1));
        EXPECT_EQ(freq_at(13 + i), std::to_string(100 + i) + "KHz");
    }
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].first.substr(25, 28), "Press any key to continue...");
    EXPECT_EQ(waits[0].second, ATTR_BLINK_CYAN);
}

TEST_F(Display, TenRecordsOpenThePager) {
    prompt_col = 10;
    std::vector<RECORD1> recs = sweep(10);
    // PgUp on the first page and the x change nothing, the first PgDn opens page two, and the
    // second finds no further page.
    headless_keys({KEY_CODE_PGUP, 'x', KEY_CODE_PGDN, KEY_CODE_PGDN});
    DisplayRecords(recs.data(), 10);  // ends on the ESC of the wait
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].first.substr(10, 59), "Use PgUp, PgDn to scroll the screen, or ESC to quit viewing");
    EXPECT_EQ(waits[0].second, ATTR_BWHITE_ON_BLUE);
    // The second page holds the tenth record alone; ESC blanked the prompt.
    EXPECT_EQ(number_at(13), "10");
    EXPECT_EQ(freq_at(13), "109KHz");
    // The first page filled these rows, so they must be wiped when a shorter page follows.
    for (int row = 14; row <= 21; row++) EXPECT_TRUE(blank(row, 1, 71)) << row;
    EXPECT_EQ(screen_text(12, 4, 4), "Cnt.");
    EXPECT_TRUE(blank(24, 0, 78));
}

TEST_F(Display, PagingBackShowsEveryNumberWithTwoDigits) {
    std::vector<RECORD1> recs = sweep(19);
    // Nineteen records make pages of 9, 9 and 1. Two PgDn reach the last page, the third stays
    // there, and PgUp returns to records 10 to 18.
    headless_keys({KEY_CODE_PGDN, KEY_CODE_PGDN, KEY_CODE_PGDN, KEY_CODE_PGUP});
    DisplayRecords(recs.data(), 19);
    EXPECT_EQ(number_at(13), "10");
    EXPECT_EQ(number_at(21), "18");
    EXPECT_EQ(freq_at(21), "117KHz");

    headless_reset();
    // The handler is set again after the reset; this one only has to supply the ESC that ends the
    // pager.
    headless_on_idle([] { return int(KEY_CODE_ESC); });
    headless_keys({KEY_CODE_PGDN, KEY_CODE_PGUP});
    DisplayRecords(recs.data(), 19);
    // Paging back to the first page numbers its top row "01", not the "1 " of the first drawing.
    EXPECT_EQ(number_at(13), "01");
    EXPECT_EQ(freq_at(13), "100KHz");
    EXPECT_EQ(number_at(21), "09");
}

}  // namespace
