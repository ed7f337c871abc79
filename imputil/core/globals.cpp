/*
 * Storage for the run-wide state; the data-set index starts null and needs setting before use.
 */
#include "imputil/core/globals.h"

char PathStr[80];
int16_t measure_mode = 0;
MODEL_RECORD* file_header_data = nullptr;
int16_t fit_status = -1;

const char tmpdatfile[] = "7300.DAT";
const char tmpmodfile[] = "7300.TMP";
const char tmpoutfile[] = "7300.OUT";
const char exchange_file[] = "_@KVN~#_";
