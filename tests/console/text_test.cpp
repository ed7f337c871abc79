/*
 * Checks the string writers that differ in how they pad, clip, wrap and treat line breaks. Each
 * test writes one or more strings and reads back the cells, often including one just past the end
 * to show where writing stops.
 */
#include "tests/support/screen_fixture.h"

#include "platform/video.h"

using Text = ScreenTest;

TEST_F(Text, PutjstrPadsToTheWidth) {
    paint_background();
    putjstr(1, 10, "abc", 0x70, 6);
    EXPECT_EQ(screen_text(1, 10, 6), "abc   ");
    EXPECT_EQ(screen_attr(1, 15), 0x70);
    EXPECT_NE(screen_char(1, 16), ' ');
}

// The width is a minimum. The line feed takes a cell like any other character, so three characters
// and five blanks fill columns 5-12.
TEST_F(Text, PutbstrWritesOneRowAndPads) {
    putbstr(2, 5, 8, "a\nb", 0x70);
    EXPECT_EQ(screen_text(2, 5, 8), "a\nb     ");
    EXPECT_EQ(screen_attr(2, 12), 0x70);
    EXPECT_EQ(screen_char(2, 13), ' ');
    EXPECT_EQ(screen_attr(2, 13), 7);
    EXPECT_EQ(video().cursor_col, 13);
    putbstr(3, 5, 2, "longer", 7);  // never cut
    EXPECT_EQ(screen_text(3, 5, 6), "longer");
}

TEST_F(Text, PutwstrClipsToTheLastRowAndColumn) {
    // The limits are inclusive: rows 5-6 and columns 10-12. The tail of each line is dropped, and
    // so is the third line.
    putwstr(5, 10, 6, 12, "abcdef\nghijk\nlmn", 7);
    EXPECT_EQ(screen_text(5, 10, 6), "abc   ");
    EXPECT_EQ(screen_text(6, 10, 6), "ghi   ");
    EXPECT_EQ(screen_text(7, 10, 3), "   ");
}

TEST_F(Text, PutstrlfStopsAtTheLineEndAndWraps) {
    putstrlf(1, 0, "one\rtwo", 7);
    EXPECT_EQ(screen_text(1, 0, 8), "one     ");
    putstrlf(3, 76, "wxyz", 7);
    EXPECT_EQ(screen_text(3, 76, 4), "wxy ");
    EXPECT_EQ(screen_text(4, 0, 3), "  z");
}

TEST_F(Text, PutsnstrWindowsIntoTheText) {
    struct {
        int start, count;
        const char* shown;
    } cases[] = {
        {0, 3, "abc"},    // the LF is skipped without moving
        {3, 4, "cdef"},
        {5, 4, "ef  "},   // runs out and pads
        {7, 3, "   "},    // start at the end: blanks only
        {-1, 3, "   "},
    };
    for (const auto& k : cases) {
        paint_background();
        putsnstr(0, 0, k.start, k.count, "ab\ncdef", 0x70);
        EXPECT_EQ(screen_text(0, 0, k.count), k.shown) << "start " << k.start;
        EXPECT_EQ(screen_attr(0, k.count - 1), 0x70);
        EXPECT_NE(screen_char(0, k.count), ' ') << "wrote past the count";
    }
}

TEST_F(Text, PutfmstrBreaksOnlyAtLineFeeds) {
    putfmstr(2, 70, "0123456789ABC\nxy", 7);
    EXPECT_EQ(screen_text(2, 70, 10), "0123456789");  // no wrap: the rest is off screen
    EXPECT_EQ(screen_text(3, 0, 3), "   ");
    EXPECT_EQ(screen_text(3, 70, 2), "xy");
    putfmstr(10, 0, "a\rb", 7);
    EXPECT_EQ(screen_text(10, 0, 3), "a\rb");
}

TEST_F(Text, UpdatestrWrapsAfterColumn77AndEndsWithAnUnderscore) {
    // Here the left margin comes first, then row and column: d wraps to column 5 of row 4.
    updatestr(5, 3, 75, "abcde");
    EXPECT_EQ(screen_text(3, 75, 3), "abc");
    EXPECT_EQ(screen_char(3, 78), ' ');
    EXPECT_EQ(screen_text(4, 5, 3), "de_");
    EXPECT_EQ(screen_attr(4, 7), 7);
}
