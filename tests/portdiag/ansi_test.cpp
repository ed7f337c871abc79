// What the terminal makes of received bytes: cursor moves, erasing, saved
// cursor, colours, sequences it does not know or that break off, the
// characters of code page 437 and the console controls.
#include "term_fixture.h"

#include "platform/cp437.h"
#include "platform/dosfs.h"

namespace {

// Feeds byte strings to the terminal and compares the cursor, text rows and attributes it leaves.
// Table tests go through check(), which resets the terminal, has show() deliver the bytes and
// capture the screen, and then compares. Tests that need keys or a pause between bytes build their
// own script for run(). Settings are shared state: a test that changes them writes them out before
// the terminal runs. Expected positions count from zero, while the sequences count from one.
struct ShownCase {
    // A std::string, not a char pointer, so that a case can hold a NUL byte if it gives the
    // length.
    std::string bytes;
    int row, col;  // terminal cursor afterwards
    // A row that is not listed is not compared; to require a blank row, list it with "".
    std::vector<std::pair<int, std::string>> rows;  // rows that must read so (trailing blanks dropped)
};

class AnsiTest : public TermTest {
protected:
    // Does not reset the terminal, so a caller that shows several strings must call term_reset()
    // between them or colours and cursor carry over.
    Seen show(const std::string& bytes) {
        Seen s;
        run({deliver(bytes), capture(&s)});
        return s;
    }
    void check(const std::vector<ShownCase>& cases) {
        for (const ShownCase& k : cases) {
            SCOPED_TRACE(k.bytes);
            term_reset();  // the saved cursor is kept from one start to the next
            Seen s = show(k.bytes);
            EXPECT_EQ(s.row, k.row);
            EXPECT_EQ(s.col, k.col);
            for (auto& [r, t] : k.rows) EXPECT_EQ(s.rows[r], t) << "row " << r;
            EXPECT_EQ(s.rows[24].substr(0, 7), "  COM1 ") << "the status line stays";
        }
    }
};

// Moves stop at rows 0-23 and columns 0-79, since row 24 is the status line. The chained case runs
// from (9,9) up 2, down 3, right 4 and left 5 to (10,8). A parameter of 0 counts as 1. Of twelve
// parameters the first two place the cursor, and a count too large for 32 bits must still stop at
// the bottom row.
TEST_F(AnsiTest, CursorMovesCountFromOneAndStayOnTheTextRows) {
    check({
        {"\x1b[5;10H", 4, 9, {}},
        {"\x1b[3;7H\x1b[H", 0, 0, {}},
        {"\x1b[3;3H\x1b[A", 1, 2, {}},
        {"\x1b[10;10H\x1b[2A\x1b[3B\x1b[4C\x1b[5D", 10, 8, {}},
        {"\x1b[99A", 0, 0, {}},
        {"\x1b[5;5H\x1b[99B", 23, 4, {}},
        {"\x1b[99C", 0, 79, {}},
        {"\x1b[5;5H\x1b[99D", 4, 0, {}},
        {"\x1b[99;99H", 23, 79, {}},
        {"\x1b[0;0f", 0, 0, {}},
        {"\x1b[4;6F", 3, 5, {}},
        {"\x1b[3;1Habc", 2, 3, {{2, "abc"}}},
        {"\x1b[1;2;3;4;5;6;7;8;9;10;11;12Hok", 0, 3, {{0, " ok"}}},
        {"\x1b[99999999999Bok", 23, 2, {{23, "ok"}}},
    });
}

// The second case restores without having saved. It relies on the reset in check(): the position
// (4,4) saved by the first case would otherwise come back.
TEST_F(AnsiTest, SavedCursorStartsAtHome) {
    check({
        {"\x1b[5;5H\x1b[s\x1b[1;1H\x1b[u", 4, 4, {}},
        {"\x1b[7;7H\x1b[u", 0, 0, {}},
    });
}

// Erasing includes the cursor's own cell: with the cursor on column 2, 1K turns "abcdef" into
// three blanks and "def". Of these sequences only 2J moves the cursor, to the top left corner.
TEST_F(AnsiTest, EraseLineAndScreen) {
    check({
        {"abcdef\x1b[1;3H\x1b[K", 0, 2, {{0, "ab"}}},
        {"abcdef\x1b[1;3H\x1b[0K", 0, 2, {{0, "ab"}}},
        {"abcdef\x1b[1;3H\x1b[1K", 0, 2, {{0, "   def"}}},
        {"abcdef\x1b[1;3H\x1b[2K", 0, 2, {{0, ""}}},
        {"one\r\ntwo\r\nthree\x1b[2;2H\x1b[J", 1, 1, {{0, "one"}, {1, "t"}, {2, ""}}},
        {"one\r\ntwo\r\nthree\x1b[2;2H\x1b[1J", 1, 1, {{0, ""}, {1, "  o"}, {2, "three"}}},
        {"one\r\ntwo\x1b[2J", 0, 0, {{0, ""}, {1, ""}}},
    });
}

TEST_F(AnsiTest, EraseFillsWithTheBackgroundColourSet) {
    // All four erase cell (0,20), the one tested below. The last puts the cursor on column 40 and
    // clears from the start of the row through it.
    const char* erases[] = {"\x1b[2J", "\x1b[1;1H\x1b[J", "\x1b[1;1H\x1b[2K", "\x1b[1;41H\x1b[1K"};
    for (const char* e : erases) {
        SCOPED_TRACE(e);
        term_reset();
        Seen s = show(std::string("\x1b[44m") + e + "\x1b[0mX");
        EXPECT_EQ(uint8_t(s.attrs[0][20]), 0x17) << "blue behind the blanks";
        // The cursor has moved one past the X, so the X is at s.col - 1, wherever the erase left
        // the cursor.
        EXPECT_EQ(uint8_t(s.attrs[0][s.col - 1]), ATTR_NORMAL) << "text after the reset";
    }
    term_reset();
    Seen s = show("\x1b[2J");
    EXPECT_EQ(uint8_t(s.attrs[5][5]), ATTR_NORMAL);
}

// An unknown sequence must be swallowed to its real end; a byte left over would show in front of
// "ok". The title string may end with BEL or with ESC and a backslash, and "\x1b[2 q" has a blank
// before its final letter.
TEST_F(AnsiTest, UnknownAndBrokenSequencesLeaveNothingBehind) {
    check({
        {"\x1bQok", 0, 2, {{0, "ok"}}},
        {"\x1b[?25lok", 0, 2, {{0, "ok"}}},
        {"\x1b[?2004hok", 0, 2, {{0, "ok"}}},
        {"\x1b]0;title\x07ok", 0, 2, {{0, "ok"}}},
        {"\x1b]0;title\x1b\\ok", 0, 2, {{0, "ok"}}},
        {"\x1b(Bok", 0, 2, {{0, "ok"}}},
        {"\x1b[5;5Zok", 0, 2, {{0, "ok"}}},
        {"\x1b[2 qok", 0, 2, {{0, "ok"}}},
        // A control character breaks a sequence off and is carried out.
        {"ab\x1b[1\rok", 0, 2, {{0, "ok"}}},
        {"\x1b[12\x1b[1;5Hok", 0, 6, {{0, "    ok"}}},
    });
}

// After 40 ticks without a byte the open sequence is given up. If it were still open, the "o"
// would be taken as its final letter and the row would read "abk".
TEST_F(AnsiTest, SequenceCutOffBySilenceIsDroppedAndKeysGoOutMeanwhile) {
    Seen s;
    run({deliver("ab\x1b[1;"), key('k'), key(KEY_CODE_F1), wait_ticks(40), deliver("ok"), capture(&s)});
    EXPECT_EQ(s.rows[0], "abok");
    EXPECT_EQ(memport_sent(PORT_COM1), "k\xBB") << "keys typed inside the sequence went out at once";
}

TEST_F(AnsiTest, AltXInsideASequenceLeaves) {
    run({deliver("\x1b[1;"), key(KEY_CODE_ALT_X)});
    EXPECT_EQ(memport_sent(PORT_COM1), "") << "Alt-X was not sent";
    EXPECT_EQ(dos_filesize(term_ini), TERM_SETTINGS_SIZE);
}

// The expected values are PC attributes, background in the high half and with red and blue swapped
// against the ANSI order: 33;46 is brown (6) on cyan (3), so 0x36. Reverse swaps the halves, so a
// second 7 undoes the first. Codes 3 and 4 after a colour give plain text again. Blink takes the
// top bit, so bright blue behind white (97;104) comes out as 0x1F.
TEST_F(AnsiTest, ColourAttributeOfReceivedText) {
    struct {
        const char* bytes;
        int attr;
    } cases[] = {
        {"X", ATTR_NORMAL},
        {"\x1b[31mX", ATTR_RED},
        {"\x1b[34mX", ATTR_BLUE},
        {"\x1b[32mX", ATTR_GREEN},
        {"\x1b[33mX", ATTR_BROWN},    // yellow is brown on the PC
        {"\x1b[35mX", ATTR_MAGENTA},
        {"\x1b[36mX", ATTR_CYAN},
        {"\x1b[33;46mX", 0x36},
        {"\x1b[1;32;44mX", 0x1A},
        {"\x1b[41mX", 0x47},
        {"\x1b[7mX", ATTR_HIGHLIGHT},
        {"\x1b[7;7mX", ATTR_NORMAL},
        {"\x1b[5mX", 0x87},
        {"\x1b[6mX", 0x87},
        {"\x1b[31m\x1b[1mX", ATTR_LRED},  // bright red: the colours are not swapped twice
        {"\x1b[1;31m\x1b[0mX", ATTR_NORMAL},
        {"\x1b[31;4mX", ATTR_NORMAL},
        {"\x1b[31;3mX", ATTR_NORMAL},
        {"\x1b[1m\x1b[2mX", ATTR_NORMAL},
        {"\x1b[34m\x1b[mX", ATTR_NORMAL},
        {"\x1b[37;40mX", ATTR_NORMAL},
        {"\x1b[99;31mX", ATTR_RED},
        // Each rendition ends with its own reset.
        {"\x1b[31m\x1b[39mX", ATTR_NORMAL},
        {"\x1b[41m\x1b[49mX", ATTR_NORMAL},
        {"\x1b[1;31m\x1b[22mX", ATTR_RED},
        {"\x1b[4m\x1b[24mX", ATTR_NORMAL},
        {"\x1b[5m\x1b[25mX", ATTR_NORMAL},
        {"\x1b[7m\x1b[27mX", ATTR_NORMAL},
        {"\x1b[7;31m\x1b[27mX", ATTR_RED},
        {"\x1b[7;31mX", 0x40},  // reversed: red behind black
        // Bright colours; the PC's background has no bright half beside blink.
        {"\x1b[91mX", ATTR_LRED},
        {"\x1b[94mX", 0x09},
        {"\x1b[97;104mX", 0x1F},
        // Extended colours are dropped with their arguments.
        {"\x1b[38;5;196mX", ATTR_NORMAL},
        {"\x1b[38;5;196;31mX", ATTR_RED},
        {"\x1b[48;2;5;5;5;32mX", ATTR_GREEN},
        {"\x1b[38;2;255;0;0mX", ATTR_NORMAL},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        term_reset();
        Seen s = show(c.bytes);
        // A lone X shows that no part of the sequence was printed as text.
        EXPECT_EQ(s.rows[0], "X");
        EXPECT_EQ(uint8_t(s.attrs[0][0]), c.attr);
    }
}

// The byte 0x01 has no control meaning here and is put on the screen as a character like the
// others.
TEST_F(AnsiTest, ReceivedBytesAreCodePage437) {
    Seen s = show("\xEA\xF8\xB3\x01");
    ASSERT_EQ(s.rows[0].size(), 4u);
    EXPECT_EQ(cp437_to_unicode(uint8_t(s.rows[0][0])), U'\u03A9');
    EXPECT_EQ(cp437_to_unicode(uint8_t(s.rows[0][1])), U'\u00B0');
    EXPECT_EQ(cp437_to_unicode(uint8_t(s.rows[0][2])), U'\u2502');
    EXPECT_EQ(uint8_t(s.rows[0][3]), 0x01);
}

// Backspace blanks the cell it moves to and stays put in column 0. A line feed keeps the column,
// so "a\nb" puts the b at (1,1). A TAB from column 77 stops at 79 instead of 80, and the X written
// there wraps the cursor to (1,0). NUL is ignored; its case needs the length 3, or the string
// would end at the "a".
TEST_F(AnsiTest, ConsoleControls) {
    check({
        {"ab\bc", 0, 2, {{0, "ac"}}},
        {"\bx", 0, 1, {{0, "x"}}},
        {"ab\b", 0, 1, {{0, "a"}}},
        {"a\tb", 0, 9, {{0, "a       b"}}},
        // TAB moves over the text without blanking it, and stops at column 79.
        {"abcdefghijk\r\tX", 0, 9, {{0, "abcdefghXjk"}}},
        {"\x1b[1;78H\tX", 1, 0, {{0, std::string(79, ' ') + "X"}}},
        {"\x1b[1;80H\t\tX", 1, 0, {{0, std::string(79, ' ') + "X"}}},
        {"a\rb", 0, 1, {{0, "b"}}},
        {"a\nb", 1, 2, {{0, "a"}, {1, " b"}}},
        {std::string("a\0b", 3), 0, 2, {{0, "ab"}}},
        {std::string(80, 'x') + "y", 1, 1, {{0, std::string(80, 'x')}, {1, "y"}}},
    });
    // The count is compared as a difference, so beeps from earlier cases do not matter.
    int beeps = headless_beeps();
    show("\a");
    EXPECT_EQ(headless_beeps(), beeps + 1);
}

TEST_F(AnsiTest, LineFeedAfterCarriageReturnWhenSet) {
    // The setting is written out before check(), because check() calls term_reset() before the
    // terminal sees the bytes.
    indx.linefeed = 1;
    ASSERT_EQ(term_write_settings(indx), 0);
    check({{"a\rb", 1, 1, {{0, "a"}, {1, "b"}}}});
}

// Thirty lines, L10 to L39, each end with a line feed. With 24 text rows the first 23 line feeds
// move the cursor down and the other 7 scroll, which leaves L17 on top and row 23 empty.
TEST_F(AnsiTest, ScrollingKeepsTheStatusLine) {
    std::string lines;
    for (int i = 0; i < 30; i++) lines += "L" + std::to_string(10 + i) + "\r\n";
    Seen s = show(lines);
    EXPECT_EQ(s.rows[0], "L17");
    EXPECT_EQ(s.rows[22], "L39");
    EXPECT_EQ(s.rows[23], "");
    EXPECT_EQ(s.row, 23);
    EXPECT_EQ(s.rows[24].substr(0, 7), "  COM1 ");
}

// With the setting off, all six bytes take a cell each, ESC included, so the cursor ends in column
// 6 and nothing is erased.
TEST_F(AnsiTest, EscapeHandlingOffShowsEscAsACharacter) {
    indx.ansi = 0;
    ASSERT_EQ(term_write_settings(indx), 0);
    check({{"\x1bQ\x1b[2J", 0, 6, {{0, "\x1bQ\x1b[2J"}}}});
}

}  // namespace
