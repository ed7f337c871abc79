// Synthetic spectra for the fitting engine's tests: the simulated analyzer's
// tissue, measured at chosen frequencies without noise, loaded into the
// engine as the fitting run loads a data set.
#pragma once
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "imputil/model/model2.h"
#include "sim/tissue.h"

// The tissue the engine's tests fit unless they say otherwise: Recf 500,
// Ricf 1000, alpha 0.70, tau 0.02/kHz, a delay of 5 ns.
inline TISSUE test_tissue() { return tissue_from_cole(333.3, 166.7, 0.70, 0.02, 0.005); }

// The tissue in the parameters the engine fits.
struct COLE_TRUTH {
    double rinf, rp, alpha, tor, td;
};
inline COLE_TRUTH cole_truth(const TISSUE& t) {
    COLE_TRUTH c{0, 0, t.alpha, 1 / t.fc, t.delay};
    tissue_cole(t, &c.rinf, &c.rp);
    return c;
}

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

inline void load_tissue(const TISSUE& t, const std::vector<double>& f,
                        const std::vector<Fault>& faults = {}, FIT_ENGINE& e = test_engine()) {
    std::vector<double> Z(f.size()), ph(f.size());
    for (size_t i = 0; i < f.size(); i++) tissue_point(t, f[i], &Z[i], &ph[i]);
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
