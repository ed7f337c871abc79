/*
 * Runs the console's dialog boxes on scripted keys and checks the characters, colours and cursor
 * they put on the screen. A box blocks until it gets a key it accepts, so its picture is examined
 * from the callback given to headless_on_idle, which runs once the queued keys are used up and
 * returns the next key. Keys and callback must therefore be set before the box opens. Where
 * snapshots are compared, a background is painted first, so that cells a box fails to put back
 * show up as a difference.
 */
#include "tests/support/screen_fixture.h"

#include "platform/video.h"

#include <cstring>
#include <string>
#include <vector>

using Dialogs = ScreenTest;

// Only the entries handed over are renumbered, counting from the first of them. The call passes
// table + 1 and a count of 2, so t1 keeps "1.", t2 becomes "2." and t0 is left alone. The numbers
// are written into the caller's strings, so these must be writable arrays.
TEST_F(Dialogs, ChoicesAreNumberedFromTheirFirstEntry) {
    char t0[] = "1. Append to the end of file";
    char t1[] = "1. Overwrite the file";
    char t2[] = "1. Choose another file";
    char* table[] = {t0, t1, t2};
    paint_background();
    std::string before = snapshot();
    // Set in the callback, because its expectations would prove nothing if the box returned
    // without waiting for a key.
    bool seen = false;
    headless_keys({'3', '0', 'x'});  // not shown: ignored
    headless_on_idle([&] {
        seen = true;
        // w = 22 (the title and the longer choice shown); left = (72 - 22) / 2.
        EXPECT_EQ(screen_char(7, 25), 0xDA);
        EXPECT_EQ(screen_char(14, 55), 0xD9);  // rows 7..7+n+5, columns 25..25+w+8
        EXPECT_EQ(screen_attr(7, 25), 5);
        EXPECT_EQ(screen_text(8, 27, 22), "What do you want to do");
        EXPECT_EQ(screen_attr(8, 27), 15);
        EXPECT_EQ(screen_text(10, 30, 21), "1. Overwrite the file");
        EXPECT_EQ(screen_text(11, 30, 22), "2. Choose another file");
        EXPECT_EQ(screen_attr(10, 30), 12);
        EXPECT_EQ(screen_attr(10, 31), 10);
        EXPECT_EQ(video().cursor_row, 13);
        EXPECT_EQ(video().cursor_col, 40);
        EXPECT_EQ(video().cursor_start, 1);
        EXPECT_EQ(video().cursor_end, 7);
        EXPECT_NE(screen_char(15, 25), ' ');
        return '2';
    });
    EXPECT_EQ(ChoicesDialogBox("What do you want to do", table + 1, 2), '2');
    EXPECT_TRUE(seen);
    EXPECT_STREQ(t0, "1. Append to the end of file");
    EXPECT_STREQ(t2, "2. Choose another file");
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Dialogs, PutErrorBoxBeepsWaitsAndRestores) {
    paint_background();
    std::string before = snapshot();
    bool seen = false;
    headless_on_idle([&] {
        seen = true;
        // "Cannot open the file": w = 24, left = 28; frame rows 12-15.
        EXPECT_EQ(screen_char(12, 28), 0xDA);
        EXPECT_EQ(screen_char(15, 52), 0xD9);
        EXPECT_EQ(screen_attr(12, 28), 0x70);
        EXPECT_EQ(screen_text(13, 29, 23), " Cannot open the file  ");
        EXPECT_EQ(screen_attr(13, 29), 0x70);
        EXPECT_EQ(screen_text(14, 29, 23), "   Press any key...    ");  // 28 + (52-16-28)/2
        EXPECT_NE(screen_char(16, 28), ' ');
        EXPECT_NE(screen_char(13, 27), ' ');
        return 'x';
    });
    PutError("Cannot open the file", 12);
    EXPECT_TRUE(seen);
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_EQ(snapshot(), before);
}

