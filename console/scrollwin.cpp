// The scrolling window of the lists: data sets, coefficient files, the
// values of the integer dialogs.
#include "console/dos_bios.h"

int scroll_window_to(SCROLL_WINDOW* w, int to) {
    int old = w->cur;
    w->cur = to;
    if (to < w->first) {
        w->first = to;
        Vertical_Scroll(1, w->top, w->left, w->rows - 1, w->width - 1, 1, ATTR_NORMAL);
    } else if (to >= w->first + w->rows) {
        w->first = to - w->rows + 1;
        Vertical_Scroll(1, w->top, w->left, w->rows - 1, w->width - 1, 0, ATTR_NORMAL);
    }
    return old;
}

int scroll_window_row(const SCROLL_WINDOW& w, int entry) { return w.top + entry - w.first; }

bool scroll_window_shows(const SCROLL_WINDOW& w, int entry) {
    return entry >= w.first && entry < w.first + w.rows;
}
