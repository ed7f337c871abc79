// The verdict of a fit on the fitting screen, on the row the screen leaves
// free under the frequency range.
#include <string>

#include "console/dos_bios.h"
#include "imputil/model/quality.h"

int quality_attr(int verdict) {
    return verdict == QUALITY_GOOD ? ATTR_LGREEN : verdict == QUALITY_CHECK ? ATTR_YELLOW : ATTR_LRED;
}

void show_fit_quality(const FIT_RESULT& fit, int row) {
    QUALITY q = assess_fit(fit);
    lineclr(row, 0, 79);
    putstr(row, 1, "Quality :", ATTR_NORMAL);
    putstr(row, 11, quality_text(q.verdict), quality_attr(q.verdict));
    std::string why = quality_reasons(q, 60);
    if (!why.empty()) putstr(row, 18, why.c_str(), ATTR_NORMAL);
}
