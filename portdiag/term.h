// The terminal emulator: one serial port shown on the screen, typed keys
// sent, a status line on row 24, settings kept in "KVNTERM.INI".
#pragma once
#include <cstdint>

// The settings, kept for the whole run and stored byte for byte, in this
// order, in "KVNTERM.INI".
struct TERM_SETTINGS {
    uint8_t port;       // 0-3: COM1-COM4
    uint8_t rate;       // 0-8: 115k, 57600, 38400, 19200, 9600, 4800, 2400, 1200, 300
    uint8_t framing;    // 0 8-1-N, 1 7-1-E
    uint8_t ansi;       // escape handling: 0 TTY, 1 ANSI
    uint8_t handshake;  // 0 NONE, 1 SOFT, 2 HARD, 3 BOTH
    uint8_t linefeed;   // 1: a line feed after each carriage return
    uint8_t echo;       // 1: typed keys are shown too
};
constexpr int TERM_SETTINGS_SIZE = 7;
extern TERM_SETTINGS indx;
extern const TERM_SETTINGS term_defaults;  // COM1, 19200, 8-1-N, ANSI, NONE, no LF, no echo
extern const char term_ini[];              // "KVNTERM.INI"

// Received text runs on rows 0-23; row 24 is the status line.
constexpr int TERM_LAST_ROW = 23;
constexpr int STATUS_ROW = 24;

// The terminal cursor, screen row and column.
extern int term_row, term_col;
// Attribute of received text, from the colour sequences.
extern int term_attr;
extern int floopback;

// From start to Alt-X.
void term_main();
// Reads the settings file, draws the screen and opens the port.
void Init();
// Writes the settings file (a message box says why when it cannot) and
// closes the port.
void Uninit();
// Rewrites the settings part of the status line; the cursor goes back to
// the terminal cursor.
void NewParam();
// Shows one character at the terminal cursor.
void put_ch(int ch);
// Reads and carries out one escape sequence after an ESC has arrived.
void Ansi();
void CheckError();
void CheckStatus();
void Get_Cursor_Pos(int& row, int& col);

// The settings file's seven bytes: 1 and `s` filled when it exists (a file
// of another size, or a field outside its list, gives the defaults there);
// 0 when it does not, `s` untouched.
int term_read_settings(TERM_SETTINGS* s);
// 0 when written whole.
int term_write_settings(const TERM_SETTINGS& s);
// Back to the state of a fresh program run: defaults, no saved cursor.
void term_reset();
