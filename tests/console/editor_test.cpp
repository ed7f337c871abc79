#include "tests/support/screen_fixture.h"

#include "platform/video.h"

#include <cstring>
#include <initializer_list>
#include <string>

namespace {

const int LEFT = KEY_CODE_LEFT, RIGHT = KEY_CODE_RIGHT;
const int INS = KEY_CODE_INSERT, DEL = KEY_CODE_DELETE;
const int BKSP = KEY_CODE_BACKSPACE, ENTER = KEY_CODE_ENTER, ESC = KEY_CODE_ESC;

class Editor : public ScreenTest {
protected:
    // Edits `start` at (5, 10) in a field of `width` with the cursor at
    // column 10 + cursor_at, then the keys; returns the text.
    std::string edit(const char* start, int cursor_at, std::initializer_list<int> keys, int width = 10,
                     int first = 0) {
        memset(buf, 0, sizeof buf);
        strcpy(buf, start);
        cur = 10 + cursor_at;
        headless_keys(keys);
        ending = getstr(5, 10, buf, width, &cur, 0x70, first);
        EXPECT_EQ(headless_pending(), 0);
        return buf;
    }
    char buf[40];
    int cur = 0;
    int ending = 0;
};

}  // namespace

TEST_F(Editor, TypingFromTheStartReplacesTheText) {
    EXPECT_EQ(edit("123", 0, {'4', ENTER}), "4");
    EXPECT_EQ(ending, 13);
    EXPECT_EQ(cur, 11);
    EXPECT_EQ(screen_text(5, 10, 10), "4         ");
    EXPECT_EQ(screen_attr(5, 19), 0x70);
    EXPECT_TRUE(cursor_hidden(video()));

    EXPECT_EQ(edit("123", 0, {ENTER}), "123");  // nothing typed: the text keeps its end
    EXPECT_EQ(cur, 10);
}

TEST_F(Editor, EndingKeys) {
    for (int key : std::initializer_list<int>{ENTER, KEY_CODE_TAB, KEY_CODE_SHIFT_TAB, KEY_CODE_UP, KEY_CODE_DOWN}) {
        EXPECT_EQ(edit("ab", 2, {'c', key}), "abc");
        EXPECT_EQ(ending, key);
    }
    EXPECT_EQ(edit("ab", 2, {'c', ESC}), "abc");  // ESC: left as edited, cursor unchanged
    EXPECT_EQ(ending, 27);
    EXPECT_EQ(cur, 12);
}

TEST_F(Editor, FirstKeyIsUsedOnce) {
    EXPECT_EQ(edit("", 0, {'2', ENTER}, 10, '1'), "12");
}

TEST_F(Editor, OverwriteStopsAtTheWidth) {
    EXPECT_EQ(edit("", 0, {'a', 'b', 'c', 'd', ENTER}, 3), "abc");
    EXPECT_EQ(edit("", 0, {'a', 1, 176, 'b', ENTER}, 5), "ab");  // codes outside 32-175 are ignored
}

TEST_F(Editor, InsertShiftsTheRestAndChangesTheCursor) {
    headless_on_idle([] {
        EXPECT_EQ(video().cursor_start, 4);
        EXPECT_EQ(video().cursor_end, 7);
        return ENTER;
    });
    EXPECT_EQ(edit("abc", 3, {LEFT, LEFT, INS, 'X'}), "aXbc");
    EXPECT_EQ(edit("abc", 3, {INS, 'X', 'Y', ENTER}, 4), "abcX");  // full field: Y dropped
}

TEST_F(Editor, RightStopsOnePlacePastTheEnd) {
    EXPECT_EQ(edit("abc", 3, {RIGHT, RIGHT, ENTER}), "abc");
    EXPECT_EQ(cur, 14);
    EXPECT_EQ(edit("abc", 3, {LEFT, LEFT, RIGHT, ENTER}), "abc");
    EXPECT_EQ(cur, 12);
    // A character typed past the end is kept, with the blank the screen shows.
    EXPECT_EQ(edit("abc", 3, {RIGHT, 'x', ENTER}), "abc x");
    // From the start of a text Right passes over a character that stays.
    EXPECT_EQ(edit("123", 0, {RIGHT, '5', ENTER}), "15");
    EXPECT_EQ(edit("123", 0, {RIGHT, INS, 'X', ENTER}), "1X");
    // Right leaves insert mode.
    EXPECT_EQ(edit("abc", 3, {LEFT, LEFT, LEFT, INS, RIGHT, 'Z', ENTER}), "aZc");
}

TEST_F(Editor, BackspaceRules) {
    EXPECT_EQ(edit("abc", 3, {BKSP, ENTER}), "ab");
    EXPECT_EQ(screen_text(5, 10, 3), "ab ");
    EXPECT_EQ(edit("abc", 3, {LEFT, BKSP, ENTER}), "ac");   // inside: deletes before the cursor
    EXPECT_EQ(edit("abc", 3, {LEFT, LEFT, LEFT, BKSP, ENTER}), "abc");  // at 0 inside the text: nothing
    EXPECT_EQ(edit("", 0, {BKSP, 'q', ENTER}), "q");
    // At the end the cell under the cursor is blanked.
    headless_on_idle([] {
        EXPECT_EQ(screen_char(5, 11), ' ');
        return ENTER;
    });
    EXPECT_EQ(edit("ab", 2, {BKSP}), "a");
}

TEST_F(Editor, DeleteRemovesUnderTheCursor) {
    EXPECT_EQ(edit("abc", 3, {LEFT, LEFT, LEFT, DEL, ENTER}), "bc");
    EXPECT_EQ(edit("abc", 3, {DEL, ENTER}), "abc");  // at the end: nothing
    // Left does not pass the start.
    EXPECT_EQ(edit("ab", 2, {LEFT, LEFT, LEFT, DEL, ENTER}), "b");
}

