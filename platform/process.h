// Starting a child program without a shell while the screen is handed over.
#pragma once

// Splits the command line at blanks into an argument vector and runs the
// program: a bare name is looked for beside this program's own executable
// first, then on PATH. The screen is suspended while it runs and repainted
// from video memory afterwards. Returns the child's exit status, or -1 when
// it could not be started.
int run_program(const char* command_line);
