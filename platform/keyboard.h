// Keyboard: one integer per key, the character code (code page 437) or 128
// plus the PC scan code for keys without one.
#pragma once

enum KeyCode {
    KEY_CODE_BACKSPACE = 8,
    KEY_CODE_TAB = 9,
    KEY_CODE_ENTER = 13,
    KEY_CODE_CTRL_T = 20,  // Ctrl with a letter is 1..26
    KEY_CODE_CTRL_U = 21,
    KEY_CODE_ESC = 27,
    KEY_CODE_SHIFT_TAB = 143,
    KEY_CODE_ALT_A = 158,
    KEY_CODE_ALT_B = 176,
    KEY_CODE_ALT_C = 174,
    KEY_CODE_ALT_E = 146,
    KEY_CODE_ALT_F = 161,
    KEY_CODE_ALT_H = 163,
    KEY_CODE_ALT_L = 166,
    KEY_CODE_ALT_M = 178,
    KEY_CODE_ALT_N = 177,
    KEY_CODE_ALT_X = 173,
    KEY_CODE_F1 = 187,  // F1..F10 are 187..196
    KEY_CODE_HOME = 199,
    KEY_CODE_UP = 200,
    KEY_CODE_PGUP = 201,
    KEY_CODE_LEFT = 203,
    KEY_CODE_RIGHT = 205,
    KEY_CODE_END = 207,
    KEY_CODE_DOWN = 208,
    KEY_CODE_PGDN = 209,
    KEY_CODE_INSERT = 210,
    KEY_CODE_DELETE = 211,
};

// Alt with a letter (either case): 128 plus the letter's PC scan code; 0 for
// anything that is not a letter.
int alt_key_code(int letter);

// 1 when a key is waiting, else 0.
int kbd_ready();
// Takes the first waiting key with this code out of the keys typed so far,
// leaving the others waiting in their order: 1, or 0 when none of them is it.
int kbd_take(int key);
// Waits for a key and returns its code.
int kbd_read();
// Drops the keys typed so far. On the headless screen the queued keys stand
// for keys the operator types later, so nothing is dropped there.
void kbd_flush();
