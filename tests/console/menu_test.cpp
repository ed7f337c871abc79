/*
 * Drives menu and PulldownMenu on a headless screen and checks what they draw, which keys they
 * obey and what they return. Keys come from a queue filled before the call, or from an idle
 * callback that inspects the open menu and returns the next key. Handler calls are recorded in
 * g_calls, and g_result decides what the handler answers, so a test sets g_result before it opens
 * the menu.
 */
#include "tests/support/screen_fixture.h"

#include <vector>

namespace {

std::vector<int> g_calls;
int g_result = 0;
// A nonzero g_result closes the menu and becomes its return value; zero leaves the menu open.
int record_handler(int i) {
    g_calls.push_back(i);
    return g_result;
}

// The recorder's state lives outside the fixture, so it is reset here; otherwise one test's calls
// would show up in the next.
class Menu : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        g_calls.clear();
        g_result = 0;
    }
};

// Three items and the leave item; the hot characters are M, S, Q and X.
const _MENU_ITEM_ kItems[] = {
    {" Measure", 1, 1},
    {" Setup", 1, 0},
    {" Quit now", 1, 1},
    {" eXit", 2, 1},
};

}  // namespace

// The frame takes rows 6-17 and columns 28-50: the 20 text columns plus one spare, with a blank
// row above and below the items. Item i is on row 8 + i, so the last is on row 15.
TEST_F(Menu, EightItemsOfTwentyCharactersGeometry) {
    static const char* const texts[8] = {" Item one           ", " Item two           ", " Item three         ",
                                         " Item four          ", " Item five          ", " Item six           ",
                                         " Item seven         ", " Leave              "};
    _MENU_ITEM_ items[8];
    // The second value is the hot character's index in the text: 1 puts it in column 30, as the
    // text starts in column 29. Only item 2 is disabled.
    for (int i = 0; i < 8; i++) items[i] = {texts[i], 1, int16_t(i != 2)};
    paint_background();
    std::string before = snapshot();
    bool seen = false;
    headless_on_idle([&] {
        seen = true;
        EXPECT_EQ(screen_char(6, 28), 0xC9);
        EXPECT_EQ(screen_char(6, 50), 0xBB);
        EXPECT_EQ(screen_char(17, 28), 0xC8);
        EXPECT_EQ(screen_char(17, 50), 0xBC);
        EXPECT_EQ(screen_char(12, 28), 0xBA);
        EXPECT_EQ(screen_attr(17, 40), 14);
        EXPECT_NE(screen_char(18, 28), ' ');  // below the frame untouched
        for (int i = 0; i < 8; i++) EXPECT_EQ(screen_text(8 + i, 29, 20), texts[i]);
        EXPECT_EQ(screen_text(7, 29, 21), std::string(21, ' '));
        EXPECT_EQ(screen_text(16, 29, 21), std::string(21, ' '));
        // Item 0 highlighted over w+1 columns.
        EXPECT_EQ(screen_attr(8, 29), 0x70);
        EXPECT_EQ(screen_attr(8, 49), 0x70);
        // Enabled items: white with a light-cyan hot character.
        EXPECT_EQ(screen_attr(9, 29), 15);
        EXPECT_EQ(screen_attr(9, 30), 11);
        EXPECT_EQ(screen_attr(9, 31), 15);
        // A disabled item: normal, no hot mark.
        EXPECT_EQ(screen_attr(10, 30), 7);
        // Title on the frame's top row, light magenta.
        EXPECT_EQ(screen_text(6, 35, 10), " MAIN MENU");
        EXPECT_EQ(screen_attr(6, 36), 13);
        return KEY_CODE_ESC;
    });
    EXPECT_EQ(menu(items, " MAIN MENU", 8, record_handler), -1);
    // Without this the test would pass even if the callback, and every check inside it, had not
    // run.
    EXPECT_TRUE(seen);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Menu, QReturnsZeroWithoutCallingTheHandler) {
    _MENU_ITEM_ disabled_quit[4];
    for (int i = 0; i < 4; i++) disabled_quit[i] = kItems[i];
    disabled_quit[2].enabled = 0;
    for (int key : {'Q', 'q'}) {
        // The cast gives both list elements the same type, which the braced list needs to compile.
        // Q closes the menu even when its item is disabled, unlike the hot key of disabled Setup.
        for (const _MENU_ITEM_* items : {kItems, (const _MENU_ITEM_*)disabled_quit}) {
            headless_keys({key});
            EXPECT_EQ(menu(items, "T", 4, record_handler), 0);
            EXPECT_TRUE(g_calls.empty());
        }
    }
}

