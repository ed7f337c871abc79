// The console output of the DOS programs ("standard output"): a teletype on
// video memory. It writes at the cursor keeping each cell's attribute, acts on
// CR, LF, BS and BEL, wraps after column 79 and scrolls the whole screen up
// when it passes row 24.
#pragma once

void tty_putc(int ch);
void tty_write(const char* text);
void tty_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
