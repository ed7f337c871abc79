// Text output on the screen: plain, centred, padded, clipped and formatted
// strings, and the line editor's redraw helper. None of them scrolls.
#include "console/dos_bios.h"

#include <cstring>

namespace {

// Text from (row, col) that goes on at column 2 of the next row past column
// 78; CR or LF starts the next row at col, or ends the text when
// stop_at_line_end. The cursor ends after the text.
void put_wrapped(int row, int col, const char* text, int attr, bool stop_at_line_end) {
    int r = row, c = col;
    for (; *text; text++) {
        if (*text == '\r' || *text == '\n') {
            if (stop_at_line_end) break;
            r++;
            c = col;
            continue;
        }
        putcolchr(r, c, (unsigned char)*text, attr);
        if (++c > 78) {
            r++;
            c = 2;
        }
    }
    locate(r, c);
}

}  // namespace

void putstr(int row, int col, const char* text, int attr) { put_wrapped(row, col, text, attr, false); }

int putcstr(int row, int left, int right, const char* text, int attr) {
    int col = left + (right - int(strlen(text)) - left) / 2;
    putstr(row, col, text, attr);
    return col;
}

void putjstr(int row, int col, const char* text, int attr, int width) {
    putstr(row, col, text, attr);
    for (int c = col + int(strlen(text)); c <= col + width - 1; c++) putcolchr(row, c, ' ', attr);
}

void putbstr(int row, int col, int width, const char* text, int attr) {
    int c = col;
    for (; *text; text++) putcolchr(row, c++, (unsigned char)*text, attr);
    for (; c < col + width; c++) putcolchr(row, c, ' ', attr);
    locate(row, c);
}

void putwstr(int row, int col, int last_row, int last_col, const char* text, int attr) {
    int r = row, c = col;
    for (; *text; text++) {
        if (*text == '\r' || *text == '\n') {
            r++;
            c = col;
            continue;
        }
        if (r <= last_row && c <= last_col) putcolchr(r, c, (unsigned char)*text, attr);
        c++;
    }
}

void putstrlf(int row, int col, const char* text, int attr) {
    put_wrapped(row, col, text, attr, true);
}

void putsnstr(int row, int col, int start, int count, const char* text, int attr) {
    int len = int(strlen(text));
    int c = col, written = 0;
    if (start >= 0 && start < len) {
        for (const char* p = text + start; *p && written < count; p++) {
            if (*p == '\r' || *p == '\n') continue;
            putcolchr(row, c++, (unsigned char)*p, attr);
            written++;
        }
    }
    for (; written < count; written++) putcolchr(row, c++, ' ', attr);
}

void putfmstr(int row, int col, const char* text, int attr) {
    int r = row, c = col;
    for (; *text; text++) {
        if (*text == '\n') {
            r++;
            c = col;
            continue;
        }
        putcolchr(r, c++, (unsigned char)*text, attr);
    }
}

void updatestr(int start_col, int row, int col, const char* text) {
    int r = row, c = col;
    for (; *text; text++) {
        putcolchr(r, c, (unsigned char)*text, ATTR_NORMAL);
        if (c == 77) {
            r++;
            c = start_col;
        } else {
            c++;
        }
    }
    putcolchr(r, c, '_', ATTR_NORMAL);
}
