/*
 * Pins down the drawing primitives cell by cell: text output, boxes, lines, scrolling, saved
 * rectangles and single cells. Each test draws on the headless screen and reads back characters,
 * attributes or the cursor. Rectangles are given as top, left, height and width, where the last
 * row is top + height and the last column left + width, so they cover one more row and column than
 * the numbers suggest. Box and line characters are compared as code page 437 values.
 */
#include "tests/support/screen_fixture.h"

#include "platform/video.h"

#include <cstring>

using Screen = ScreenTest;

TEST_F(Screen, PutstrWrapsAfterColumn78ToColumn2OfTheNextRow) {
    putstr(3, 70, "ABCDEFGHIJKL", 14);
    EXPECT_EQ(screen_text(3, 70, 9), "ABCDEFGHI");
    EXPECT_EQ(screen_char(3, 79), ' ');
    EXPECT_EQ(screen_text(4, 0, 5), "  JKL");
    EXPECT_EQ(screen_attr(4, 2), 14);
    EXPECT_EQ(video().cursor_row, 4);
    EXPECT_EQ(video().cursor_col, 5);
}

// Both \n and \r move down one row and back to column 10, not to column 0. The blank after each
// pair shows that the break itself is not drawn.
TEST_F(Screen, PutstrLineBreaksReturnToTheStartColumn) {
    putstr(2, 10, "AB\nCD\rEF", 7);
    EXPECT_EQ(screen_text(2, 10, 3), "AB ");
    EXPECT_EQ(screen_text(3, 10, 3), "CD ");
    EXPECT_EQ(screen_text(4, 10, 3), "EF ");
}

// The result is the column where the text starts. 45 characters in 80 columns leave 35 spare: 17
// go to the left and 18 to the right. For "abcd" in columns 10-20, 7 are spare, 3 of them on the
// left, so it starts at 13.
TEST_F(Screen, PutcstrCentresByTruncatingDivision) {
    std::string text(45, 'x');
    EXPECT_EQ(putcstr(5, 0, 79, text.c_str(), 7), 17);
    EXPECT_EQ(screen_char(5, 16), ' ');
    EXPECT_EQ(screen_text(5, 17, 45), text);
    EXPECT_EQ(screen_char(5, 62), ' ');
    EXPECT_EQ(putcstr(6, 10, 20, "abcd", 7), 13);
}

// Height 2 and width 10 give rows 4-6 and columns 34-44, that is 3 rows by 11 columns. The cells
// just outside and inside the frame must stay blank.
TEST_F(Screen, Box1CoversTopToTopPlusHeightAndLeftToLeftPlusWidth) {
    box1(4, 34, 2, 10, 15);
    EXPECT_EQ(screen_char(4, 34), 0xDA);
    EXPECT_EQ(screen_char(4, 44), 0xBF);
    EXPECT_EQ(screen_char(6, 44), 0xD9);
    EXPECT_EQ(screen_char(6, 34), 0xC0);
    EXPECT_EQ(screen_char(5, 34), 0xB3);
    EXPECT_EQ(screen_char(5, 44), 0xB3);
    for (int c = 35; c <= 43; c++) {
        EXPECT_EQ(screen_char(4, c), 0xC4);
        EXPECT_EQ(screen_char(6, c), 0xC4);
    }
    EXPECT_EQ(screen_attr(6, 44), 15);
    EXPECT_EQ(screen_char(5, 35), ' ');  // inside untouched
    EXPECT_EQ(screen_char(3, 34), ' ');
    EXPECT_EQ(screen_char(7, 34), ' ');
    EXPECT_EQ(screen_char(5, 33), ' ');
    EXPECT_EQ(screen_char(5, 45), ' ');
}

TEST_F(Screen, Box2UsesDoubleLines) {
    box2(0, 0, 3, 5, 14);
    EXPECT_EQ(screen_char(0, 0), 0xC9);
    EXPECT_EQ(screen_char(0, 5), 0xBB);
    EXPECT_EQ(screen_char(3, 5), 0xBC);
    EXPECT_EQ(screen_char(3, 0), 0xC8);
    EXPECT_EQ(screen_char(0, 2), 0xCD);
    EXPECT_EQ(screen_char(2, 0), 0xBA);
}

// The characters expected for one end type, in drawing order: left to right for horizontal lines,
// top to bottom for vertical ones.
struct LineCase {
    int end_type;
    int first_ch, middle_ch, last_ch;
};

