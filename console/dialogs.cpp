// Input dialogs, yes/no questions and message boxes.
#include "console/dos_bios.h"

#include "console/list.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"
#include "platform/teletype.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int fold(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }
int len_of(const char* s) { return int(strlen(s)); }

// Saves the rectangle, blanks it and frames it: the start of every box here.
void open_box(int top, int left, int height, int width, int blank_attr) {
    // The save must come before the blanking, or rest_scrn would bring back an empty area. Saved
    // rectangles form a stack, so every box opened here needs exactly one rest_scrn, after those
    // of the boxes opened above it.
    save_scrn(top, left, height, width);
    Vertical_Scroll(0, top, left, height, width, 0, blank_attr);
}

// The widest line a box holds with its frame on the screen.
constexpr size_t kBoxText = 75;

// A line longer than a box holds: its longest word (a path, a file name)
// keeps its end behind "...", and what still does not fit is cut with
// "...", so that the frame stays on the screen.
std::string fit_line(std::string line) {
    if (line.size() <= kBoxText) return line;
    size_t best = 0, best_len = 0;
    for (size_t i = 0; i < line.size();) {
        size_t end = line.find(' ', i);
        if (end == std::string::npos) end = line.size();
        if (end - i > best_len) best = i, best_len = end - i;
        i = end + 1;
    }
    size_t over = line.size() - kBoxText;
    if (best_len > over + 3 + 8) {  // the word keeps at least eight characters of its end
        line = line.substr(0, best) + "..." + line.substr(best + over + 3);
        return line;
    }
    return line.substr(0, kBoxText - 3) + "...";
}

// A message box of three inner rows: the message and, under it, a prompt.
// The box is wide enough for the longer of the two so that neither runs over
// the frame or outside the saved rectangle.
// A message of several lines (split at LF) takes a row each.
void message_box(const char* message, int row, const char* prompt) {
    std::vector<std::string> lines;
    for (const char* p = message;; p++) {
        const char* end = strchr(p, '\n');
        lines.push_back(fit_line(std::string(p, end ? size_t(end - p) : strlen(p))));
        if (!end) break;
        p = end;
    }
    int text_len = len_of(prompt);
    for (const std::string& l : lines) text_len = std::max(text_len, int(l.size()));
    int w = text_len + 4;
    int left = (80 - w) / 2;
    int k = int(lines.size());
    open_box(row, left, k + 2, w, ATTR_HIGHLIGHT);
    box1(row, left, k + 2, w, ATTR_HIGHLIGHT);
    for (int i = 0; i < k; i++) putstr(row + 1 + i, left + 2, lines[size_t(i)].c_str(), ATTR_HIGHLIGHT);
    flushkey();
    putcstr(row + k + 1, left, left + w, prompt, ATTR_HIGHLIGHT);
}

}  // namespace

int IntDialogBox(int row, int col, const char* prompt, int* status) {
    int len = len_of(prompt);
    // The 12-column number field starts at col + len + 3 and ends at col + len + 14, just inside
    // the right side at col + len + 15.
    open_box(row, col, 4, len + 15, ATTR_NORMAL);
    box1(row, col, 4, len + 15, ATTR_NORMAL);
    putstr(row + 2, col + 2, prompt, ATTR_YELLOW);
    double v = get_float(row + 2, col + len + 3, status);
    rest_scrn();
    // Truncated to 16 bits; a value beyond any integer gives 0 rather than
    // an undefined conversion.
    if (!std::isfinite(v) || std::fabs(v) >= 9.0e18) return 0;
    // The step through 64 bits drops the fraction first, and the cast then keeps the low 16 bits:
    // 40000.7 becomes 40000 and then -25536.
    return int16_t(int64_t(v));
}

namespace {

// The integer combo box: its frame and the window of values inside it.
const int COMBO_TOP = 6, COMBO_ROWS = 9, COMBO_COL = 31, COMBO_WIDTH = 12;

// Saves the screen itself, and get_int_combo restores it on both its exits. The separators at rows
// 5 and 15 enclose rows 6 to 14, which are the nine COMBO_ROWS, so these figures must change
// together.
void draw_combo_frame(const char* title, int n) {
    save_scrn(3, 29, 17, 21);
    Vertical_Scroll(0, 3, 29, 16, 21, 0, ATTR_NORMAL);
    box2(3, 29, 16, 21, ATTR_WHITE);
    hline1(5, 29, 50, ATTR_WHITE, 0xC7, 0xB6);
    hline1(15, 29, 50, ATTR_WHITE, 0xC7, 0xB6);
    putcstr(4, 29, 51, title, ATTR_LGREEN);
    char buf[32];
    snprintf(buf, sizeof buf, "%d items box", n);
    putstr(16, 31, buf, ATTR_NORMAL);
    putstr(18, 38, "Ok", ATTR_LGREEN);
    putcolchr(18, 38, 'O', ATTR_LRED);
    putstr(18, 43, "Cancel", ATTR_LGREEN);
    putcolchr(18, 43, 'C', ATTR_LRED);
    putcolchr(6, 49, 24, ATTR_LCYAN);
    putcolchr(14, 49, 25, ATTR_LCYAN);
}

// Edits the current value from its first key until it is numeric and the
// validator takes it, or ESC. Returns the key that ended an accepted edit
// (it is then handled as a key of the box), or -1.
int edit_combo_value(char* text, int row, int key, int (*validator)(int)) {
    int ending = DialogGetFloat(row, COMBO_COL, text, COMBO_WIDTH, key);
    while (ending != KEY_CODE_ESC) {
        if (!is_numeric(text)) {
            PutError("Invalid numeric input!", 10);
            return -1;
        }
        // The validator sees the atoi value, the same conversion that O applies when storing, so
        // 12.7 is checked as 12. A refused value is edited again with -1, which puts the cursor at
        // its start.
        if (!validator || validator(atoi(text))) return ending;
        ending = DialogGetFloat(row, COMBO_COL, text, COMBO_WIDTH, -1);
    }
    return -1;
}

}  // namespace

