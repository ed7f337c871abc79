// Video memory of the 80x25 colour text screen.
//
// Every program of the suite draws into one block of cells that lives in a
// shared memory mapping. A child program started by imputil (7300drv) maps the
// same block, so it draws on what its parent left and the parent finds the
// child's output there afterwards -- the way DOS programs share the video card.
#pragma once
#include <cstdint>

constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_COLS = 80;

struct VideoMemory {
    uint16_t cells[SCREEN_ROWS][SCREEN_COLS];  // low byte: CP437 char, high byte: attribute
    int16_t cursor_row;
    int16_t cursor_col;
    uint8_t cursor_start;  // cursor shape scan lines; start > end hides it
    uint8_t cursor_end;
    // Keys taken from the terminal while testing for one and not yet read.
    // They stay here for the parent when a child program that tested for a
    // key ends, as they stay in the keyboard buffer between DOS programs.
    uint8_t key_count;
    int16_t keys[16];
};

// The block, mapped on first use: inherited from the parent through the
// KAVREN_VIDEO_FD setting when there is one, otherwise created blank.
VideoMemory& video();

inline uint16_t video_cell(uint8_t ch, uint8_t attr) { return uint16_t(ch | (attr << 8)); }
inline bool cursor_hidden(const VideoMemory& v) { return v.cursor_start > v.cursor_end; }