TEST_F(Screen, LineEndTypes) {
    // Type 1 ends in corners that turn up on a horizontal line and right on a vertical one; type 2
    // turns down or left. Type 3 ends in tees and type 0 is a plain line.
    const LineCase h1[] = {{1, 0xC0, 0xC4, 0xD9}, {2, 0xDA, 0xC4, 0xBF}, {3, 0xC3, 0xC4, 0xB4}, {0, 0xC4, 0xC4, 0xC4}};
    const LineCase h2[] = {{1, 0xC8, 0xCD, 0xBC}, {2, 0xC9, 0xCD, 0xBB}, {3, 0xCC, 0xCD, 0xB9}, {0, 0xCD, 0xCD, 0xCD}};
    const LineCase v1[] = {{1, 0xDA, 0xB3, 0xC0}, {2, 0xBF, 0xB3, 0xD9}, {3, 0xC2, 0xB3, 0xC1}, {0, 0xB3, 0xB3, 0xB3}};
    const LineCase v2[] = {{1, 0xC9, 0xBA, 0xC8}, {2, 0xBB, 0xBA, 0xBC}, {3, 0xCB, 0xBA, 0xCA}, {0, 0xBA, 0xBA, 0xBA}};
    for (const auto& k : h1) {
        // Starts each case on a new screen, so that characters from the previous line can't
        // satisfy the checks.
        headless_reset();
        hline1(2, 10, 14, 7, k.end_type);
        EXPECT_EQ(screen_char(2, 10), k.first_ch) << "hline1 " << k.end_type;
        EXPECT_EQ(screen_char(2, 12), k.middle_ch);
        EXPECT_EQ(screen_char(2, 14), k.last_ch);
        EXPECT_EQ(screen_char(2, 15), ' ');
    }
    for (const auto& k : h2) {
        headless_reset();
        hline2(2, 10, 14, 7, k.end_type);
        EXPECT_EQ(screen_char(2, 10), k.first_ch) << "hline2 " << k.end_type;
        EXPECT_EQ(screen_char(2, 12), k.middle_ch);
        EXPECT_EQ(screen_char(2, 14), k.last_ch);
    }
    for (const auto& k : v1) {
        headless_reset();
        // The vertical functions take the column first, then the first and last row: column 30,
        // rows 3-6, both ends included.
        vline1(30, 3, 6, 7, k.end_type);
        EXPECT_EQ(screen_char(3, 30), k.first_ch) << "vline1 " << k.end_type;
        EXPECT_EQ(screen_char(5, 30), k.middle_ch);
        EXPECT_EQ(screen_char(6, 30), k.last_ch);
        EXPECT_EQ(screen_char(7, 30), ' ');
    }
    for (const auto& k : v2) {
        headless_reset();
        vline2(30, 3, 6, 7, k.end_type);
        EXPECT_EQ(screen_char(3, 30), k.first_ch) << "vline2 " << k.end_type;
        EXPECT_EQ(screen_char(5, 30), k.middle_ch);
        EXPECT_EQ(screen_char(6, 30), k.last_ch);
    }
    headless_reset();
    // This overload takes the two end characters themselves; these two join a single line to
    // double vertical sides.
    hline1(9, 20, 30, 15, 0xC7, 0xB6);
    EXPECT_EQ(screen_char(9, 20), 0xC7);
    EXPECT_EQ(screen_char(9, 25), 0xC4);
    EXPECT_EQ(screen_char(9, 30), 0xB6);
}

TEST_F(Screen, VerticalScrollZeroLinesBlanksTheWholeRectangle) {
    paint_background();
    std::string row4 = screen_row(4);
    // Top 5 plus height 19 reaches row 24, and row 4 just above must survive. A count of 0 blanks
    // the rectangle rather than doing nothing.
    Vertical_Scroll(0, 5, 0, 19, 79, 0, 7);
    EXPECT_EQ(screen_row(4), row4);
    for (int r = 5; r <= 24; r++) {
        EXPECT_EQ(screen_row(r), std::string(80, ' ')) << "row " << r;
        EXPECT_EQ(screen_attr(r, 0), 7);
        EXPECT_EQ(screen_attr(r, 79), 7);
    }
}