// A message longer than the screen holds keeps its box's frame on the
// screen: its longest word keeps its end behind "...", and without a word
// long enough the message is cut with "...".
TEST_F(Dialogs, LongMessagesShortenTheirLongestWordToKeepTheFrame) {
    const std::string dir = "C:\\" + std::string(52, 'D') + "\\";
    // The longest word runs from "C:" to "NEW", 59 characters, as the blank in the file name ends
    // it. The whole message has 86, so the word loses its first 14 and gains "...": 86 - 14 + 3 =
    // 75.
    const std::string path_message = "Invalid file name " + dir + "NEW NAME.DAT";
    std::string words;
    while (words.size() < 90) words += "word ";
    struct {
        std::string message, shown;
    } cases[] = {
        {path_message, "Invalid file name ..." + std::string(41, 'D') + "\\NEW NAME.DAT"},
        {words, words.substr(0, 72) + "..."},
    };
    for (const auto& c : cases) {
        // 75 is the most that fits: the box is then 75 + 4 = 79 wide and its frame stands in
        // columns 0 and 79, the edges of the screen.
        EXPECT_EQ(c.shown.size(), 75u);
        headless_on_idle([&] {
            EXPECT_EQ(screen_char(10, 0), 0xDA) << screen_dump();
            EXPECT_EQ(screen_char(10, 79), 0xBF) << screen_dump();
            EXPECT_EQ(screen_text(11, 0, 80), "\263 " + c.shown + "  \263") << screen_dump();
            EXPECT_EQ(screen_char(12, 0), 0xB3);
            EXPECT_EQ(screen_char(13, 79), 0xD9);
            return int('x');
        });
        PutError(c.message.c_str(), 10);
    }
    // The message boxes of several lines do the same, line by line.
    headless_on_idle([&] {
        EXPECT_EQ(screen_char(10, 0), 0xDA) << screen_dump();
        EXPECT_EQ(screen_text(12, 2, 6), "second") << screen_dump();
        return int('x');
    });
    PutMessage((path_message + "\nsecond").c_str(), 10);
}

TEST_F(Dialogs, ShortMessagesGetABoxWideEnoughForThePrompt) {
    paint_background();
    std::string before = snapshot();
    headless_on_idle([&] {
        // The prompt (16) is wider than "Error": w = 20, left = 30.
        EXPECT_EQ(screen_char(5, 30), 0xDA);
        EXPECT_EQ(screen_char(5, 50), 0xBF);
        EXPECT_EQ(screen_text(7, 32, 16), "Press any key...");
        EXPECT_EQ(screen_char(7, 50), 0xB3);
        return KEY_CODE_ENTER;
    });
    PutError("Error", 5);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Dialogs, ErrorPromptWaitsForAnAcceptedKey) {
    paint_background();
    std::string before = snapshot();
    // A lower-case y does not match the list "YN", and ESC is no way out, so none of these three
    // keys ends the prompt.
    headless_keys({'y', 'x', KEY_CODE_ESC});
    headless_on_idle([&] {
        EXPECT_NE(screen_row(12).find("Replace the file? (Y/N)"), std::string::npos);
        return 'N';
    });
    EXPECT_EQ(ErrorPrompt("The file exists.", 10, "Replace the file? (Y/N)", "YN", 2), 'N');
    EXPECT_EQ(snapshot(), before);
    headless_keys({'N', 'Y'});  // only the first n keys count
    // With n = 1 the N is passed over although the string holds it, and the Y behind it becomes
    // the answer.
    EXPECT_EQ(ErrorPrompt("The file exists.", 10, "Replace?", "YN", 1), 'Y');
}

TEST_F(Dialogs, PutMessageSizesTheBoxByItsLines) {
    paint_background();
    std::string before = snapshot();
    bool seen = false;
    headless_on_idle([&] {
        seen = true;
        // Two LFs; the prompt (28) is the widest line: w = 32, left = 24,
        // frame rows 4-9.
        EXPECT_EQ(screen_char(4, 24), 0xDA);
        // The last row follows from the line feeds: 4 + 2 + 3 = 9. Rows 5 to 7 hold the text,
        // including the empty line after the last LF, and row 8 the prompt.
        EXPECT_EQ(screen_char(9, 56), 0xD9);
        EXPECT_EQ(screen_text(5, 26, 9), "Saved to ");
        EXPECT_EQ(screen_text(6, 26, 12), "KAVREN.DAT. ");
        EXPECT_EQ(screen_text(8, 26, 28), "Press any key to continue...");
        EXPECT_EQ(screen_attr(7, 26), 0x70);
        return KEY_CODE_ENTER;
    });
    PutMessage("Saved to\nKAVREN.DAT.\n", 4);
    EXPECT_TRUE(seen);
    EXPECT_EQ(snapshot(), before);
}

