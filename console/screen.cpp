// The text screen cell by cell: cursor, single cells, blanking, window
// scrolling and the stack of saved screen rectangles.
#include "console/dos_bios.h"

#include "platform/video.h"

#include <cstddef>

// Reads and writes the cells of video memory directly, with the character in the low byte and the
// attribute in the high byte. Single-cell output places the cursor with locate and then writes
// through putchr, which does not advance it. save_scrn pushes a rectangle on the Scrns stack and
// rest_scrn pops the newest, so saves and restores must nest.
ScrnList* Scrns = nullptr;

namespace {

bool on_screen(int row, int col) {
    return row >= 0 && row < SCREEN_ROWS && col >= 0 && col < SCREEN_COLS;
}

const uint16_t BLANK_CELL = 0x0720;

}  // namespace

void cursor(int start, int end) {
    VideoMemory& v = video();
    v.cursor_start = uint8_t(start);
    v.cursor_end = uint8_t(end);
}

void clear_screen() {
    VideoMemory& v = video();
    for (auto& row : v.cells)
        for (auto& c : row) c = BLANK_CELL;
    locate(0, 0);
}

void locate(int row, int col) {
    VideoMemory& v = video();
    v.cursor_row = int16_t(row);
    v.cursor_col = int16_t(col);
}

// Writes at the cursor; a cursor off the screen writes nothing, so text that
// runs past the edges is clipped rather than landing somewhere else.
void putchr(int ch, int attr) {
    VideoMemory& v = video();
    if (!on_screen(v.cursor_row, v.cursor_col)) return;
    v.cells[v.cursor_row][v.cursor_col] = video_cell(uint8_t(ch), uint8_t(attr));
}

// Moves the cursor as a side effect, so save_scrn leaves it at the last cell it read.
uint16_t readscrn(int row, int col) {
    locate(row, col);
    if (!on_screen(row, col)) return BLANK_CELL;
    return video().cells[row][col];
}

void putcolchr(int row, int col, int ch, int attr) {
    locate(row, col);
    putchr(ch, attr);
}

void lineclr(int row, int col, int count) {
    for (int i = 0; i < count; i++) putcolchr(row, col + i, ' ', ATTR_NORMAL);
    locate(row, col);
}

// Both edges are included: top 5 with height 3 covers rows 5 to 8. Direction 0 moves the text up,
// any other value down.
void Vertical_Scroll(int lines, int top, int left, int height, int width, int direction, int attr) {
    VideoMemory& v = video();
    int bottom = top + height, right = left + width;
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom >= SCREEN_ROWS) bottom = SCREEN_ROWS - 1;
    if (right >= SCREEN_COLS) right = SCREEN_COLS - 1;
    if (top > bottom || left > right) return;
    int rows = bottom - top + 1;
    if (lines <= 0 || lines >= rows) lines = rows;
    uint16_t blank = video_cell(' ', uint8_t(attr));
    if (direction == 0) {
        // Going from the top down reads each source row before it is overwritten; moving text down
        // needs the opposite order.
        for (int r = top; r <= bottom; r++)
            for (int c = left; c <= right; c++)
                v.cells[r][c] = r + lines <= bottom ? v.cells[r + lines][c] : blank;
    } else {
        for (int r = bottom; r >= top; r--)
            for (int c = left; c <= right; c++)
                v.cells[r][c] = r - lines >= top ? v.cells[r - lines][c] : blank;
    }
}

void save_scrn(int top, int left, int height, int width) {
    auto* s = new ScrnList;
    s->top = int16_t(top);
    s->left = int16_t(left);
    s->rows = int16_t(height + 1);
    s->cols = int16_t(width + 1);
    // An empty rectangle is still pushed, so the matching rest_scrn does not pop someone else's.
    if (s->rows < 0) s->rows = 0;
    if (s->cols < 0) s->cols = 0;
    s->cells = new uint16_t[std::size_t(s->rows) * std::size_t(s->cols)];
    uint16_t* p = s->cells;
    for (int r = 0; r < s->rows; r++)
        for (int c = 0; c < s->cols; c++) *p++ = readscrn(top + r, left + c);
    s->prev = Scrns;
    Scrns = s;
}

void rest_scrn() {
    ScrnList* s = Scrns;
    if (!s) return;
    const uint16_t* p = s->cells;
    for (int r = 0; r < s->rows; r++)
        for (int c = 0; c < s->cols; c++, p++) {
            // Cells off the screen were saved as blanks, and putchr skips them here.
            locate(s->top + r, s->left + c);
            putchr(*p & 0xFF, *p >> 8);
        }
    Scrns = s->prev;
    delete[] s->cells;
    delete s;
}
