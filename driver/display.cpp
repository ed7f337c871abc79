// The driver's reading display on the screen imputil left in place: one
// reading per row, the pager of a sweep, the ratio line of a dual run.
#include "driver/rs232exe.h"

#include "console/dos_bios.h"
#include "platform/keyboard.h"

#include <cstdio>

namespace {

// Draws readings at fixed rows and columns of a text screen, for single, dual and sweep runs
// alike. DisplayRecord1 formats one reading; the run loops call it to redraw the same row, and
// DisplayRecords calls it to fill pages, holding its caller until a key ends the viewing. Date and
// time come from the globals DATE and TIME, not from the record, so they must be set before a
// dated call.
constexpr int OHM = 234;
constexpr int DEGREE = 248;
constexpr int PAGE_TOP = 13;
constexpr int PAGE_SIZE = 9;

// Continuous runs redraw their readings in place: each field is blanked to
// its full width so that a shorter value leaves nothing of a longer one.
void put_field(int row, int col, const char* text, int width) {
    char buf[80];
    // Pads on the right: 50.0 with its unit takes 6 characters and, at width 12, gets 6 blanks.
    // Longer text is not cut to the width.
    snprintf(buf, sizeof buf, "%-*s", width, text);
    putstr(row, col, buf, ATTR_WHITE);
}

void put_value(int row, int col, float v, int unit, int width) {
    char buf[64];
    snprintf(buf, sizeof buf, "%5.1f%c", v, unit);
    put_field(row, col, buf, width);
}

void put_count(int row, int number) {
    char buf[16];
    snprintf(buf, sizeof buf, "%02d", number);
    putstr(row, 4, buf, ATTR_CYAN);
}

// A page after the first: every number as two digits, no date.
void show_page(const RECORD1* recs, int n, int page) {
    // With n = 20, page 1 covers indexes 9 to 17 on rows 13 to 21; page 2 stops at index 19, on
    // row 14.
    for (int i = page * PAGE_SIZE; i < n && i < (page + 1) * PAGE_SIZE; i++) {
        int row = PAGE_TOP + i - page * PAGE_SIZE;
        put_count(row, i + 1);
        DisplayRecord1(recs[i], row, 0, 1);
    }
}

void clear_page() { Vertical_Scroll(0, PAGE_TOP, 1, PAGE_SIZE - 1, 70, 0, ATTR_NORMAL); }

void put_ratio(int col, float first, float second) {
    char buf[64];
    // A zero divisor gets a placeholder, as the quotient would be infinite or not a number.
    if (second == 0)
        snprintf(buf, sizeof buf, "X.XXXXXXX");
    else
        snprintf(buf, sizeof buf, "%8.6f", first / second);
    put_field(22, col, buf, 12);
}

}  // namespace

void DisplayRecord1(const RECORD1& rec, int row, int show_date, int list_layout) {
    char buf[64];
    if (show_date) {
        int date_row = list_layout ? 10 : 13;
        snprintf(buf, sizeof buf, "%d-%d-%d", DATE.month, DATE.day, DATE.year);
        putstr(date_row, 19, buf, ATTR_WHITE);
        snprintf(buf, sizeof buf, "%d:%02d:%02d", TIME.hour, TIME.minute, TIME.second);
        putstr(date_row, 34, buf, ATTR_WHITE);
    }
    snprintf(buf, sizeof buf, "%dKHz", rec.frequency);
    putstr(row, 13, buf, ATTR_WHITE);
    // Each column starts where the field before it ends (25 + 12 = 37), so the padding stops short
    // of the next value.
    put_value(row, 25, rec.resistance, OHM, 12);
    put_value(row, 37, rec.reactance, OHM, 12);
    put_value(row, 49, rec.impedance, OHM, 12);
    put_value(row, 61, rec.phase, DEGREE, 8);
}

void DisplayRecords(const RECORD1* recs, int n) {
    if (n <= 0) return;
    putstr(12, 4, "Cnt.", ATTR_LGREEN);
    putstr(PAGE_TOP, 4, "1", ATTR_CYAN);
    DisplayRecord1(recs[0], PAGE_TOP, 1, 1);
    for (int i = 1; i < PAGE_SIZE && i < n; i++) {
        put_count(PAGE_TOP + i, i + 1);
        DisplayRecord1(recs[i], PAGE_TOP + i, 0, 1);
    }
    // Keys pressed during the sweep would otherwise dismiss the readings at once.
    flushkey();
    if (n < PAGE_SIZE + 1) {
        lineclr(24, 0, 79);
        putcstr(24, 0, 79, "Press any key to continue...", ATTR_BLINK_CYAN);
        readkey();
        return;
    }
    putcstr(24, 0, 79, "Use PgUp, PgDn to scroll the screen, or ESC to quit viewing", ATTR_BWHITE_ON_BLUE);
    int page = 0;
    for (;;) {
        int key = readkey();
        if (key == KEY_CODE_ESC) {
            lineclr(24, 0, 79);
            return;
        }
        // Turns only if a reading lies beyond this page: with 18 readings, page 1 is the last,
        // since 18 < 18 fails.
        if (key == KEY_CODE_PGDN && (page + 1) * PAGE_SIZE < n) {
            clear_page();
            show_page(recs, n, ++page);
        } else if (key == KEY_CODE_PGUP && page > 0) {
            clear_page();
            show_page(recs, n, --page);
        }
    }
}

void DisplayRatios(const RECORD1& first, const RECORD1& second) {
    char buf[64];
    snprintf(buf, sizeof buf, "%dKHz/%dKHz", first.frequency, second.frequency);
    putstr(22, 13, buf, ATTR_WHITE);
    put_ratio(28, first.resistance, second.resistance);
    put_ratio(40, first.reactance, second.reactance);
    put_ratio(52, first.impedance, second.impedance);
}

void KeyNotice(int* shown) {
    // The key is tested for but not read here, and the caller's flag keeps the notice from being
    // redrawn.
    if (*shown || !bufready()) return;
    lineclr(7, 0, 79);
    lineclr(24, 0, 79);
    putcstr(24, 0, 79, "Please Wait...", ATTR_BLINK_LGREEN);
    *shown = 1;
}
