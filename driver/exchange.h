// The exchange file between imputil and 7300drv: a frequency list of 16-bit
// values in, 24-byte readings out, both little-endian with no header. Both
// programs link this one description of its bytes (kv_exchange).
#pragma once
#include <cstdint>
#include <cstdio>

// One reading, in the order the exchange file keeps it.
struct RECORD1 {
    int16_t frequency;  // kHz
    int16_t hour;
    int16_t minute;
    int16_t second;
    float resistance;   // R, ohm
    float reactance;    // X, ohm
    float impedance;    // |Z|, ohm
    float phase;        // degrees
};

constexpr const char* EXCHANGE_FILE = "_@KVN~#_";
constexpr int RECORD1_SIZE = 24;
constexpr int MAX_FREQS = 512;

void pack_record(const RECORD1& rec, uint8_t out[RECORD1_SIZE]);
void unpack_record(const uint8_t in[RECORD1_SIZE], RECORD1* rec);

// Creates the file anew (empty) for the readings; nullptr when it cannot.
FILE* create_exchange(const char* name);
// Appends one reading and hands it to the system at once. 0 when it is
// written, -1 (errno set) when it is not or there is no file.
int write_record(FILE* f, const RECORD1& rec);
// Closes the file (nothing when there is none): 0, or -1 with errno set when
// what it held could not be written.
int close_exchange(FILE** f);

// Makes the file an empty one: no readings, and no list either.
void empty_exchange(const char* name);

// 7300drv's exit status, which imputil reads beside the file.
constexpr int DRIVER_DONE = 0;     // the run went through: its readings are in the file
constexpr int DRIVER_NOT_RUN = 1;  // nothing was run: the command line or the port
constexpr int DRIVER_FAILED = 2;   // the run ended on a fault it has shown
constexpr int DRIVER_STOPPED = 3;  // the operator stopped the run with ESC

// Writes the frequency list of a sweep: the file created anew holding the
// values only. 0 when it is complete, -1 when it could not be written.
int write_freq_list(const char* name, const int16_t* freqs, int n);
// Reads up to `max` 16-bit frequencies until fewer than 2 bytes remain.
// Returns how many there are in the file (which may exceed max: only max are
// stored), or -1 when the file cannot be opened.
int read_freq_list(const char* name, int16_t* freqs, int max);
