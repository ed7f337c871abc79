// The model's values and the plots' axes for the fit report.
#include "imputil/report/report_plot.h"

#include <algorithm>
#include <cmath>

#include "imputil/model/model2_cole.h"

namespace {

constexpr double RAD_PER_DEG = 3.14159265358979323846 / 180.0;

// A step of 1, 2 or 5 times a power of ten, at least span / wanted.
double nice_step(double span, int wanted) {
    double raw = span / wanted;
    if (!(raw > 0) || !std::isfinite(raw)) return 1;
    double mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double k : {1.0, 2.0, 5.0, 10.0})
        if (k * mag >= raw * (1 - 1e-12)) return k * mag;
    return 10 * mag;
}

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

COLE_VALUE cole_model(const COLE_MODEL& m, double f) {
    std::complex<double> z = cole_z_double(m.rinf, m.rp, m.alpha, m.tor, f);
    COLE_VALUE v;
    v.r = z.real();
    v.x = -z.imag();
    v.z = std::hypot(v.r, v.x);
    v.phase = cole_delayed_phase_double(z, f, 0);
    return v;
}

COLE_VALUE cole_model_delayed(const COLE_MODEL& m, double f) {
    COLE_VALUE v = cole_model(m, f);
    return cole_measured(v.z, v.phase + 0.36 * f * m.td);
}

COLE_VALUE cole_measured(double z, double phase) {
    COLE_VALUE v;
    v.z = z;
    v.phase = phase;
    v.r = z * std::cos(phase * RAD_PER_DEG);
    v.x = z * std::sin(phase * RAD_PER_DEG);
    return v;
}

std::vector<XY> cole_arc(const COLE_MODEL& m, int n) {
    // c = (f tor)^alpha runs from 0 to infinity as tan(u pi/2) for u from 0
    // to 1: the points lie as evenly on either side of the arc's top (c = 1).
    std::vector<XY> arc;
    arc.push_back({m.rinf + m.rp, 0});
    for (int k = 1; k < n; k++) {
        std::complex<double> z = cole_z_double_at(m.rinf, m.rp, m.alpha, std::tan(double(k) / n * COLE_HALF_PI));
        arc.push_back({z.real(), -z.imag()});
    }
    arc.push_back({m.rinf, 0});
    return arc;
}

std::vector<double> log_frequencies(double lo, double hi, int n) {
    std::vector<double> f;
    for (int k = 0; k <= n; k++) f.push_back(lo * std::pow(hi / lo, double(k) / n));
    f.front() = lo;
    f.back() = hi;
    return f;
}

double axis_place(const AXIS& a, double v) {
    double t = a.log ? std::log10(v / a.lo) / std::log10(a.hi / a.lo) : (v - a.lo) / (a.hi - a.lo);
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
    bool decades_only = std::log10(a.hi / a.lo) > 4;
    for (double p = std::pow(10.0, std::floor(std::log10(a.lo))); p <= a.hi; p *= 10)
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

void cole_axes(const std::vector<XY>& points, const PLOT_BOX& box, AXIS* r_axis, AXIS* x_axis) {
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
