// The file viewer and file print-outs.
#include "imputil/files/view.h"

#include "console/dos_bios.h"
#include "console/ptrsarr.h"
#include "imputil/core/config.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"
#include "platform/printer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// Frame and scroll calls below use literal rows and widths that follow from these sizes, so the
// numbers must change together: the box of rows 4-23 and columns 0-78 just encloses rows 5-22 and
// columns 1-77.
constexpr int kWindowTop = 5;    // first text row
constexpr int kWindowRows = 18;  // rows 5-22
constexpr int kWindowCols = 77;  // columns 1-77
constexpr int kLineMax = 255;    // characters read as one line
constexpr int kPageLines = 58;

// Reads one line of at most 255 characters, its line feed included, into buf
// (256 bytes). A NUL byte of a file that is not text becomes a blank, so the
// rest of its line is not lost. False at the end of the file.
bool read_text_line(FILE* f, char* buf) {
    int n = 0, c = 0;
    // The length is tested before getc, so a full buffer takes no character from the file. A line
    // of 300 characters comes back as 255 and then the remaining 45 with the line feed.
    while (n < kLineMax && (c = getc(f)) != EOF) {
        buf[n++] = c == 0 ? ' ' : char(c);
        if (c == '\n') break;
    }
    buf[n] = 0;
    // A blank line still holds its line feed and counts as read, as does a last line without one;
    // only a read that got nothing ends the file.
    return n > 0;
}

// The array holds untyped pointers; the cast holds because load_lines stores nothing but char
// texts.
const char* line_at(const PtrsArray& lines, int i) { return static_cast<const char*>(lines[i]); }

void draw_line(const PtrsArray& lines, int i, int row, int offset) {
    putsnstr(row, 1, offset, kWindowCols, line_at(lines, i), ATTR_NORMAL);
}

// The texts were made with new char[], so they are deleted as char arrays. Setting count to 0
// keeps the freed pointers from being reached again.
void free_lines(PtrsArray& lines) {
    for (int i = 0; i < lines.count; i++) delete[] static_cast<char*>(lines[i]);
    lines.count = 0;
}

enum class Loaded { whole, line_limit, out_of_memory };

// Reads the whole file into lines, tabs expanded, as far as the array's
// line limit and the memory allow (what was read is kept).
Loaded load_lines(FILE* f, PtrsArray& lines, int* longest) {
    char buf[kLineMax + 1];
    // Every character of a line may be a tab that expands to eight blanks.
    static char expanded[kLineMax * 8 + 1];
    while (read_text_line(f, buf)) {
        // Tested only after another line was read, so a file of exactly PTRS_MAX lines still
        // counts as whole.
        if (lines.count >= PTRS_MAX) return Loaded::line_limit;
        expandstr(buf, expanded);
        size_t len = strlen(expanded);
        char* copy = new (std::nothrow) char[len + 1];
        if (!copy) return Loaded::out_of_memory;
        memcpy(copy, expanded, len + 1);
        if (!lines.Add(copy)) {
            // The list did not take this text, so it is freed here; the lines added earlier stay
            // for the viewer.
            delete[] copy;
            return Loaded::out_of_memory;
        }
        *longest = std::max(*longest, int(len));
    }
    return Loaded::whole;
}

}  // namespace

// Rows below the last line are not touched, so a short file relies on the window having been
// blanked beforehand.
void file_new_screen(const PtrsArray& lines, int top, int offset) {
    for (int i = 0; i < kWindowRows && top + i < lines.count; i++) draw_line(lines, top + i, kWindowTop + i, offset);
}

void move_up(const PtrsArray& lines, int offset, int top, int n) {
    Vertical_Scroll(n, kWindowTop, 1, kWindowRows - 1, kWindowCols - 1, 1, ATTR_NORMAL);
    for (int i = 0; i < n && top + i < lines.count; i++) draw_line(lines, top + i, kWindowTop + i, offset);
}

void move_down(const PtrsArray& lines, int offset, int top, int n) {
    // Rows 5-21 move up; the rows from 22 - n on are drawn afresh.
    Vertical_Scroll(n, kWindowTop, 1, kWindowRows - 2, kWindowCols - 1, 0, ATTR_NORMAL);
    for (int i = top + kWindowRows - 1 - n; i <= top + kWindowRows - 1 && i < lines.count; i++)
        draw_line(lines, i, kWindowTop + i - top, offset);
}

