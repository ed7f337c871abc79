// Checking a measurement file for bad data points (a reading with zero
// frequency or zero impedance) before it is modelled, with skipping, deleting
// and a small editor for the data set; changes reach the file only through
// the work file "7300.tmp".
#pragma once
#include <cstdio>

extern const char imp_work_file[];  // "7300.tmp"

// -1 when the file cannot be opened for reading and writing (it is then not
// checked), 1 otherwise.
int check_imp_data(const char* name);
// Edits the data set whose header starts at byte position of the open file;
// 1 when the changed set was written completely to the work file, else 0.
int edit_imp_data(FILE* file, long position);
// Copies text into buffer with each run of blanks turned into one TAB.
char* shrinkstr(const char* text, char* buffer);
