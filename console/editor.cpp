// The line editor and the text and number entry fields built on it.
#include "console/dos_bios.h"

#include "platform/keyboard.h"
#include "platform/teletype.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool is_printable(int key) { return key >= 32 && key <= 175; }

bool ends_edit(int key) {
    return key == KEY_CODE_ENTER || key == KEY_CODE_TAB || key == KEY_CODE_SHIFT_TAB ||
           key == KEY_CODE_UP || key == KEY_CODE_DOWN;
}

void underline_cursor() { cursor(6, 7); }
void hide_cursor() { cursor(1, 0); }

// One edit of a line: the text, the cursor's place i in it and the text's
// length L as the editor sees it.
struct LINE_EDIT {
    int row, col;
    char* text;
    int width, attr;
    int i, L;
    bool insert, typed;
};

// The cursor may stand one place past the end of the text; a character
// typed there is separated from the text by blanks, as the screen shows.
// Characters the text already has before the cursor stay as they are.
// Returns whether the cursor is at or past the text's end.
bool reach_cursor(LINE_EDIT& e) {
    size_t end = strnlen(e.text, size_t(e.i) + 1);
    for (size_t k = end; k < size_t(e.i); k++) e.text[k] = ' ';
    return end <= size_t(e.i);
}

void toggle_insert(LINE_EDIT& e) {
    e.insert = !e.insert;
    if (e.insert)
        cursor(4, 7);
    else
        underline_cursor();
}

// Right moves up to one place past the end of the text and leaves insert
// mode.
void move_right(LINE_EDIT& e) {
    if (e.i < e.L) e.i++;
    // One place past the end at most, and never past a full field: the cell
    // after it belongs to the frame around it.
    if (e.i == e.L && e.i < e.width) e.i++;
    e.insert = false;
    underline_cursor();
}

// Inside the text Backspace closes up the character before the cursor; at
// or past the end it cuts the text there.
void backspace(LINE_EDIT& e) {
    if (e.i < e.L) {
        if (e.i > 0) {
            e.i--;
            memmove(e.text + e.i, e.text + e.i + 1, strlen(e.text + e.i));
            updatestr(e.col, e.row, e.col + e.i, e.text + e.i);
            e.L--;
        }
        return;
    }
    if (e.i > 0) {
        e.i--;
        e.text[e.i] = 0;
        e.L = e.i;
    }
    putcolchr(e.row, e.col + e.i, ' ', e.attr);
}

void delete_at_cursor(LINE_EDIT& e) {
    if (e.i >= e.L) return;
    memmove(e.text + e.i, e.text + e.i + 1, strlen(e.text + e.i));
    updatestr(e.col, e.row, e.col + e.i, e.text + e.i);
    e.L--;
}

// A typed character replaces the one under the cursor, up to the width.
void overwrite(LINE_EDIT& e, int key) {
    if (e.i >= e.width) return;
    bool at_end = reach_cursor(e);
    e.text[e.i] = char(key);
    putcolchr(e.row, e.col + e.i, key, e.attr);
    e.i++;
    if (e.i > e.L) {
        e.L = e.i;
        e.text[e.L] = 0;
    } else if (at_end) {
        e.text[e.i] = 0;
    }
    e.typed = true;
}

// In insert mode a typed character pushes the rest along, while the text
// stays within the width.
void insert_char(LINE_EDIT& e, int key) {
    if ((e.L > e.i ? e.L : e.i) >= e.width) return;
    if (reach_cursor(e) || e.L < e.i) e.L = e.i;
    memmove(e.text + e.i + 1, e.text + e.i, size_t(e.L - e.i));
    e.text[e.i] = char(key);
    e.L++;
    e.text[e.L] = 0;
    updatestr(e.col, e.row, e.col + e.i, e.text + e.i);
    e.i++;
    e.typed = true;
}

}  // namespace