// ESC differs between the two: GetYN hands back its code, 27, while GetPopupYN turns it into 'N'.
// Both answer in upper case when a small letter is typed. GetYN takes no position and echoes where
// locate put the cursor.
TEST_F(Dialogs, YesNoQuestions) {
    locate(3, 40);
    headless_keys({'x', 'y'});
    EXPECT_EQ(GetYN(), 'Y');
    EXPECT_EQ(screen_char(3, 40), 'Y');
    EXPECT_EQ(screen_attr(3, 40), 15);
    EXPECT_TRUE(cursor_hidden(video()));
    headless_keys({KEY_CODE_ESC});
    EXPECT_EQ(GetYN(), 27);

    paint_background();
    std::string before = snapshot();
    headless_keys({'q'});  // not an answer here
    headless_on_idle([&] {
        EXPECT_EQ(screen_char(10, 5), 0xDA);
        EXPECT_EQ(screen_attr(10, 5), 9);
        EXPECT_EQ(screen_char(12, 5 + 13), 0xD9);
        EXPECT_EQ(screen_text(11, 7, 8), "Save it?");
        EXPECT_EQ(screen_attr(11, 7), 15);
        return 'n';
    });
    EXPECT_EQ(GetPopupYN(10, 5, "Save it?"), 'N');
    EXPECT_EQ(snapshot(), before);
    // ESC closes the question as No.
    headless_keys({KEY_CODE_ESC});
    EXPECT_EQ(GetPopupYN(10, 5, "Save it?"), 'N');
    EXPECT_EQ(snapshot(), before);
}

// The typed number loses its fraction and then all but its low 16 bits: -7.9 gives -7, 70000 gives
// 4464, and 1e30, far beyond 64 bits, gives 0. The status is 13 when Enter ends the entry and -1
// after ESC, where the result is 0 whatever was typed.
TEST_F(Dialogs, IntDialogBoxTruncatesToSixteenBits) {
    struct {
        const char* typed;
        int result, status;
    } cases[] = {
        {"42\r", 42, 13},
        {"-7.9\r", -7, 13},
        {"70000\r", 70000 - 65536, 13},
        {"1e30\r", 0, 13},
        {"5\x1b", 0, -1},
    };
    for (const auto& k : cases) {
        headless_reset();
        paint_background();
        std::string before = snapshot();
        headless_type(k.typed);
        int status = 0;
        EXPECT_EQ(IntDialogBox(6, 10, "Count:", &status), k.result) << k.typed;
        EXPECT_EQ(status, k.status);
        EXPECT_EQ(snapshot(), before);
    }
    headless_on_idle([] {
        EXPECT_EQ(screen_char(6, 10), 0xDA);
        EXPECT_EQ(screen_char(10, 31), 0xD9);  // (6, 10, 4, 6 + 15)
        EXPECT_EQ(screen_text(8, 12, 6), "Count:");
        EXPECT_EQ(screen_attr(8, 12), 14);
        EXPECT_EQ(video().cursor_row, 8);  // the field after the prompt
        EXPECT_EQ(video().cursor_col, 19);
        return KEY_CODE_ESC;
    });
    int status;
    IntDialogBox(6, 10, "Count:", &status);

    // A full field, Right at its end and Backspace: the last digit goes and
    // the frame's right side stays.
    headless_reset();
    // Twelve digits fill the field, columns 19 to 30, and the frame is in column 31. Right must
    // not carry the cursor onto the frame, or the Backspace after it would blank the frame and not
    // the last digit.
    headless_type("123456789012");
    headless_keys({KEY_CODE_RIGHT, KEY_CODE_BACKSPACE});
    headless_on_idle([] {
        EXPECT_EQ(screen_char(8, 31), 0xB3);
        EXPECT_EQ(screen_text(8, 19, 12), "12345678901 ");
        return KEY_CODE_ENTER;
    });
    // 12345678901 leaves 7221 when divided by 65536, which a signed 16-bit value can hold.
    EXPECT_EQ(IntDialogBox(6, 10, "Count:", &status), int16_t(12345678901LL % 65536));
}

