// The plots' axes: ranges, ticks and the place of a value, for the fit
// report's plots and the Cole plot of the screens.
#include "imputil/report/plot_axes.h"

#include <algorithm>
#include <cmath>

#include "platform/xmath.h"

namespace {

// Tick values: the multiples of step inside [lo, hi].
std::vector<double> ticks_of(double lo, double hi, double step) {
    std::vector<double> t;
    double first = std::ceil(lo / step - 1e-9);
    for (double k = first; k * step <= hi + step * 1e-9 && t.size() < 100; k++)
        t.push_back(k * step == 0 ? 0 : k * step);  // no "-0"
    return t;
}

// A range that is not empty: a single value gets some room around it.
void widen_empty(double& lo, double& hi) {
    if (hi > lo) return;
    double pad = std::fabs(lo) > 0 ? std::fabs(lo) * 0.05 : 1;
    lo -= pad;
    hi += pad;
}

}  // namespace

double nice_step(double span, int wanted) {
    double raw = span / wanted;
    if (!(raw > 0) || !std::isfinite(raw)) return 1;
    double mag = xmath::pow(10.0, std::floor(xmath::log10(raw)));
    for (double k : {1.0, 2.0, 5.0, 10.0})
        if (k * mag >= raw * (1 - 1e-12)) return k * mag;
    return 10 * mag;
}

std::vector<double> log_frequencies(double lo, double hi, int n) {
    std::vector<double> f;
    for (int k = 0; k <= n; k++) f.push_back(lo * xmath::pow(hi / lo, double(k) / n));
    f.front() = lo;
    f.back() = hi;
    return f;
}

double axis_place(const AXIS& a, double v) {
    double t = a.log ? xmath::log10(v / a.lo) / xmath::log10(a.hi / a.lo) : (v - a.lo) / (a.hi - a.lo);
    return a.to_lo + t * (a.to_hi - a.to_lo);
}

AXIS linear_axis(double lo, double hi, double to_lo, double to_hi) {
    widen_empty(lo, hi);
    AXIS a;
    a.step = nice_step(hi - lo, 5);
    a.lo = std::floor(lo / a.step) * a.step;
    a.hi = std::ceil(hi / a.step) * a.step;
    if (a.hi <= a.lo) a.hi = a.lo + a.step;
    a.to_lo = to_lo;
    a.to_hi = to_hi;
    a.ticks = ticks_of(a.lo, a.hi, a.step);
    return a;
}

AXIS log_axis(double lo, double hi, double to_lo, double to_hi) {
    if (!(hi > lo)) {
        lo /= 2;
        hi *= 2;
    }
    AXIS a;
    a.log = true;
    a.lo = lo / 1.15;
    a.hi = hi * 1.15;
    a.to_lo = to_lo;
    a.to_hi = to_hi;
    // Ticks at 1, 2 and 5 per decade; a range of many decades keeps only
    // the powers of ten.
    bool decades_only = xmath::log10(a.hi / a.lo) > 4;
    for (double p = xmath::pow(10.0, std::floor(xmath::log10(a.lo))); p <= a.hi; p *= 10)
        for (double k : {1.0, 2.0, 5.0}) {
            if (decades_only && k != 1) continue;
            double v = k * p;
            if (v >= a.lo && v <= a.hi) a.ticks.push_back(v);
        }
    // A narrow band between those values gets plain steps instead.
    if (a.ticks.size() < 3) {
        a.step = nice_step(a.hi - a.lo, 5);
        a.ticks = ticks_of(a.lo, a.hi, a.step);
    }
    return a;
}

COLE_RANGE cole_range(const std::vector<XY>& points) {
    double rlo = HUGE_VAL, rhi = -HUGE_VAL, xlo = 0, xhi = 0;
    for (const XY& p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        rlo = std::min(rlo, p.x);
        rhi = std::max(rhi, p.x);
        xlo = std::min(xlo, p.y);
        xhi = std::max(xhi, p.y);
    }
    if (rlo > rhi) rlo = rhi = 0;
    widen_empty(rlo, rhi);
    widen_empty(xlo, xhi);
    // A margin of a twentieth of the larger span around the points.
    double pad = std::max(rhi - rlo, xhi - xlo) * 0.05;
    rlo -= pad, rhi += pad, xhi += pad;
    if (xlo < 0) xlo -= pad;
    return {rlo, rhi, xlo, xhi};
}

void cole_axes(const std::vector<XY>& points, const PLOT_BOX& box, AXIS* r_axis, AXIS* x_axis) {
    COLE_RANGE range = cole_range(points);
    double rlo = range.rlo, rhi = range.rhi, xlo = range.xlo, xhi = range.xhi;

    // One scale: the tighter of the two directions sets it, the other range
    // grows to fill the box (resistance on both sides, reactance upwards).
    double scale = std::min(box.width / (rhi - rlo), box.height / (xhi - xlo));
    double rgrow = box.width / scale - (rhi - rlo);
    rlo -= rgrow / 2;
    rhi += rgrow / 2;
    xhi = xlo + box.height / scale;

    double step = nice_step(std::max(rhi - rlo, xhi - xlo), 6);
    for (AXIS* a : {r_axis, x_axis}) {
        a->log = false;
        a->step = step;
    }
    r_axis->lo = rlo, r_axis->hi = rhi;
    r_axis->to_lo = box.left, r_axis->to_hi = box.left + box.width;
    x_axis->lo = xlo, x_axis->hi = xhi;
    x_axis->to_lo = box.top + box.height, x_axis->to_hi = box.top;
    r_axis->ticks = ticks_of(rlo, rhi, step);
    x_axis->ticks = ticks_of(xlo, xhi, step);
}