int getstr(int row, int col, char* text, int width, int* cursor_col, int attr, int first) {
    int i = *cursor_col - col;
    if (i < 0) i = 0;
    if (i > width) i = width;
    LINE_EDIT e{row, col, text, width, attr, i, i, false, false};
    underline_cursor();
    locate(row, col + e.i);

    for (;;) {
        int key;
        if (first > 0) {
            key = first;
            first = 0;
        } else {
            key = readkey();
        }

        if (ends_edit(key)) {
            if (e.typed) text[e.L] = 0;
            putbstr(row, col, width, text, attr);
            *cursor_col = col + e.i;
            hide_cursor();
            return key;
        }
        switch (key) {
        case KEY_CODE_ESC:
            hide_cursor();
            return KEY_CODE_ESC;
        case KEY_CODE_INSERT: toggle_insert(e); break;
        case KEY_CODE_LEFT:
            if (e.i > 0) e.i--;
            break;
        case KEY_CODE_RIGHT: move_right(e); break;
        case KEY_CODE_BACKSPACE: backspace(e); break;
        case KEY_CODE_DELETE: delete_at_cursor(e); break;
        default:
            if (!is_printable(key)) break;
            if (e.insert)
                insert_char(e, key);
            else
                overwrite(e, key);
            break;
        }
        locate(row, col + e.i);
    }
}

int get_prompt_string(int row, int col, char* text, int width, int aside) {
    flushkey();
    int first = 0;
    int start = col;
    if (*text) {
        putstr(row, col, text, ATTR_HIGHLIGHT);
        int key = readkey();
        if (aside && key == aside) return PROMPT_ASIDE;  // the text still offered
        if (key == KEY_CODE_ENTER) {
            putstr(row, col, text, ATTR_LCYAN);
            return 1;
        }
        if (key == KEY_CODE_ESC) {
            lineclr(row, col, width);
            putstr(row, col, text, ATTR_LCYAN);
            return -1;
        }
        if (key >= 41 && key <= 166) {
            lineclr(row, col, width);
            first = key;
        } else {
            putstr(row, col, text, ATTR_LCYAN);
            start = col + int(strlen(text));
        }
    }

    size_t len = strlen(text);
    std::vector<char> copy(len > size_t(width) ? len + 1 : size_t(width) + 1, 0);
    memcpy(copy.data(), text, len);
    int cur = start;
    int key = getstr(row, col, copy.data(), width - 1, &cur, ATTR_LCYAN, first);
    lineclr(row, col, width);
    if (key == KEY_CODE_ESC) {
        putstr(row, col, text, ATTR_LCYAN);
        return -1;
    }
    strcpy(text, copy.data());
    putstr(row, col, text, ATTR_LCYAN);
    return 1;
}

int get_string(int row, int col, char* text, int first) {
    locate(row, col);
    int len = 0;
    text[0] = 0;
    for (;;) {
        int key = first > 0 ? first : readkey();
        first = 0;
        if (key == KEY_CODE_ENTER) {
            text[len] = 0;
            return 1;
        }
        if (key == KEY_CODE_ESC) return -1;
        if (key == KEY_CODE_BACKSPACE) {
            if (len > 0) {
                text[--len] = 0;
                tty_write("\b \b");
            }
        } else if (is_printable(key) && len < 30) {
            text[len++] = char(key);
            text[len] = 0;
            tty_putc(key);
        }
    }
}

double get_float(int row, int col, int* status) {
    char buf[13] = "";
    for (;;) {
        int cur = col;
        int key = getstr(row, col, buf, 12, &cur, ATTR_HIGHLIGHT, 0);
        *status = key;
        if (key == KEY_CODE_ESC) {
            *status = -1;
            hide_cursor();
            return 0.0;
        }
        if (is_numeric(buf)) {
            hide_cursor();
            return atof(buf);
        }
        lineclr(row, col, 12);
        tty_putc('\a');
    }
}

int DialogGetFloat(int row, int col, char* text, int /*width*/, int first) {
    const int field = 12;
    size_t len = strlen(text);
    std::vector<char> copy(len > size_t(field) ? len + 1 : size_t(field) + 1, 0);
    memcpy(copy.data(), text, len);
    int cur;
    if (first <= 0) {
        cur = col;
    } else if (first == KEY_CODE_BACKSPACE || first == KEY_CODE_LEFT) {
        cur = col + (len > 0 ? int(len) - 1 : 0);
    } else if (first == KEY_CODE_RIGHT) {
        cur = col + int(len);
    } else {
        copy[0] = char(first);
        copy[1] = 0;
        cur = col + 1;
        putbstr(row, col, field, copy.data(), ATTR_HIGHLIGHT);
    }
    int key = getstr(row, col, copy.data(), field, &cur, ATTR_HIGHLIGHT, 0);
    if (key == KEY_CODE_ESC) {
        putbstr(row, col, field, text, ATTR_HIGHLIGHT);
        return KEY_CODE_ESC;
    }
    strcpy(text, copy.data());
    putbstr(row, col, field, text, ATTR_HIGHLIGHT);
    return key;
}
