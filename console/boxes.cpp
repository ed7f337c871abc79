// Frames and lines in the PC single- and double-line drawing characters.
#include "console/dos_bios.h"

namespace {

void hline(int row, int first, int last, int attr, int ch) {
    for (int c = first; c <= last; c++) putcolchr(row, c, ch, attr);
}

void vline(int col, int first, int last, int attr, int ch) {
    for (int r = first; r <= last; r++) putcolchr(r, col, ch, attr);
}

// Height and width are the distances to the far sides, not counts of cells: height 3 at top 5
// draws rows 5 to 8, of which only 6 and 7 are inside. The corner codes come in clockwise order
// from the top left, so box1 and box2 must pass them that way.
void frame(int top, int left, int height, int width, int attr, int h, int v, int tl, int tr,
           int br, int bl) {
    hline(top, left, left + width - 1, attr, h);
    hline(top + height, left, left + width - 1, attr, h);
    vline(left, top, top + height - 1, attr, v);
    vline(left + width, top, top + height - 1, attr, v);
    // The corners go last because the lines run through three of these cells. The fourth, at the
    // bottom right, lies past the end of both its lines, so without its own write it would stay
    // unframed.
    putcolchr(top, left, tl, attr);
    putcolchr(top, left + width, tr, attr);
    putcolchr(top + height, left + width, br, attr);
    putcolchr(top + height, left, bl, attr);
}

}  // namespace

void box1(int top, int left, int height, int width, int attr) {
    frame(top, left, height, width, attr, 0xC4, 0xB3, 0xDA, 0xBF, 0xD9, 0xC0);
}

void box2(int top, int left, int height, int width, int attr) {
    frame(top, left, height, width, attr, 0xCD, 0xBA, 0xC9, 0xBB, 0xBC, 0xC8);
}

// The end characters overwrite the first and last cells of the finished line. This form lets a
// caller join a line to a frame of another style, as the integer combo box does with its double
// sides.
void hline1(int row, int first, int last, int attr, int left_ch, int right_ch) {
    hline(row, first, last, attr, 0xC4);
    putcolchr(row, first, left_ch, attr);
    putcolchr(row, last, right_ch, attr);
}

void hline1(int row, int first, int last, int attr, int end_type) {
    switch (end_type) {
    case 1: hline1(row, first, last, attr, 0xC0, 0xD9); break;
    case 2: hline1(row, first, last, attr, 0xDA, 0xBF); break;
    case 3: hline1(row, first, last, attr, 0xC3, 0xB4); break;
    default: hline(row, first, last, attr, 0xC4); break;
    }
}

void hline2(int row, int first, int last, int attr, int end_type) {
    hline(row, first, last, attr, 0xCD);
    int l = 0, r = 0;
    switch (end_type) {
    case 1: l = 0xC8, r = 0xBC; break;
    case 2: l = 0xC9, r = 0xBB; break;
    case 3: l = 0xCC, r = 0xB9; break;
    // The plain line is already drawn here, so an unlisted end_type simply leaves it without ends.
    default: return;
    }
    putcolchr(row, first, l, attr);
    putcolchr(row, last, r, attr);
}

namespace {

// A top_ch of 0 means no ends at all, and bottom_ch is then ignored. Otherwise both ends replace
// cells of the drawn line.
void vline_ends(int col, int first, int last, int attr, int ch, int top_ch, int bottom_ch) {
    vline(col, first, last, attr, ch);
    if (top_ch) {
        putcolchr(first, col, top_ch, attr);
        putcolchr(last, col, bottom_ch, attr);
    }
}

}  // namespace

void vline1(int col, int first, int last, int attr, int end_type) {
    switch (end_type) {
    case 1: vline_ends(col, first, last, attr, 0xB3, 0xDA, 0xC0); break;
    case 2: vline_ends(col, first, last, attr, 0xB3, 0xBF, 0xD9); break;
    case 3: vline_ends(col, first, last, attr, 0xB3, 0xC2, 0xC1); break;
    default: vline_ends(col, first, last, attr, 0xB3, 0, 0); break;
    }
}

void vline2(int col, int first, int last, int attr, int end_type) {
    switch (end_type) {
    case 1: vline_ends(col, first, last, attr, 0xBA, 0xC9, 0xC8); break;
    case 2: vline_ends(col, first, last, attr, 0xBA, 0xBB, 0xBC); break;
    case 3: vline_ends(col, first, last, attr, 0xBA, 0xCB, 0xCA); break;
    default: vline_ends(col, first, last, attr, 0xBA, 0, 0); break;
    }
}
