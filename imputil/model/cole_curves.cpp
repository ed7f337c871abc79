// The Cole model's values in double for the plots of a finished fit (the
// report's curves and the Cole plot of the screens), in the model's one
// spelling of model2_cole.h.
#include "imputil/model/cole_curves.h"

#include <cmath>

#include "platform/xmath.h"
#include "imputil/model/model2_cole.h"

namespace {

constexpr double RAD_PER_DEG = 3.14159265358979323846 / 180.0;

}  // namespace

COLE_VALUE cole_model(const COLE_MODEL& m, double f) {
    std::complex<double> z = cole_z_double(m.rinf, m.rp, m.alpha, m.tor, f);
    COLE_VALUE v;
    v.r = z.real();
    v.x = -z.imag();
    v.z = xmath::hypot(v.r, v.x);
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
    v.r = z * xmath::cos(phase * RAD_PER_DEG);
    v.x = z * xmath::sin(phase * RAD_PER_DEG);
    return v;
}

std::vector<XY> cole_arc(const COLE_MODEL& m, int n) {
    // c = (f tor)^alpha runs from 0 to infinity as tan(u pi/2) for u from 0
    // to 1: the points lie as evenly on either side of the arc's top (c = 1).
    std::vector<XY> arc;
    arc.push_back({m.rinf + m.rp, 0});
    for (int k = 1; k < n; k++) {
        std::complex<double> z = cole_z_double_at(m.rinf, m.rp, m.alpha, xmath::tan(double(k) / n * COLE_HALF_PI));
        arc.push_back({z.real(), -z.imag()});
    }
    arc.push_back({m.rinf, 0});
    return arc;
}

