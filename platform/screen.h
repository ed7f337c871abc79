// The display backend that shows video memory: a real terminal through
// ncursesw, or the headless screen used by tests and batch commands.
#pragma once

#include <string>

// Starts the terminal renderer. Returns false (and changes nothing, draws
// nothing) when standard input or output is not a terminal, or when the
// terminal's type (TERM) is unset, unknown or cannot address the cursor;
// *why, when given, then says which in a sentence with a setting to try.
// The terminal is restored on every way out: screen_close, normal exit,
// SIGINT, SIGTERM, SIGHUP.
bool screen_open_terminal(std::string* why = nullptr);
// Selects the headless screen: keys come from a queue (platform/headless.h).
void screen_open_headless();
void screen_close();
bool screen_is_terminal();
// Whether standard error is a terminal, where a batch command may show a
// progress line that it erases again.
bool stderr_is_terminal();

// Copies changed cells and the cursor to the terminal. Called before the
// program waits for or tests for a key, before a delay, before a child runs.
void screen_flush();

// Hands the terminal to a child program and takes it back, repainting the
// whole screen from video memory.
void screen_suspend();
void screen_resume();

// Whether the screen shows colours: not on a terminal without them, nor
// when NO_COLOR is set (not empty). A picture whose parts differ only in
// colour then needs characters of its own.
bool screen_has_colour();

// The console bell.
void screen_beep();
