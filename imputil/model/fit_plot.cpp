// A completed fit as its Cole plot.
#include "imputil/model/fit_plot.h"

#include "imputil/model/model2.h"
#include "imputil/model/quality.h"

COLE_PLOT cole_plot_of_fit(const FIT_RESULT& fit, const char* case_text, const QUALITY* q) {
    COLE_PLOT p;
    p.title = case_text ? case_text : "";
    for (int i = 0; i < fit.points; i++) {
        const FIT_POINT& f = fit.point[i];
        COLE_VALUE v = cole_measured(f.impedance, f.phase);
        p.points.push_back({v.r, v.x, double(f.freq), f.in_use == 0});
    }
    p.fitted = fit.status >= 0 && fit.status <= 3;
    p.model = {double(fit.rinf), double(fit.rp), double(fit.alpha), double(fit.tor), double(fit.td)};
    p.recf = fit.recf;
    p.ricf = fit.ricf;
    p.fc = fit.fc;
    if (q) {
        p.verdict = quality_text(q->verdict);
        p.verdict_attr = quality_attr(q->verdict);
    }
    return p;
}
