// The simulated analyzer's line: the pseudo-terminal (or tty) it serves,
// the rate it listens for, its log, and the timing of its replies.
#pragma once
#include "sim/analyzer.h"

// Serves until SIGINT, SIGTERM or SIGHUP, or until a fault stops the line.
// 0 after a normal end, 1 when the line could not be set up.
int sim_serve(const SIM_OPTIONS& opt);
