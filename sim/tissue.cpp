#include "sim/tissue.h"

#include <cmath>
#include <complex>

double tissue_fc_for_fit(double fit_fc, double alpha) {
    double c = std::cos(alpha * M_PI / 2);
    double w = std::sqrt(1 + c * c) - c;
    return fit_fc * std::pow(w, alpha);
}

void tissue_model(const TISSUE& t, double khz, double* r, double* xc) {
    // R0 = Recf; at infinite frequency the membranes pass and Recf and Ricf
    // stand in parallel.
    double rinf = t.recf * t.ricf / (t.recf + t.ricf);
    double rp = t.recf - rinf;
    double c = std::pow(khz / t.fc, t.alpha);
    double C = std::cos(t.alpha * M_PI / 2), S = std::sin(t.alpha * M_PI / 2);
    double d = 1 + 2 * c * C + c * c;
    *r = rinf + rp * (1 + c * C) / d;
    *xc = rp * c * S / d;
}

READING tissue_reading(const TISSUE& t, double khz, std::mt19937& rng) {
    return tissue_reading(t, ARTEFACTS{}, khz, 0, 1, rng);
}

READING tissue_reading(const TISSUE& t, const ARTEFACTS& a, double khz, int at, int count,
                       std::mt19937& rng) {
    double r, xc;
    TISSUE now = t;
    if (a.drift_pct != 0 && count > 1) {
        // The body's resistances move steadily while the sweep goes on.
        double k = 1 + a.drift_pct / 100 * double(at) / double(count - 1);
        now.recf *= k;
        now.ricf *= k;
    }
    tissue_model(now, khz, &r, &xc);
    if (a.stray_pf > 0) {
        // A capacitance across the leads stands in parallel with the body:
        // Z / (1 + j w C Z), with Z = r - j xc.
        std::complex<double> z(r, -xc);
        std::complex<double> jwc(0, 2 * M_PI * khz * 1e3 * a.stray_pf * 1e-12);
        z /= 1.0 + jwc * z;
        r = z.real();
        xc = -z.imag();
    }
    if (t.noise > 0) {
        std::normal_distribution<double> n(0.0, t.noise);
        r += n(rng);
        xc += n(rng);
    }
    READING m;
    m.z = std::hypot(r, xc);
    for (int f : a.outliers)
        if (std::lround(khz) == f) m.z *= 1 + a.outlier_pct / 100;
    // The cables and the front end delay the signal: 360 degrees per period,
    // so 0.36 degrees per kHz and microsecond, on top of the tissue's angle.
    m.p = std::atan2(xc, r) * 180.0 / M_PI + 0.36 * khz * t.delay;
    m.r = m.z * std::cos(m.p * M_PI / 180.0);
    m.x = -m.z * std::sin(m.p * M_PI / 180.0);
    return m;
}