namespace {

class Prompt : public ScreenTest {
protected:
    int run(std::initializer_list<int> keys) {
        strcpy(text, "0001");
        headless_keys(keys);
        int r = get_prompt_string(3, 20, text, 8);
        EXPECT_EQ(headless_pending(), 0);
        return r;
    }
    char text[16];
};

}  // namespace

TEST_F(Prompt, CaseNumberDefault) {
    struct {
        std::initializer_list<int> keys;
        int result;
        const char* text;
    } cases[] = {
        {{ENTER}, 1, "0001"},                   // Enter keeps the default
        {{'5', ENTER}, 1, "5"},                 // a new value begins with the key
        {{'5', '7', ENTER}, 1, "57"},
        {{BKSP, ENTER}, 1, "0001"},             // Backspace opens the default at its end...
        {{BKSP, BKSP, '2', ENTER}, 1, "0002"},  // ...and is not applied itself
        {{ESC}, -1, "0001"},
        {{'9', ESC}, -1, "0001"},               // ESC while editing keeps the text
        {{' ', 'X', ENTER}, 1, "0001X"},        // a blank is not a first character
        {{'5', '1', '2', '3', '4', '5', '6', '7', ENTER}, 1, "5123456"},  // width - 1
    };
    for (const auto& k : cases) {
        headless_reset();
        EXPECT_EQ(run(k.keys), k.result);
        EXPECT_STREQ(text, k.text);
        EXPECT_EQ(screen_text(3, 20, 8), (std::string(k.text) + "        ").substr(0, 8));
        EXPECT_EQ(screen_attr(3, 20), 11);
    }
}

TEST_F(Prompt, HighlightsTheDefaultWhileWaiting) {
    strcpy(text, "0001");
    headless_on_idle([] {
        EXPECT_EQ(screen_text(3, 20, 4), "0001");
        EXPECT_EQ(screen_attr(3, 20), 0x70);
        return ENTER;
    });
    EXPECT_EQ(get_prompt_string(3, 20, text, 8), 1);
}

TEST_F(Prompt, EmptyTextIsEditedDirectly) {
    text[0] = 0;
    headless_type("A.DAT\r");
    EXPECT_EQ(get_prompt_string(3, 20, text, 13), 1);
    EXPECT_STREQ(text, "A.DAT");
}

using EntryFields = ScreenTest;

TEST_F(EntryFields, GetStringEchoesThroughTheConsole) {
    char text[40];
    headless_type("ab");
    headless_keys({BKSP, 'c', ENTER});
    EXPECT_EQ(get_string(4, 6, text), 1);
    EXPECT_STREQ(text, "ac");
    EXPECT_EQ(screen_text(4, 6, 3), "ac ");
    headless_type("xyz");
    headless_keys({ESC});
    EXPECT_EQ(get_string(4, 6, text), -1);
    // At most 30 characters.
    headless_type("1234567890123456789012345678901234\r");
    EXPECT_EQ(get_string(6, 0, text), 1);
    EXPECT_EQ(strlen(text), 30u);
}

TEST_F(EntryFields, GetFloatBeepsAndAsksAgain) {
    int status = 0;
    headless_type("12x\r");
    headless_type("4.5\r");
    EXPECT_DOUBLE_EQ(get_float(2, 30, &status), 4.5);
    EXPECT_EQ(status, 13);
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_EQ(screen_text(2, 30, 12), "4.5         ");
    EXPECT_EQ(screen_attr(2, 41), 0x70);

    headless_type("7");
    headless_keys({ESC});
    EXPECT_DOUBLE_EQ(get_float(2, 30, &status), 0.0);
    EXPECT_EQ(status, -1);

    headless_type("1E2\t");
    EXPECT_DOUBLE_EQ(get_float(2, 30, &status), 100.0);
    EXPECT_EQ(status, 9);
}

TEST_F(EntryFields, DialogGetFloatPlacesTheCursorByTheFirstKey) {
    struct {
        const char* text;
        int first;
        std::initializer_list<int> keys;
        int result;
        const char* after;
    } cases[] = {
        {"123", '7', {ENTER}, ENTER, "7"},
        {"123", '7', {'5', KEY_CODE_DOWN}, KEY_CODE_DOWN, "75"},
        {"123", BKSP, {'9', ENTER}, ENTER, "129"},          // on the last character
        {"123", LEFT, {'9', ENTER}, ENTER, "129"},
        {"123", RIGHT, {'4', ENTER}, ENTER, "1234"},        // after the end
        {"123", BKSP, {RIGHT, '4', ENTER}, ENTER, "1234"},  // from the last character past the end
        {"123", -1, {'9', ENTER}, ENTER, "9"},              // at the start
        {"123", '7', {ESC}, ESC, "123"},                    // ESC: unchanged
    };
    for (const auto& k : cases) {
        headless_reset();
        char text[16];
        strcpy(text, k.text);
        headless_keys(k.keys);
        EXPECT_EQ(DialogGetFloat(8, 31, text, 12, k.first), k.result) << k.first;
        EXPECT_STREQ(text, k.after) << k.first;
        EXPECT_EQ(screen_text(8, 31, 12), (std::string(k.after) + "            ").substr(0, 12));
        EXPECT_EQ(screen_attr(8, 42), 0x70);
    }
}

TEST_F(EntryFields, DialogGetFloatShowsTheFirstKeyAtOnce) {
    char text[16] = "123";
    headless_on_idle([] {
        EXPECT_EQ(screen_text(8, 31, 4), "7   ");
        EXPECT_EQ(screen_attr(8, 31), 0x70);
        return ENTER;
    });
    DialogGetFloat(8, 31, text, 12, '7');
}