// The values are edited as text in a list, and the caller's array is written only on O, so C needs
// no undo. The list's current entry and w.cur must always name the same item.
int get_int_combo(const char* title, int16_t* values, int n, int (*validator)(int)) {
    draw_combo_frame(title, n);
    LIST list;
    char buf[32];
    for (int i = 0; i < n; i++) {
        snprintf(buf, sizeof buf, "%d", values[i]);
        list.add(buf);
    }
    const char* t = list.top();
    for (int i = 0; t && i < COMBO_ROWS; i++, t = list.next())
        putbstr(COMBO_TOP + i, COMBO_COL, COMBO_WIDTH, t, ATTR_YELLOW);
    // Drawing the first rows moved the list's current entry, so it goes back to the first to match
    // w.cur = 0.
    list.top();

    SCROLL_WINDOW w{COMBO_TOP, COMBO_COL, COMBO_WIDTH, COMBO_ROWS, 0, 0};
    auto draw_current = [&](int attr) {
        if (list.current())
            putbstr(scroll_window_row(w, w.cur), COMBO_COL, COMBO_WIDTH, list.current(), attr);
    };
    // The target must be next to w.cur, since the list steps by one entry. The old entry loses its
    // highlight before the list or window moves, while its text and row still agree. With entries
    // 0 to 8 shown, moving to 9 scrolls one line and highlights row 14.
    auto move = [&](int to) {
        draw_current(ATTR_YELLOW);
        if (to > w.cur)
            list.next();
        else
            list.prev();
        scroll_window_to(&w, to);
        draw_current(ATTR_HIGHLIGHT);
    };
    draw_current(ATTR_HIGHLIGHT);

    int key = readkey();
    for (;;) {
        int next_key = -1;
        if (key == 'O' || key == 'o') {
            list.top();
            for (int i = 0; i < n; i++, list.next()) values[i] = int16_t(atoi(list.current()));
            rest_scrn();
            return 1;
        }
        if (key == 'C' || key == 'c') {
            rest_scrn();
            return 0;
        }
        if (key == KEY_CODE_ENTER || key == KEY_CODE_DOWN) {
            if (w.cur < n - 1) move(w.cur + 1);
        } else if (key == KEY_CODE_UP) {
            if (w.cur > 0) move(w.cur - 1);
        } else if (key != KEY_CODE_ESC && n > 0) {
            // ESC neither leaves the box nor becomes the first character of
            // an edit; only C cancels.
            next_key = edit_combo_value(list.current_text(), scroll_window_row(w, w.cur), key,
                                        validator);
            draw_current(ATTR_HIGHLIGHT);
        }
        // The key that ended an accepted edit is used as the next key of the box, so Down both
        // finishes a value and moves to the following one.
        key = next_key >= 0 ? next_key : readkey();
    }
}

void IntList(int row, int col, const int16_t* values, int n) {
    const int LINES = 10, WIDTH = 12;
    open_box(row, col, 11, 16, ATTR_NORMAL);
    box1(row, col, 11, 16, ATTR_WHITE);
    SCROLL_WINDOW w{row + 1, col + 2, WIDTH, LINES, 0, 0};
    char buf[16];
    auto draw = [&](int index, int attr) {
        snprintf(buf, sizeof buf, "%d", values[index]);
        putbstr(scroll_window_row(w, index), col + 2, WIDTH, buf, attr);
    };
    for (int i = 0; i < n && i < LINES; i++) draw(i, ATTR_YELLOW);
    if (n > 0) draw(0, ATTR_HIGHLIGHT);
    // Here the old entry is redrawn after the scroll, at its new row. Going from entry 9 to 10
    // makes entry 1 the first, so 9 is repainted one line higher. It is still in the window
    // because moves are single steps.
    auto move = [&](int to) {
        draw(scroll_window_to(&w, to), ATTR_YELLOW);
        draw(w.cur, ATTR_HIGHLIGHT);
    };
    for (;;) {
        int key = readkey();
        if (key == KEY_CODE_ESC) break;
        if (n == 0) continue;
        if ((key == KEY_CODE_ENTER || key == KEY_CODE_DOWN) && w.cur < n - 1)
            move(w.cur + 1);
        else if (key == KEY_CODE_UP && w.cur > 0)
            move(w.cur - 1);
    }
    rest_scrn();
}

