// 7300drv: run modes, measurement procedures, reply parsing and the reading
// display of the measurement driver.
#pragma once
#include "driver/exchange.h"

#include <cstdint>
#include <cstdio>

// Set once from the command line before a procedure runs.
extern int16_t measure_mode;  // nonzero: no result display in dual and sweep runs
extern int16_t model;         // 1: 7300B dialect, anything else: 7300
extern FILE* GlobalHd;        // the exchange file while a run has it open
// How the procedure's run ended: DRIVER_DONE, DRIVER_FAILED or
// DRIVER_STOPPED (exchange.h); rs232exe_main makes it the exit status.
extern int run_end;
extern int line_rate;            // the port's rate in baud, once it is open

// ---- Command line (rs232exe.cpp) ------------------------------------------
// Decodes the run mode and its arguments, opens the port, runs one procedure
// and closes the port. argv[0] is the program's name. The exit status:
// run_end when a procedure ran, DRIVER_NOT_RUN otherwise.
int rs232exe_main(int argc, const char* const* argv);

// ---- Reply parsing (parse.cpp) --------------------------------------------
// 1 when all five fields were found, -1 otherwise (the record is then
// incomplete and must not be used).
int ParseRecord1(const char* reply, RECORD1* rec);  // 7300B
int ParseRecord2(const char* reply, RECORD1* rec);  // 7300
// The 7300's signed numbers: blanks, one optional '+' or '-', the number.
double myatof(const char* text);

// ---- Display (display.cpp) -------------------------------------------------
void DisplayRecord1(const RECORD1& rec, int row, int show_date, int list_layout);
void DisplayRecords(const RECORD1* recs, int n);
void DisplayRatios(const RECORD1& first, const RECORD1& second);
// "Please Wait..." on row 24 once a key is waiting; `shown` keeps it to one
// showing per loop. The key stays waiting.
void KeyNotice(int* shown);

// ---- Procedures (procedures.cpp) -------------------------------------------
void OneSubject(int16_t freq, int continuous);
void OneSubject2(int16_t freq, int continuous);
void DualSweep(int16_t first, int16_t second, int continuous);
void DualSweep2(int16_t first, int16_t second, int continuous);
void RandomSweep(const char* list_file);
void RandomSweep2(const char* list_file);
// Fetches recs[0..last] of a measured list; 1, or -1 after a failure that has
// been shown. A record with frequency 0 ends the batch early.
int PullingData(RECORD1* recs, int last);
int PullingData2(RECORD1* recs, int last);
