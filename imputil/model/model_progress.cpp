// The fitting screen's view of a fit while it runs (fit_screen_progress):
// the active range on row 7, what is being fitted on row 8, one fit line per
// stage from row 10, and ESC, which stops the fit.
#include <cstdio>

#include "console/dos_bios.h"
#include "imputil/model/model.h"
#include "imputil/model/model2.h"

void show_active_range() {
    float lowest = 0, highest = 0;
    unsigned count = 0;
    for (int i = 0; i < number_in_set; i++) {
        if (!in_use[i]) continue;
        if (count == 0 || freq[i] < lowest) lowest = freq[i];
        if (count == 0 || freq[i] > highest) highest = freq[i];
        count++;
    }
    char text[80];
    snprintf(text, sizeof text, "Active - %4.0f to %4.0f KHz in %u points", lowest, highest, count);
    putstr(7, 17, text, ATTR_NORMAL);
}

void show_fit_progress() {
    putstr(8, 15, "Fit Status :", ATTR_NORMAL);
    const char* doing = testing_flag ? "Testing for Frequency to remove"
                        : deleted    ? "Fitting with Frequency removed "
                                     : "Fitting with all Frequencies   ";
    putstr(8, 28, doing, ATTR_BLINK_LGREEN);

    char label[32];
    if (testing_flag) snprintf(label, sizeof label, "%4.0fKHz", testing_freqs[testing_flag]);
    else if (deleted) snprintf(label, sizeof label, "%4.0fKHz", freq[last_deleted]);
    else snprintf(label, sizeof label, " none  ");
    char line[160];
    snprintf(line, sizeof line, "%s   %6.4f  %6.1f\352 %7.1f\352 %6.2fnF  %5.1fns  %6.4f %6.1fKHz  %4.1f\370",
             label, fit_r, Re, Ri, Cm * 1e9, Td * 1000, alpha[0], Fc, DA);
    line[78] = '\0';  // text from column 1 ends at column 78 or runs on to the next row
    putstr(line_number, 1, line, ATTR_NORMAL);
}

void clear_fit_line() { lineclr(line_number, 1, 78); }

bool fit_escape_pressed() { return bufready() && readkey() == KEY_CODE_ESC; }

const FIT_PROGRESS fit_screen_progress = {show_active_range, show_fit_progress, clear_fit_line, fit_escape_pressed};
const FIT_PROGRESS fit_escape_only = {nullptr, nullptr, nullptr, fit_escape_pressed};
