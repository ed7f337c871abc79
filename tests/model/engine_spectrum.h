// Synthetic spectra for the fitting engine's tests: a Cole-Cole tissue with
// a time delay, measured at chosen frequencies, loaded into the engine as the
// fitting run loads a data set.
#pragma once
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "imputil/model/model2.h"
#include "imputil/model/model2_cole.h"

struct Tissue {
    double Rinf = 333.3, Rp = 166.7;  // Recf 500, Ricf 1000
    double alpha = 0.70;
    double tor = 0.02;  // 1/kHz
    double Td = 0.005;  // microseconds (5 ns)

    double Re() const { return Rinf + Rp; }
    double Ri() const { return Rinf * Re() / Rp; }
    double Fc() const {
        double C = std::cos(alpha * 1.570796327);
        double w = std::sqrt(1 + C * C) - C;
        return std::pow(w, -alpha) / tor;
    }
    // Magnitude (ohm) and measured phase (degrees, positive, with the delay).
    void measure(double f, double& Z, double& ph) const {
        std::complex<double> z = cole_z_double(Rinf, Rp, alpha, tor, f);
        Z = std::abs(z);
        ph = -std::arg(z) * 57.29577951 + 0.36 * f * Td;
    }
};

// The log spectra of the data-collection menu, 5 kHz to 1 MHz.
inline std::vector<double> spectrum25() {
    return {5, 6, 8, 10, 12, 15, 19, 23, 29, 36, 45, 57, 71, 88, 110, 137, 171, 214, 266, 332, 412, 516, 644, 808, 1000};
}
inline std::vector<double> spectrum50() {
    return {5,   6,   7,   9,   10,  12,  14,  15,  17,  18,  20,  22,  25,  27,  30,  33,  37,
            41,  45,  50,  55,  61,  67,  74,  82,  91,  100, 111, 123, 135, 150, 165, 183, 202,
            224, 248, 274, 302, 334, 368, 408, 448, 496, 548, 608, 672, 740, 820, 904, 1000};
}

// The engine the tests take apart: one for the test program, as a fitting
// run keeps one (too large for the stack).
inline FIT_ENGINE& test_engine() {
    static FIT_ENGINE* engine = new FIT_ENGINE();
    return *engine;
}

// Loads the points and prepares the engine exactly as a fitting run does.
inline void load_points(const std::vector<double>& f, const std::vector<double>& Z,
                        const std::vector<double>& ph, FIT_ENGINE& e = test_engine()) {
    std::vector<float> ff(f.begin(), f.end()), zz(Z.begin(), Z.end()), pp(ph.begin(), ph.end());
    load_fit_points(e, int(f.size()), ff.data(), zz.data(), pp.data());
}

// A corruption of one point: added ohm and degrees.
struct Fault {
    int index;
    double dZ, dphase;
};

inline void load_tissue(const Tissue& t, const std::vector<double>& f,
                        const std::vector<Fault>& faults = {}, FIT_ENGINE& e = test_engine()) {
    std::vector<double> Z(f.size()), ph(f.size());
    for (size_t i = 0; i < f.size(); i++) t.measure(f[i], Z[i], ph[i]);
    for (const Fault& x : faults) {
        Z[x.index] += x.dZ;
        ph[x.index] += x.dphase;
    }
    load_points(f, Z, ph, e);
}

inline bool engine_results_finite(const FIT_ENGINE& e = test_engine()) {
    for (float v : {e.Re, e.Ri, e.Cm, e.Td, e.Fc, e.DA, e.fit_r, e.fit_error, e.Rinf[0], e.Rp[0], e.alpha[0], e.tor[0]})
        if (!std::isfinite(v)) return false;
    return true;
}
