// The console output: text-mode line ends, TAB stops, wrapping and scrolling.
#include "platform/headless.h"
#include "platform/teletype.h"
#include "platform/video.h"

#include <gtest/gtest.h>

namespace {

TEST(Teletype, LineFeedInTextIsCarriageReturnAndLineFeed) {
    headless_reset();
    video().cursor_row = 3;
    video().cursor_col = 10;
    tty_write("ab\ncd");
    EXPECT_EQ(screen_text(3, 10, 2), "ab");
    EXPECT_EQ(screen_text(4, 0, 2), "cd");
    // A lone LF from the console device only moves down.
    tty_putc('\n');
    tty_putc('x');
    EXPECT_EQ(screen_char(5, 2), 'x');
}

TEST(Teletype, TabBackspaceBellAndAttributesKept) {
    headless_reset();
    video().cells[0][8] = video_cell(' ', 0x1F);
    tty_write("a\tb");
    EXPECT_EQ(screen_char(0, 8), 'b');
    EXPECT_EQ(screen_attr(0, 8), 0x1F);  // the cell keeps its attribute
    tty_write("\bc\a");
    EXPECT_EQ(screen_char(0, 8), 'c');
    EXPECT_EQ(headless_beeps(), 1);
}

TEST(Teletype, WrapsAfterColumn79AndScrollsPastRow24) {
    headless_reset();
    video().cursor_row = 24;
    video().cursor_col = 78;
    video().cells[1][0] = video_cell('T', 7);
    tty_write("xyz");
    // Passing row 24 scrolled everything up by one.
    EXPECT_EQ(screen_char(0, 0), 'T');
    EXPECT_EQ(screen_text(23, 78, 2), "xy");
    EXPECT_EQ(screen_char(24, 0), 'z');
    EXPECT_EQ(video().cursor_row, 24);
    EXPECT_EQ(video().cursor_col, 1);
}

}  // namespace
