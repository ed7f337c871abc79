// The fitting screen's view of a fit while it runs (fit_screen_progress):
// the active range on row 7, what is being fitted on row 8, one fit line per
// stage from row 10, and ESC, which stops the fit.
#include <cstdio>

#include "console/dos_bios.h"
#include "imputil/model/model.h"
#include "imputil/model/model2.h"

void show_active_range(const FIT_ENGINE& e) {
    float lowest = 0, highest = 0;
    unsigned count = 0;
    for (int i = 0; i < e.number_in_set; i++) {
        if (!e.in_use[i]) continue;
        if (count == 0 || e.freq[i] < lowest) lowest = e.freq[i];
        if (count == 0 || e.freq[i] > highest) highest = e.freq[i];
        count++;
    }
    char text[80];
    snprintf(text, sizeof text, "Active - %4.0f to %4.0f KHz in %u points", lowest, highest, count);
    putstr(7, 17, text, ATTR_NORMAL);
}

void show_fit_progress(const FIT_ENGINE& e) {
    putstr(8, 15, "Fit Status :", ATTR_NORMAL);
    const char* doing = e.testing_flag ? "Testing for Frequency to remove"
                        : e.deleted    ? "Fitting with Frequency removed "
                                       : "Fitting with all Frequencies   ";
    putstr(8, 28, doing, ATTR_BLINK_LGREEN);

    char label[32];
    if (e.testing_flag) snprintf(label, sizeof label, "%4.0fKHz", e.testing_freqs[e.testing_flag]);
    else if (e.deleted) snprintf(label, sizeof label, "%4.0fKHz", e.freq[e.last_deleted]);
    else snprintf(label, sizeof label, " none  ");
    char line[160];
    snprintf(line, sizeof line, "%s   %6.4f  %6.1f\352 %7.1f\352 %6.2fnF  %5.1fns  %6.4f %6.1fKHz  %4.1f\370",
             label, e.fit_r, e.Re, e.Ri, e.Cm * 1e9, e.Td * 1000, e.alpha[0], e.Fc, e.DA);
    line[78] = '\0';  // text from column 1 ends at column 78 or runs on to the next row
    putstr(e.line_number, 1, line, ATTR_NORMAL);
}

void clear_fit_line(const FIT_ENGINE& e) { lineclr(e.line_number, 1, 78); }

bool fit_escape_pressed(const FIT_ENGINE&) { return bufready() && readkey() == KEY_CODE_ESC; }

const FIT_PROGRESS fit_screen_progress = {show_active_range, show_fit_progress, clear_fit_line, fit_escape_pressed};
const FIT_PROGRESS fit_escape_only = {nullptr, nullptr, nullptr, fit_escape_pressed};
