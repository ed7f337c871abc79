// The framed, centred menu of every menu screen and the small pull-down list.
#include "console/dos_bios.h"

#include "platform/keyboard.h"

#include <cstring>

namespace {

// Runs two kinds of pop-up menu, each of which saves the screen beneath it, draws its frame and
// items, and loops on keys until a choice closes it. menu calls a handler for the chosen item and
// stays open while that returns 0; PulldownMenu just returns the chosen index, or -1 on ESC. Each
// way out after the save calls rest_scrn once, which keeps the stack of saved screens in step.
int fold(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

struct MenuBox {
    const _MENU_ITEM_* items;
    int n, w, top, left;

    int row(int i) const { return top + 2 + i; }

    void draw_item(int i) const {
        const _MENU_ITEM_& it = items[i];
        if (it.enabled) {
            // Padding to w + 1 columns fills the inside of the frame, so a redraw wipes out the
            // whole highlight bar.
            putjstr(row(i), left + 1, it.text, ATTR_WHITE, w + 1);
            putcolchr(row(i), left + 1 + it.hot, (unsigned char)it.text[it.hot], ATTR_LCYAN);
        } else {
            putjstr(row(i), left + 1, it.text, ATTR_NORMAL, w + 1);
        }
    }

    void highlight(int i) const { putjstr(row(i), left + 1, items[i].text, ATTR_HIGHLIGHT, w + 1); }

    int hot_char(int i) const { return fold((unsigned char)items[i].text[items[i].hot]); }
};

}  // namespace

int menu(const _MENU_ITEM_* items, const char* title, int n, int (*handler)(int)) {
    if (n <= 0) return -1;
    MenuBox m{items, n, 0, 0, 0};
    for (int i = 0; i < n; i++) {
        int len = int(strlen(items[i].text));
        if (len > m.w) m.w = len;
    }
    // With 6 items, top is 7, the items take rows 9 to 14 and the frame's last row is 16.
    m.top = (20 - n) / 2;
    m.left = (77 - m.w) / 2;

    save_scrn(m.top, m.left, n + 4, m.w + 2);
    // Zero lines means blank the whole rectangle, not leave it unscrolled.
    Vertical_Scroll(0, m.top, m.left, n + 3, m.w + 2, 0, ATTR_NORMAL);
    box2(m.top, m.left, n + 3, m.w + 2, ATTR_YELLOW);
    for (int i = 0; i < n; i++) m.draw_item(i);
    putstr(m.top, (80 - int(strlen(title))) / 2, title, ATTR_LMAGENTA);

    int current = 0;
    m.highlight(current);
    flushkey();

    auto move_to = [&](int i) {
        m.draw_item(current);
        current = i;
        m.highlight(current);
    };
    auto leave = [](int result) {
        rest_scrn();
        return result;
    };

    for (;;) {
        int key = readkey();
        if (key == KEY_CODE_ENTER) {
            // The last item is the way out: it returns 0 without calling the handler.
            if (current == n - 1) return leave(0);
            if (items[current].enabled && handler(current)) return leave(1);
        } else if (key == KEY_CODE_ESC) {
            return leave(-1);
        } else if (key == KEY_CODE_UP) {
            // The arrows also stop on disabled items, where Enter does nothing unless the item is
            // the last.
            move_to(current == 0 ? n - 1 : current - 1);
        } else if (key == KEY_CODE_DOWN) {
            move_to(current == n - 1 ? 0 : current + 1);
        } else {
            key = fold(key);
            for (int i = 0; i < n; i++) {
                if (m.hot_char(i) != key) continue;
                // Q leaves only if some item has it as its hot letter, but that item need not be
                // enabled.
                if (key == 'Q') return leave(0);
                if (!items[i].enabled) continue;
                move_to(i);
                if (handler(i)) return leave(1);
            }
        }
    }
}

int PulldownMenu(int row, int col, const char* const* texts, int n) {
    if (n <= 0) return -1;
    int w = 0;
    for (int i = 0; i < n; i++) {
        int len = int(strlen(texts[i]));
        if (len > w) w = len;
    }
    // Heights and widths here are distances to the last row and column: with 3 texts at row 5, the
    // frame spans rows 5 to 9 and the texts rows 6 to 8.
    save_scrn(row, col, n + 2, w + 1);
    Vertical_Scroll(0, row, col, n + 1, w + 1, 0, ATTR_NORMAL);
    box1(row, col, n + 1, w + 1, ATTR_YELLOW);
    for (int i = 0; i < n; i++) putjstr(row + 1 + i, col + 1, texts[i], ATTR_WHITE, w);

    int current = 0;
    putjstr(row + 1, col + 1, texts[0], ATTR_HIGHLIGHT, w);
    auto move_to = [&](int i) {
        putjstr(row + 1 + current, col + 1, texts[current], ATTR_WHITE, w);
        current = i;
        putjstr(row + 1 + current, col + 1, texts[current], ATTR_HIGHLIGHT, w);
    };

    for (;;) {
        int key = readkey();
        if (key == KEY_CODE_ENTER) {
            rest_scrn();
            return current;
        }
        if (key == KEY_CODE_ESC) {
            rest_scrn();
            return -1;
        }
        if (key == KEY_CODE_UP) move_to(current == 0 ? n - 1 : current - 1);
        if (key == KEY_CODE_DOWN) move_to(current == n - 1 ? 0 : current + 1);
    }
}