// The digit overwrites the first character of the caller's own strings, so each must be writable
// and keep that place free. n must be 1 to 9: with 0 no key could end the wait, and past 9 the
// labels are no longer digits.
int ChoicesDialogBox(const char* title, char** choices, int n) {
    int w = len_of(title);
    for (int i = 0; i < n; i++)
        if (len_of(choices[i]) > w) w = len_of(choices[i]);
    // Same as (80 - (w + 8)) / 2, which centres the box: w = 20 gives left 26 and the right side
    // at 54.
    int left = (72 - w) / 2;
    open_box(7, left, n + 5, w + 8, ATTR_NORMAL);
    box1(7, left, n + 5, w + 8, ATTR_MAGENTA);
    putstr(8, left + 2, title, ATTR_WHITE);
    for (int i = 0; i < n; i++) {
        choices[i][0] = char('1' + i);
        putstr(10 + i, left + 5, choices[i], ATTR_LGREEN);
        putcolchr(10 + i, left + 5, choices[i][0], ATTR_LRED);
    }
    locate(n + 11, left + (w + 8) / 2);
    cursor(1, 7);
    int key;
    do key = readkey();
    while (key < '1' || key >= '1' + n);
    cursor(1, 0);
    rest_scrn();
    return key;
}

int GetYN() {
    cursor(6, 7);
    int key;
    for (;;) {
        key = fold(readkey());
        if (key == 'Y' || key == 'N') {
            putchr(key, ATTR_WHITE);
            break;
        }
        // ESC ends the wait without an echo, and the caller gets its code instead of a letter.
        if (key == KEY_CODE_ESC) break;
    }
    cursor(1, 0);
    return key;
}

int GetPopupYN(int row, int col, const char* prompt) {
    int len = len_of(prompt);
    open_box(row, col, 2, len + 5, ATTR_NORMAL);
    box1(row, col, 2, len + 5, ATTR_LBLUE);
    putstr(row + 1, col + 2, prompt, ATTR_WHITE);
    cursor(6, 7);
    int key;
    // ESC closes the question as No: every question asked here is whether
    // to do something more.
    do key = fold(readkey());
    while (key != 'Y' && key != 'N' && key != KEY_CODE_ESC);
    if (key == KEY_CODE_ESC) key = 'N';
    cursor(1, 0);
    rest_scrn();
    return key;
}

void PutNote(int row, int col, int width, const char* text) {
    std::string shown(text);
    if (shown.size() > size_t(width)) shown.resize(size_t(width));
    putbstr(row, col, width, shown.c_str(), ATTR_LGREEN);
}

void PutError(const char* message, int row) {
    tty_putc('\a');
    message_box(message, row, "Press any key...");
    readkey();
    rest_scrn();
}

void PutWorkFileNotices() {
    // Each call takes one notice, and an empty string ends the loop, so several notices appear as
    // successive boxes, each waiting for its own key.
    for (std::string n; !(n = dos_take_work_file_notice()).empty();) PutError(n.c_str(), 10);
}

int ErrorPrompt(const char* message, int row, const char* prompt, const char* keys, int n) {
    tty_putc('\a');
    message_box(message, row, prompt);
    cursor(6, 7);
    int key;
    for (;;) {
        key = readkey();
        bool accepted = false;
        // The keys end at n or at a NUL, whichever comes first. Case counts, so a caller that
        // wants either case must list both, and at least one key is needed for the wait to end.
        // The unsigned cast lets characters above 127 match their positive codes.
        for (int i = 0; i < n && keys[i]; i++)
            if (key == (unsigned char)keys[i]) accepted = true;
        if (accepted) break;
    }
    cursor(1, 0);
    rest_scrn();
    return key;
}

void PutMessage(const char* message, int row) {
    static const char prompt[] = "Press any key to continue...";
    std::string fitted;
    for (const char* p = message;; p++) {
        const char* end = strchr(p, '\n');
        fitted += fit_line(std::string(p, end ? size_t(end - p) : strlen(p)));
        if (!end) break;
        fitted += '\n';
        p = end;
    }
    const char* text = fitted.c_str();
    int k = 0, m = 0, line = 0;
    for (const char* p = text;; p++) {
        if (*p == '\n' || !*p) {
            // The last line counts even without its LF, and the prompt too,
            // so nothing is written over the frame.
            if (line > m) m = line;
            line = 0;
            if (!*p) break;
            k++;
        } else {
            line++;
        }
    }
    if (len_of(prompt) > m) m = len_of(prompt);
    int w = m + 4;
    int left = (80 - w) / 2;
    open_box(row, left, k + 3, w, ATTR_HIGHLIGHT);
    box1(row, left, k + 3, w, ATTR_HIGHLIGHT);
    putfmstr(row + 1, left + 2, text, ATTR_HIGHLIGHT);
    putcstr(row + k + 2, left, left + w, prompt, ATTR_HIGHLIGHT);
    readkey();
    rest_scrn();
}