TEST_F(Menu, EnterRunsTheHandlerAndTheLeaveItemCloses) {
    g_result = 1;
    headless_keys({KEY_CODE_ENTER});
    EXPECT_EQ(menu(kItems, "T", 4, record_handler), 1);
    EXPECT_EQ(g_calls, std::vector<int>{0});

    g_calls.clear();
    // Enter on disabled Setup does nothing
    headless_keys({KEY_CODE_DOWN, KEY_CODE_ENTER, KEY_CODE_DOWN, KEY_CODE_DOWN, KEY_CODE_ENTER});
    EXPECT_EQ(menu(kItems, "T", 4, record_handler), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Menu, UpAndDownWrapAround) {
    g_result = 1;
    // Enter on Quit now calls the handler with 2, whereas the Q key bypasses it.
    headless_keys({KEY_CODE_UP, KEY_CODE_UP, KEY_CODE_ENTER});  // item 0 -> last -> Quit now
    EXPECT_EQ(menu(kItems, "T", 4, record_handler), 1);
    EXPECT_EQ(g_calls, std::vector<int>{2});

    g_calls.clear();
    headless_keys({KEY_CODE_UP, KEY_CODE_DOWN, KEY_CODE_ENTER});  // last -> item 0
    EXPECT_EQ(menu(kItems, "T", 4, record_handler), 1);
    EXPECT_EQ(g_calls, std::vector<int>{0});
}

TEST_F(Menu, HandlerReturningZeroKeepsTheMenuWithTheItemHighlighted) {
    // Geometry: w 9, top 8, left 34; item i on row 10 + i from column 35.
    int stage = 0;
    headless_keys({'m'});
    headless_on_idle([&] {
        switch (stage++) {
        case 0:
            EXPECT_EQ(screen_attr(10, 35), 0x70);
            EXPECT_EQ(screen_attr(10, 44), 0x70);
            return KEY_CODE_UP;  // Up: from the handler's item, not from a reset highlight
        case 1:
            EXPECT_EQ(screen_attr(10, 35), 15);
            EXPECT_EQ(screen_attr(13, 35), 0x70);
            return KEY_CODE_ESC;
        }
        // Ends the menu if the callback runs more often than planned; the stage check below then
        // fails instead of the test hanging.
        return KEY_CODE_ESC;
    });
    EXPECT_EQ(menu(kItems, "T", 4, record_handler), -1);
    EXPECT_EQ(stage, 2);
    EXPECT_EQ(g_calls, std::vector<int>{0});
}

TEST_F(Menu, HotKeysOfDisabledItemsAndUnknownKeysAreIgnored) {
    headless_keys({'s', 'z', KEY_CODE_RIGHT, KEY_CODE_ESC});
    EXPECT_EQ(menu(kItems, "T", 4, record_handler), -1);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Menu, PulldownReturnsTheChosenIndex) {
    static const char* const texts[] = {"COM1", "COM2", "COM3:long"};
    paint_background();
    std::string before = snapshot();
    bool seen = false;
    headless_keys({KEY_CODE_DOWN, KEY_CODE_DOWN, KEY_CODE_DOWN});  // wraps back to the first
    headless_on_idle([&] {
        // The second idle call confirms the item that Up reached, index 2.
        if (seen) return KEY_CODE_ENTER;
        seen = true;
        // Frame rows 3-7, columns 10-20 (w = 9).
        EXPECT_EQ(screen_char(3, 10), 0xDA);
        EXPECT_EQ(screen_char(7, 20), 0xD9);
        EXPECT_EQ(screen_attr(7, 20), 14);
        // Shorter texts are padded to the longest, the 9 characters of COM3:long.
        EXPECT_EQ(screen_text(5, 11, 9), "COM2     ");
        EXPECT_EQ(screen_attr(4, 11), 0x70);
        EXPECT_EQ(screen_attr(4, 19), 0x70);
        EXPECT_EQ(screen_attr(5, 11), 15);
        EXPECT_NE(screen_char(8, 10), ' ');
        return KEY_CODE_UP;  // Up from the first: the last text
    });
    EXPECT_EQ(PulldownMenu(3, 10, texts, 3), 2);
    EXPECT_TRUE(seen);
    EXPECT_EQ(snapshot(), before);
    // Removes the callback so that the second call is driven by the queue alone; there 'x' chooses
    // nothing and ESC gives -1.
    headless_on_idle(nullptr);
    headless_keys({KEY_CODE_DOWN, 'x', KEY_CODE_ESC});
    EXPECT_EQ(PulldownMenu(3, 10, texts, 3), -1);
}
