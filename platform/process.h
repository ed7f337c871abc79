// Starting a child program without a shell while the screen is handed over.
#pragma once
#include <string>

// Splits the command line at blanks into an argument vector and runs the
// program: a bare name is looked for beside this program's own executable
// first, then on PATH. The screen is suspended while it runs and repainted
// from video memory afterwards. Returns the child's exit status, or -1 when
// it could not be started.
int run_program(const char* command_line);

// The executable a program name stands for: the name itself when it holds a
// slash, otherwise the first executable of that name on PATH. Empty when
// there is none.
std::string find_on_path(const char* name);

// The directory of this program's own executable, where the suite's other
// programs are looked for first. Empty when it cannot be told.
std::string program_dir();