namespace {

int g_validated = 0;
int below_1001(int v) {
    g_validated++;
    return v <= 1000;
}

class Combo : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        g_validated = 0;
        paint_background();
        before = snapshot();
    }
    // Adds the keys behind those already queued, so a test may queue its own first and pass an
    // empty list. Afterwards no key may be left over and the screen must be as before, whether the
    // box ended with Ok (1) or Cancel (0).
    int run(std::initializer_list<int> keys, int (*validator)(int) = below_1001) {
        headless_keys(keys);
        int r = get_int_combo("Frequencies", values.data(), int(values.size()), validator);
        EXPECT_EQ(headless_pending(), 0);
        EXPECT_EQ(snapshot(), before);
        return r;
    }
    std::vector<int16_t> values{100, 200, 300};
    std::string before;
};

}  // namespace

TEST_F(Combo, LayoutOfTheBox) {
    headless_on_idle([] {
        EXPECT_EQ(screen_char(3, 29), 0xC9);
        EXPECT_EQ(screen_char(19, 50), 0xBC);
        // 0xC7 and 0xB6 join a single line to the double frame. The lines in rows 5 and 15 leave
        // rows 6 to 14 for the list, nine values at a time.
        EXPECT_EQ(screen_char(5, 29), 0xC7);
        EXPECT_EQ(screen_char(5, 40), 0xC4);
        EXPECT_EQ(screen_char(15, 50), 0xB6);
        EXPECT_EQ(screen_attr(15, 50), 15);
        EXPECT_EQ(screen_text(4, 34, 11), "Frequencies");
        EXPECT_EQ(screen_attr(4, 34), 10);
        EXPECT_EQ(screen_text(16, 31, 11), "3 items box");
        EXPECT_EQ(screen_text(18, 38, 2), "Ok");
        EXPECT_EQ(screen_attr(18, 38), 12);
        EXPECT_EQ(screen_attr(18, 39), 10);
        EXPECT_EQ(screen_text(18, 43, 6), "Cancel");
        EXPECT_EQ(screen_attr(18, 43), 12);
        EXPECT_EQ(screen_char(6, 49), 24);
        EXPECT_EQ(screen_char(14, 49), 25);
        EXPECT_EQ(screen_text(6, 31, 12), "100         ");
        EXPECT_EQ(screen_attr(6, 31), 0x70);
        EXPECT_EQ(screen_text(7, 31, 3), "200");
        EXPECT_EQ(screen_attr(7, 31), 14);
        return 'c';
    });
    EXPECT_EQ(run({}), 0);
}

// Enter takes the field and moves on: Down goes to the second value, 250 replaces its 200, and the
// 9 lands in the third. Leaving the untouched first value calls no validator, hence two calls.
TEST_F(Combo, OkTakesTheEditedValues) {
    EXPECT_EQ(run({KEY_CODE_DOWN, '2', '5', '0', KEY_CODE_ENTER, '9', KEY_CODE_ENTER, 'o'}), 1);
    EXPECT_EQ(values, (std::vector<int16_t>{100, 250, 9}));
    EXPECT_EQ(g_validated, 2);
}

TEST_F(Combo, CancelKeepsTheValues) {
    // The first field has been changed to 5 when Cancel is chosen, yet the caller's array must
    // still hold 100.
    EXPECT_EQ(run({'5', KEY_CODE_ENTER, KEY_CODE_ESC, 'C'}), 0);  // ESC does not leave the box
    EXPECT_EQ(values, (std::vector<int16_t>{100, 200, 300}));
}

