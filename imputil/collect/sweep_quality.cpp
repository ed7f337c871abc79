// The quality of a saved sweep, told with the prompt for the next case: the
// readings fitted on the spot as the modeller will fit them from the file.
#include <string>
#include <vector>

#include "console/dos_bios.h"
#include "imputil/collect/collect.h"
#include "imputil/core/config.h"
#include "imputil/model/fit_plot.h"
#include "imputil/model/model2.h"
#include "imputil/model/quality.h"

namespace {

// The Cole plot of the sweep whose verdict stands under the prompt, while
// it stands there.
COLE_PLOT sweep_plot;
bool sweep_plot_held = false;

}  // namespace

void show_sweep_quality(const std::vector<RECORD1>& records, int row) {
    std::vector<QUALITY_POINT> readings;
    for (const RECORD1& r : records)
        readings.push_back({double(r.frequency), double(r.impedance), double(r.phase), true});
    QUALITY q;
    std::string why;
    FIT_RESULT fit;
    clear_sweep_quality(row);
    if (!fit_readings(readings, &q, &why, &fit)) {
        if (why.empty()) return;  // the fit was given up with ESC
        // The reason on the row below, where the longest has room.
        putstr(row, 5, "Quality of the last sweep : not judged", ATTR_NORMAL);
        putstr(row + 1, 5, why.substr(0, 74).c_str(), ATTR_NORMAL);
        return;
    }
    sweep_plot = cole_plot_of_fit(fit, Deft_Conf.case_number, &q);
    sweep_plot_held = true;
    putstr(row, 5, "Quality of the last sweep :", ATTR_NORMAL);
    putstr(row, 33, quality_text(q.verdict), quality_attr(q.verdict));
    if (!q.reasons.empty()) putstr(row, 40, q.reasons[0].substr(0, 39).c_str(), ATTR_NORMAL);
    if (*quality_advice(q.verdict)) putstr(row + 1, 5, quality_advice(q.verdict), ATTR_NORMAL);
}

void clear_sweep_quality(int row) {
    lineclr(row, 0, 80);
    lineclr(row + 1, 0, 80);
    sweep_plot_held = false;
}

bool sweep_plot_shown() { return sweep_plot_held; }

void show_sweep_plot() {
    if (sweep_plot_held) show_cole_plot(sweep_plot);
}
