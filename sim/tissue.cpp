#include "sim/tissue.h"

#include <cmath>
#include <complex>

#include "platform/xmath.h"

namespace {

// A pair of normal deviates by the polar method, from uniform deviates of
// the generator's full precision; the square root and the logarithm are the
// deterministic ones, so a seeded sweep reads the same on every processor.
void normal_pair(std::mt19937& rng, double sd, double* a, double* b) {
    double x, y, r2;
    do {
        x = 2.0 * std::generate_canonical<double, 53>(rng) - 1.0;
        y = 2.0 * std::generate_canonical<double, 53>(rng) - 1.0;
        r2 = x * x + y * y;
    } while (r2 > 1.0 || r2 == 0.0);
    double mult = std::sqrt(-2 * xmath::log(r2) / r2);
    *a = y * mult * sd;
    *b = x * mult * sd;
}

// w of the fit's Fc = fc · w^-alpha.
double fc_shift(double alpha) {
    double c = xmath::cos(alpha * M_PI / 2);
    return std::sqrt(1 + c * c) - c;
}

}  // namespace

double tissue_fc_for_fit(double fit_fc, double alpha) {
    return fit_fc * xmath::pow(fc_shift(alpha), alpha);
}

double tissue_fit_fc(const TISSUE& t) {
    return t.fc / xmath::pow(fc_shift(t.alpha), t.alpha);
}

TISSUE tissue_from_cole(double rinf, double rp, double alpha, double tau, double delay) {
    TISSUE t;
    t.recf = rinf + rp;
    t.ricf = rinf * t.recf / rp;
    t.alpha = alpha;
    t.fc = 1 / tau;
    t.delay = delay;
    t.noise = 0;
    return t;
}

void tissue_cole(const TISSUE& t, double* rinf, double* rp) {
    // R0 = Recf; at infinite frequency the membranes pass and Recf and Ricf
    // stand in parallel.
    *rinf = t.recf * t.ricf / (t.recf + t.ricf);
    *rp = t.recf - *rinf;
}

void tissue_model(const TISSUE& t, double khz, double* r, double* xc) {
    double rinf, rp;
    tissue_cole(t, &rinf, &rp);
    double c = xmath::pow(khz / t.fc, t.alpha);
    double C = xmath::cos(t.alpha * M_PI / 2), S = xmath::sin(t.alpha * M_PI / 2);
    double d = 1 + 2 * c * C + c * c;
    *r = rinf + rp * (1 + c * C) / d;
    *xc = rp * c * S / d;
}

void tissue_point(const TISSUE& t, double khz, double* z, double* p) {
    TISSUE quiet = t;
    quiet.noise = 0;
    std::mt19937 unused;
    READING m = tissue_reading(quiet, khz, unused);
    *z = m.z;
    *p = m.p;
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
        double nr, nx;
        normal_pair(rng, t.noise, &nr, &nx);
        r += nr;
        xc += nx;
    }
    READING m;
    m.z = xmath::hypot(r, xc);
    for (int f : a.outliers)
        if (std::lround(khz) == f) m.z *= 1 + a.outlier_pct / 100;
    // The cables and the front end delay the signal: 360 degrees per period,
    // so 0.36 degrees per kHz and microsecond, on top of the tissue's angle.
    m.p = xmath::atan2(xc, r) * 180.0 / M_PI + 0.36 * khz * t.delay;
    m.r = m.z * xmath::cos(m.p * M_PI / 180.0);
    m.x = -m.z * xmath::sin(m.p * M_PI / 180.0);
    return m;
}
