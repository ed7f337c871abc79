// A completed fit as its Cole plot.
#include "imputil/model/fit_plot.h"

#include <algorithm>
#include <cmath>

#include "imputil/model/model2.h"
#include "imputil/model/quality.h"

namespace {

// Samples of a curve: enough for a smooth line on any plot of the set.
constexpr int CURVE_STEPS = 400;

}  // namespace

// p.points must be filled before the call, since the delayed curve's frequency range is read from
// them. Removed points count towards that range too.
void cole_plot_curves(COLE_PLOT& p, const COLE_MODEL& m) {
    p.fitted = true;
    p.r0 = m.rinf + m.rp;
    p.rinf = m.rinf;
    p.alpha = m.alpha;
    p.arc = cole_arc(m, CURVE_STEPS);
    p.model.clear();
    double lo = HUGE_VAL, hi = 0;
    for (const COLE_PLOT_POINT& q : p.points)
        if (q.khz > 0) lo = std::min(lo, q.khz), hi = std::max(hi, q.khz);
    // Without a positive frequency lo is still HUGE_VAL and there is no range to sample; the arc
    // stays and the delayed curve is left empty.
    if (!(hi > 0)) return;
    for (double f : log_frequencies(lo, hi, CURVE_STEPS)) {
        COLE_VALUE v = cole_model_delayed(m, f);
        p.model.push_back({f, v.r, v.x});
    }
}

COLE_PLOT cole_plot_of_fit(const FIT_RESULT& fit, const char* case_text, const QUALITY* q) {
    COLE_PLOT p;
    p.title = case_text ? case_text : "";
    for (int i = 0; i < fit.points; i++) {
        const FIT_POINT& f = fit.point[i];
        COLE_VALUE v = cole_measured(f.impedance, f.phase);
        p.points.push_back({v.r, v.x, double(f.freq), f.in_use == 0});
    }
    // This comes after the loop because the curves need the points. An unusable fit skips it, so p
    // gets no arc or model curve here.
    if (fit_status_usable(fit.status))
        cole_plot_curves(p, {double(fit.rinf), double(fit.rp), double(fit.alpha), double(fit.tor), double(fit.td)});
    p.recf = fit.recf;
    p.ricf = fit.ricf;
    p.fc = fit.fc;
    if (q) {
        p.verdict = quality_text(q->verdict);
        p.verdict_attr = quality_attr(q->verdict);
    }
    return p;
}