TEST_F(Screen, VerticalScrollMovesLinesAndFillsWithTheAttribute) {
    // Each row gets its own digit, so the digit found later tells which row moved there. After two
    // lines up, rows 10-12 hold 2, 3 and 4; one line down moves them to rows 11-13.
    for (int r = 0; r < 5; r++) putcolchr(10 + r, 20, '0' + r, 7);
    putcolchr(10, 19, 'L', 7);  // outside the rectangle
    Vertical_Scroll(2, 10, 20, 4, 3, 0, 0x17);  // rows 10-14, up
    EXPECT_EQ(screen_char(10, 20), '2');
    EXPECT_EQ(screen_char(12, 20), '4');
    EXPECT_EQ(screen_char(13, 20), ' ');
    EXPECT_EQ(screen_attr(14, 23), 0x17);
    EXPECT_EQ(screen_char(10, 19), 'L');
    Vertical_Scroll(1, 10, 20, 4, 3, 1, 7);  // down
    EXPECT_EQ(screen_char(10, 20), ' ');
    EXPECT_EQ(screen_char(11, 20), '2');
    EXPECT_EQ(screen_char(13, 20), '4');
    Vertical_Scroll(5, 10, 20, 4, 3, 1, 7);  // as many lines as rows: blank
    for (int r = 10; r <= 14; r++) EXPECT_EQ(screen_char(r, 20), ' ');
}

TEST_F(Screen, NestedSaveAndRestoreUndoInnermostFirst) {
    paint_background();
    std::string original = snapshot();
    save_scrn(2, 5, 6, 20);
    Vertical_Scroll(0, 2, 5, 6, 20, 0, 0x17);
    std::string outer = snapshot();
    // The overlap is rows 4-8, columns 10-25, and its saved copy already holds the blanks of the
    // first window. That is why the restores must run in the reverse order of the saves.
    save_scrn(4, 10, 10, 30);  // overlaps the first
    box1(4, 10, 10, 30, 15);
    rest_scrn();
    EXPECT_EQ(snapshot(), outer);
    rest_scrn();
    EXPECT_EQ(snapshot(), original);
    rest_scrn();  // empty stack: nothing happens
    EXPECT_EQ(snapshot(), original);
}

TEST_F(Screen, SaveCoversBothEndsOfTheRectangle) {
    paint_background();
    save_scrn(0, 70, 24, 9);  // rows 0-24, columns 70-79
    // Scrns points at the newest saved rectangle, whose sizes are true counts: height 24 is stored
    // as 25 rows and width 9 as 10 columns.
    EXPECT_EQ(Scrns->rows, 25);
    EXPECT_EQ(Scrns->cols, 10);
    Vertical_Scroll(0, 0, 0, 24, 79, 0, 7);
    rest_scrn();
    // Column 69 was not saved, so it stays blank after the restore, while columns 70-79 get the
    // background pattern back.
    for (int r = 0; r < 25; r++) EXPECT_EQ(screen_char(r, 69), ' ');
    for (int r = 0; r < 25; r++)
        for (int c = 70; c < 80; c++) EXPECT_EQ(screen_char(r, c), 'a' + (r + c) % 26);
}

TEST_F(Screen, CellPrimitives) {
    clear_screen();
    putcolchr(7, 8, 0xEA, 0x1F);
    // The attribute is the high byte and the character the low one: 0x1F and 0xEA read back as
    // 0x1FEA.
    EXPECT_EQ(readscrn(7, 8), 0x1FEA);
    EXPECT_EQ(video().cursor_row, 7);
    EXPECT_EQ(video().cursor_col, 8);
    putchr('Z', 12);  // the cursor does not move
    putchr('Y', 12);
    EXPECT_EQ(screen_char(7, 8), 'Y');
    putstr(9, 0, "abcdef", 0x70);
    // Blanks three cells, columns 2-4, with attribute 7 and leaves the cursor on the first of
    // them; column 5 keeps its own attribute.
    lineclr(9, 2, 3);
    EXPECT_EQ(screen_text(9, 0, 6), "ab   f");
    EXPECT_EQ(screen_attr(9, 3), 7);
    EXPECT_EQ(screen_attr(9, 5), 0x70);
    EXPECT_EQ(video().cursor_col, 2);
    cursor(1, 0);
    EXPECT_TRUE(cursor_hidden(video()));
    // Writes off the screen are dropped, not wrapped elsewhere.
    putcolchr(25, 0, 'X', 7);
    putcolchr(0, 80, 'X', 7);
    putcolchr(-1, 5, 'X', 7);
    EXPECT_EQ(screen_row(0).find('X'), std::string::npos);
    clear_screen();
    EXPECT_EQ(screen_row(7), std::string(80, ' '));
    EXPECT_EQ(video().cursor_row, 0);
    EXPECT_EQ(video().cursor_col, 0);
}