int ViewingFile(const char* dir, const char* name) {
    std::string path = std::string(dir) + name;
    // Each way out below must call rest_scrn to undo this.
    save_scrn(4, 0, 20, 78);
    putstr(24, 1, "Please wait...", ATTR_WHITE);
    FILE* f = dos_fopen(path.c_str(), "r");
    if (!f) {
        PutError("File open error...", 10);
        rest_scrn();
        return 0;
    }
    PtrsArray lines;
    int longest = 0;
    Loaded loaded = load_lines(f, lines, &longest);
    // Neither message ends the viewing: the lines that were loaded are shown.
    if (loaded == Loaded::out_of_memory) PutError("File too big! Can not fit all in the memory.", 10);
    if (loaded == Loaded::line_limit) {
        std::string told = "File too big: only the first " + std::to_string(PTRS_MAX) + " lines are shown.";
        PutError(told.c_str(), 10);
    }
    fclose(f);
    lineclr(24, 1, 20);

    Vertical_Scroll(0, 4, 0, 19, 78, 0, ATTR_NORMAL);
    box1(4, 0, 19, 78, ATTR_YELLOW);
    putstr(24, 66, "ESC to abort", ATTR_LGREEN);
    int top = 0, offset = 0;
    const int count = lines.count;
    // The largest offset puts the end of the longest line at the right edge: 100 characters give
    // 23. It is 0 when every line fits.
    const int widest_offset = std::max(0, longest - kWindowCols);
    file_new_screen(lines, top, offset);
    for (;;) {
        int key = readkey();
        switch (key) {
        case KEY_CODE_ESC:
            rest_scrn();
            free_lines(lines);
            return 0;
        case KEY_CODE_UP:
            if (top > 0) move_up(lines, offset, --top, 1);
            break;
        case KEY_CODE_DOWN:
            // The last page stays full: with 20 lines top stops at 2, and with 18 or fewer it does
            // not move.
            if (top < count - kWindowRows) move_down(lines, offset, ++top, 1);
            break;
        case KEY_CODE_PGUP:
            if (top > 16) {
                top -= 16;
                move_up(lines, offset, top, 16);
            } else if (top > 0) {
                int n = top;
                top = 0;
                move_up(lines, offset, top, n);
            }
            break;
        case KEY_CODE_PGDN:
            if (top < count - 36) {
                top += 16;
                move_down(lines, offset, top, 16);
            } else if (top + kWindowRows < count) {
                int n = count - kWindowRows - top;
                top = count - kWindowRows;
                move_down(lines, offset, top, n);
            }
            break;
        case KEY_CODE_LEFT:
            if (offset > 0) {
                offset = std::max(0, offset - 8);
                file_new_screen(lines, top, offset);
            }
            break;
        case KEY_CODE_RIGHT:
            if (offset < widest_offset) {
                // Steps of 8 are cut at the edge: a widest offset of 23 is reached through 8 and
                // 16.
                offset = std::min(widest_offset, offset + 8);
                file_new_screen(lines, top, offset);
            }
            break;
        case KEY_CODE_HOME:
            if (offset > 0) {
                offset = 0;
                file_new_screen(lines, top, offset);
            }
            break;
        case KEY_CODE_END:
            // HOME and END move sideways only, to the left and right edge of the text; top stays.
            if (longest > kWindowCols && offset != widest_offset) {
                offset = widest_offset;
                file_new_screen(lines, top, offset);
            }
            break;
        default:
            break;
        }
    }
}

void Page_Label(int page, const char* name) {
    int port = Deft_Conf.printer;
    printer_lfcr(port);
    char label[300];
    snprintf(label, sizeof label, "%s  - Pg %d", name, page);
    int len = int(strlen(label));
    // Centres on 80 columns: a label of 20 characters gets 30 blanks, one of 80 or more none.
    for (int i = 0; i < (80 - len) / 2; i++) lpt_write(port, ' ');
    printer_write(port, label);
    printer_cr(port);
    lpt_write(port, 12);
}

int print_file(const char* dir, const char* name) {
    int port = Deft_Conf.printer;
    while (lpt_status(port) & LPT_TIMEOUT) {
        putcstr(24, 0, 79, "Printer is not ready; Please correct, and then press any key.", ATTR_BLINK_RED);
        int key = readkey();
        lineclr(24, 0, 79);
        if (key == KEY_CODE_ESC) return 0;
    }
    std::string path = std::string(dir) + name;
    FILE* f = dos_fopen(path.c_str(), "r");
    if (!f) {
        PutError("File open error...", 10);
        return 0;
    }
    char line[kLineMax + 1];
    int page = 0, count = 0;
    bool whole = true;
    while (read_text_line(f, line)) {
        if (printer_write(port, line) < 0) {
            whole = false;
            break;
        }
        printer_cr(port);
        if (++count == kPageLines) {
            Page_Label(++page, path.c_str());
            count = 0;
        }
    }
    bool handed = printer_terminate(port) == 1;
    fclose(f);
    return whole && handed ? 1 : 0;
}
