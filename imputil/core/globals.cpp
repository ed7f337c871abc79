/*
 * Defines the run-wide state and work file names, and the name test that decides how
 * write_data_file saves.
 */
#include "imputil/core/globals.h"

#include "imputil/core/run.h"

#include <initializer_list>
#include <strings.h>

char PathStr[80];
int16_t measure_mode = 0;
MODEL_RECORD* file_header_data = nullptr;
int16_t fit_status = -1;

const char tmpdatfile[] = "7300.DAT";
const char tmpmodfile[] = "7300.TMP";
const char tmpoutfile[] = "7300.OUT";
const char exchange_file[] = "_@KVN~#_";

bool Is_Work_File(const char* name) {
    // A batch command's names are the user's files, whatever they are called.
    if (!name || !screen_run()) return false;
    // The whole name is compared, so one with a directory in front does not match.
    for (const char* w : {tmpdatfile, tmpmodfile, tmpoutfile, "7300.mod", "7300.mdl"})
        if (strcasecmp(name, w) == 0) return true;
    return false;
}
