/*
 * Stands in for a terminal with a key queue and readable video memory. The backend table routes
 * the screen layer's calls to the h_ functions, which share the state below with the headless_
 * functions. Nothing is drawn: the screen_ readers look straight into the cells of video().
 * headless_reset comes first, as it selects the backend and clears leftover keys and hooks.
 */
#include "platform/headless.h"

#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/screen.h"
#include "platform/video.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

std::deque<int> g_keys;
std::function<int()> g_idle;
std::function<void()> g_poll;
int g_beeps = 0;

void h_flush() {}
int h_ready() {
    // The queue is looked at again after the hook, so a key it adds counts in this same call.
    if (g_keys.empty() && g_poll) g_poll();
    return g_keys.empty() ? 0 : 1;
}

int h_read() {
    if (g_keys.empty()) {
        // The hook's key goes straight to the reader and never enters the queue.
        if (g_idle) return g_idle();
        fprintf(stderr, "headless screen: a key was read but none is queued\n%s",
                screen_dump().c_str());
        abort();
    }
    int k = g_keys.front();
    g_keys.pop_front();
    return k;
}

int h_take(int key) {
    // Unlike h_ready, this asks the hook even when keys are queued, since none of them may be the
    // wanted one.
    if (g_poll) g_poll();
    for (auto it = g_keys.begin(); it != g_keys.end(); ++it)
        if (*it == key) {
            // erase invalidates the iterator, so the search ends with the first match; later
            // duplicates stay queued.
            g_keys.erase(it);
            return 1;
        }
    return 0;
}

void h_beep() { g_beeps++; }
// The headless screen keeps every attribute; a test may have it stand for
// a terminal without colours.
bool g_colour = true;
bool h_colour() { return g_colour; }
void h_nothing() {}

}  // namespace

const ScreenBackend headless_backend = {h_flush, h_ready, h_read, h_take, h_nothing, h_beep,
                                        h_nothing, h_nothing, h_nothing, h_colour};

void screen_open_headless() { current_backend() = &headless_backend; }

void headless_reset() {
    screen_open_headless();
    VideoMemory& v = video();
    for (auto& row : v.cells)
        for (auto& c : row) c = video_cell(' ', 7);
    v.cursor_row = v.cursor_col = 0;
    v.cursor_start = 6;
    v.cursor_end = 7;
    g_keys.clear();
    g_idle = nullptr;
    g_poll = nullptr;
    g_beeps = 0;
    g_colour = true;
}

void headless_colour(bool shown) { g_colour = shown; }

void headless_keys(std::initializer_list<int> keys) {
    for (int k : keys) g_keys.push_back(k);
}
void headless_key(int key) { g_keys.push_back(key); }
void headless_type(const char* text) {
    while (*text) g_keys.push_back((unsigned char)*text++);
}
int headless_pending() { return int(g_keys.size()); }
void headless_on_idle(std::function<int()> hook) { g_idle = std::move(hook); }
void headless_on_poll(std::function<void()> hook) { g_poll = std::move(hook); }
int headless_beeps() { return g_beeps; }

uint8_t screen_char(int row, int col) { return video().cells[row][col] & 0xFF; }
// The attribute is the high byte: a cell of 0x0720 gives 7 here and a space from screen_char.
uint8_t screen_attr(int row, int col) { return video().cells[row][col] >> 8; }

std::string screen_text(int row, int col, int n) {
    std::string s;
    // Stops at the right edge: with 80 columns, col 78 and n 5 give two characters.
    for (int c = col; c < col + n && c < SCREEN_COLS; c++) s += char(screen_char(row, c));
    return s;
}

std::string screen_row(int row) { return screen_text(row, 0, SCREEN_COLS); }

std::string screen_row_utf8(int row) {
    std::string s;
    for (int c = 0; c < SCREEN_COLS; c++) s += cp437_to_utf8(screen_char(row, c));
    return s;
}

std::string screen_dump() {
    std::string s;
    for (int r = 0; r < SCREEN_ROWS; r++) {
        char num[8];
        snprintf(num, sizeof num, "%2d|", r);
        s += num;
        s += screen_row_utf8(r);
        s += "|\n";
    }
    return s;
}
