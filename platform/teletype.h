// The console output of the DOS programs ("standard output"): a teletype on
// video memory. It writes at the cursor keeping each cell's attribute, acts on
// CR, LF, BS, BEL and TAB (blanks to the next multiple of eight columns),
// wraps after column 79 and scrolls the whole screen up when it passes row 24.
#pragma once

// One character to the console device: LF only moves down a row.
void tty_putc(int ch);
// Text through the standard output in text mode: each LF goes out as CR LF.
void tty_write(const char* text);
void tty_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