TEST_F(Combo, RejectedValueIsEditedAgainFromTheStart) {
    // 5000 is over the limit of 1000, so Enter keeps the same field open with the cursor at its
    // start. There the 7 replaces the whole text; added at the end it would make 50007 and be
    // refused again.
    EXPECT_EQ(run({'5', '0', '0', '0', KEY_CODE_ENTER, '7', KEY_CODE_ENTER, 'O'}), 1);
    EXPECT_EQ(values[0], 7);
    EXPECT_EQ(g_validated, 2);
}

TEST_F(Combo, NonNumericTextShowsAnErrorAndStaysAsTyped) {
    int stage = 0;
    headless_keys({KEY_CODE_DOWN, 'x', KEY_CODE_ENTER});
    headless_on_idle([&] {
        // The first call finds the error box open and closes it with a blank; the second comes
        // when the list waits again, and chooses Ok.
        if (stage++ > 0) return int('o');
        EXPECT_NE(screen_row(11).find("Invalid numeric input!"), std::string::npos) << screen_dump();
        EXPECT_EQ(screen_text(7, 31, 1), "x");
        return int(' ');
    });
    EXPECT_EQ(run({}, nullptr), 1);
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(g_validated, 0);
}

TEST_F(Combo, WindowScrollsAtItsEdges) {
    values.clear();
    for (int i = 0; i < 12; i++) values.push_back(int16_t(10 * (i + 1)));
    int stage = 0;
    for (int i = 0; i < 10; i++) headless_key(KEY_CODE_DOWN);  // to the 11th value
    headless_on_idle([&] {
        if (stage++ == 0) {
            // The 11th value is in the last of nine rows, so the first row shows number 11 - 9 + 1
            // = 3, which is 30.
            EXPECT_EQ(screen_text(6, 31, 3), "30 ");
            EXPECT_EQ(screen_text(14, 31, 3), "110");
            EXPECT_EQ(screen_attr(14, 31), 0x70);
            EXPECT_EQ(screen_text(13, 31, 3), "100");
            EXPECT_EQ(screen_attr(13, 31), 14);
            // The Down returned below is read before the keys queued here. It reaches the 12th
            // value, the queued Down stays there, and ten times Up leads to the 2nd. The window
            // moves only when the selection passes its top row.
            headless_key(KEY_CODE_DOWN);  // last, then to the 2nd
            for (int i = 0; i < 10; i++) headless_key(KEY_CODE_UP);
            return int(KEY_CODE_DOWN);  // at the last value: stays
        }
        EXPECT_EQ(screen_text(6, 31, 3), "20 ");
        EXPECT_EQ(screen_attr(6, 31), 0x70);
        EXPECT_EQ(screen_text(7, 31, 3), "30 ");
        EXPECT_EQ(screen_text(14, 31, 3), "100");
        EXPECT_EQ(screen_attr(14, 31), 14);
        return int('c');
    });
    EXPECT_EQ(run({}), 0);
    EXPECT_EQ(stage, 2);
}

TEST_F(Dialogs, IntListShowsTenValuesAndScrolls) {
    std::vector<int16_t> v;
    for (int i = 0; i < 12; i++) v.push_back(int16_t(i + 1));
    paint_background();
    std::string before = snapshot();
    for (int i = 0; i < 10; i++) headless_key(KEY_CODE_DOWN);
    headless_on_idle([&] {
        EXPECT_EQ(screen_char(2, 4), 0xDA);
        EXPECT_EQ(screen_char(13, 20), 0xD9);
        EXPECT_EQ(screen_attr(13, 20), 15);
        // Rows 3 to 12 hold ten values. Ten times Down selects the 11th, one past the window, so
        // the list now begins with 2.
        EXPECT_EQ(screen_text(3, 6, 2), "2 ");   // scrolled by one
        EXPECT_EQ(screen_text(12, 6, 2), "11");
        EXPECT_EQ(screen_attr(12, 6), 0x70);
        EXPECT_EQ(screen_attr(12, 17), 0x70);
        EXPECT_EQ(screen_attr(11, 6), 14);
        return KEY_CODE_ESC;
    });
    IntList(2, 4, v.data(), int(v.size()));
    EXPECT_EQ(snapshot(), before);
}
