/*
 * Puts characters into the shared video memory at its cursor, which is the only position kept.
 * Strings and formatted text go down to tty_putc one character at a time.
 */
#include "platform/teletype.h"

#include "platform/screen.h"
#include "platform/video.h"

#include <cstdarg>
#include <cstdio>

namespace {

// The freed bottom row is blanked but keeps its own attributes.
void scroll_up(VideoMemory& v) {
    for (int r = 1; r < SCREEN_ROWS; r++)
        for (int c = 0; c < SCREEN_COLS; c++) v.cells[r - 1][c] = v.cells[r][c];
    for (int c = 0; c < SCREEN_COLS; c++)
        v.cells[SCREEN_ROWS - 1][c] = video_cell(' ', v.cells[SCREEN_ROWS - 1][c] >> 8);
}

void next_line(VideoMemory& v) {
    if (++v.cursor_row >= SCREEN_ROWS) {
        scroll_up(v);
        v.cursor_row = SCREEN_ROWS - 1;
    }
}

}  // namespace

void tty_putc(int ch) {
    VideoMemory& v = video();
    // A plain char may be negative: byte 0xE9 can arrive as -23 and becomes 233.
    ch &= 0xFF;
    switch (ch) {
    case '\r': v.cursor_col = 0; return;
    case '\n': next_line(v); return;
    case '\b':
        if (v.cursor_col > 0) v.cursor_col--;
        return;
    case 7: screen_beep(); return;
    case '\t':
        // Moves at least one column: from 5 to 8, from 8 to 16. At 75 it blanks to the edge and
        // stops at column 0 of the next row.
        do tty_putc(' ');
        while (v.cursor_col % 8 != 0);
        return;
    }
    // Other code can move the shared cursor past the edge, so this is checked before indexing.
    if (v.cursor_col >= SCREEN_COLS) {
        v.cursor_col = 0;
        next_line(v);
    }
    uint16_t& cell = v.cells[v.cursor_row][v.cursor_col];
    cell = video_cell(uint8_t(ch), cell >> 8);
    v.cursor_col++;
    // Wraps at once, so 80 characters followed by a line feed leave an empty row.
    if (v.cursor_col >= SCREEN_COLS) {
        v.cursor_col = 0;
        next_line(v);
    }
}

void tty_write(const char* text) {
    for (; *text; text++) {
        if (*text == '\n') tty_putc('\r');
        tty_putc(*text);
    }
}

void tty_printf(const char* fmt, ...) {
    // Longer output is cut to 1023 characters.
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    tty_write(buf);
}
