// Run-wide state of imputil that lives for the whole run.
#pragma once
#include <cstdint>

struct MODEL_RECORD;

constexpr int NUM_DATA_SETS = 257;  // entries of the data-set index

extern char PathStr[80];              // working directory, ends with '\'
extern int16_t measure_mode;          // 1 while the worksheet or a continuous sweep measures
extern MODEL_RECORD* file_header_data;  // data-set index, NUM_DATA_SETS entries
extern int16_t fit_status;            // status of the last fit, -1 before any

// Work files of the complete computation.
extern const char tmpdatfile[];  // "7300.DAT"
extern const char tmpmodfile[];  // "7300.TMP"
extern const char tmpoutfile[];  // "7300.OUT"
// Whether a name is one of the complete computation's work files ("7300.DAT",
// "7300.TMP", "7300.OUT", "7300.mod", "7300.mdl" of the current directory,
// in any case) in a screen run: those are written with dos_write_work_file,
// never through a link.
bool Is_Work_File(const char* name);

// The exchange file between imputil and 7300drv.
extern const char exchange_file[];  // "_@KVN~#_"
