// The simulated analyzer's side of the serial protocol, both dialects:
// commands in, reply lines out, with the faults it can be told to show.
#pragma once
#include <random>
#include <string>
#include <vector>

#include "sim/tissue.h"

enum { SIM_7300 = 0, SIM_7300B = 1 };

struct SIM_OPTIONS {
    std::string tty;        // serve this tty; empty: a new pseudo-terminal
    std::string link;       // symbolic link to the tty
    std::string path_file;  // file that receives the tty path
    std::string log;        // every byte received is appended here
    long baud = 9600;       // 0: any rate
    int model = SIM_7300B;
    bool pace = false;  // replies at the line's character rate
    TISSUE tissue;
    ARTEFACTS artefacts;
    unsigned seed = 1;
    double reply_time = 0.02;    // seconds until a single reading is ready
    double measure_time = 0.02;  // seconds per frequency of a list
    // Faults. Reply numbers count from 1; -1 is off, 0 is every reply.
    int silent_from = 0;  // 0: off
    int late_at = -1;
    double late_by = 6.0;
    int split_at = -1;
    double split_pause = 0.3;
    int split_offset = -1;     // characters in the first part; -1: half the line
    int truncate_at = -1;
    int truncate_offset = -1;  // characters kept; -1: up to the phase
    int malformed_at = -1;
    int stop_at = 0;  // 0: off
    std::vector<int> zero;  // kHz with zero readings
};

// One piece of output: `text` leaves at `at` seconds on the caller's clock.
struct SIM_SEND {
    double at;
    std::string text;
};

struct SIM_ANALYZER {
    const SIM_OPTIONS* opt;
    std::mt19937 rng;
    std::string cmd;  // command being received
    int replies;      // reply lines so far
    bool stopped;     // the line is to close now
    // What was last asked of it.
    enum { IDLE, SINGLE, CONTINUOUS, DUAL, LIST } mode;
    int freq, freq2;
    int dual_next;  // 0 first frequency next, 1 second
    bool list_open;
    std::vector<int> list;
    std::vector<READING> measured;
    double list_ready;  // when the measured list can be read
    size_t list_next;   // next record of the list
};

int options_parse(int argc, char** argv, SIM_OPTIONS* opt, std::string* error);
const char* options_usage();

void analyzer_init(SIM_ANALYZER* a, const SIM_OPTIONS* opt);
// One byte received at `now`; what it makes the analyzer send is appended to
// `out`. Once `stopped` is set the line is to close.
void analyzer_receive(SIM_ANALYZER* a, char c, double now, std::vector<SIM_SEND>* out);
// The framing was lost (the line runs at another rate): forget the command
// being received.
void analyzer_garble(SIM_ANALYZER* a);

// A reply line of each dialect, carriage return included.
std::string reply_7300b(int khz, const READING& m);
std::string reply_7300(int khz, const READING& m);
