// Sweeps of the simulated analyzer's tissue, with its artefacts and a noise
// of its own or one relative to |Z|, written as the data file rounds them,
// fitted by the engine and assessed.
#pragma once
#include <cmath>
#include <random>
#include <vector>

#include "engine_spectrum.h"
#include "imputil/core/run.h"
#include "imputil/model/quality.h"
#include "sim/tissue.h"

struct SWEEP_NOISE {
    double pct = 0;  // of |Z|, on the magnitude
    double deg = 0;  // on the phase
};

// One sweep over `f` as the data file keeps it (%5.1f of |Z| and phase).
inline void sim_sweep(const TISSUE& t, const ARTEFACTS& a, const SWEEP_NOISE& n,
                      const std::vector<double>& f, std::mt19937& rng, std::vector<double>& Z,
                      std::vector<double>& ph) {
    Z.assign(f.size(), 0);
    ph.assign(f.size(), 0);
    std::normal_distribution<double> g(0.0, 1.0);
    for (size_t i = 0; i < f.size(); i++) {
        READING m = tissue_reading(t, a, f[i], int(i), int(f.size()), rng);
        double z = m.z * (1 + n.pct / 100 * g(rng));
        double p = m.p + n.deg * g(rng);
        Z[i] = std::round(z * 10) / 10;
        ph[i] = std::round(p * 10) / 10;
    }
}

// Fits one sweep with the engine (no screen) and assesses the fit; false
// when the fit was not completed. The fit goes to *fit unless it is nullptr.
inline bool fit_and_assess(const std::vector<double>& f, const std::vector<double>& Z,
                           const std::vector<double>& ph, QUALITY& q, FIT_RESULT* fit = nullptr) {
    BatchRun batch;
    static FIT_RESULT own;  // some 15 kB
    if (!fit) fit = &own;
    std::vector<float> ff(f.begin(), f.end()), zz(Z.begin(), Z.end()), pp(ph.begin(), ph.end());
    if (fit_set(test_engine(), int(f.size()), ff.data(), zz.data(), pp.data(), *fit) != 0) return false;
    q = assess_fit(*fit);
    return true;
}

// The analyzer's log tables to 500 kHz (spectrum25 and spectrum50 go to 1 MHz).
inline std::vector<double> spectrum25_500() {
    return {5, 6, 7, 9, 11, 13, 16, 19, 23, 28, 34, 41, 50, 61, 73, 89, 108, 131, 158, 192, 232, 280, 342, 412, 500};
}
inline std::vector<double> spectrum50_500() {
    return {5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  16,  17,  19,  20,  23,  25,  27,
            29,  32,  35,  38,  42,  46,  50,  55,  60,  65,  71,  78,  85,  93,  102, 111, 121,
            133, 145, 158, 173, 189, 206, 226, 246, 270, 294, 322, 352, 384, 420, 460, 500};
}

// A body drawn from the range of subjects: Recf 400-900 ohm, Ricf 700-2000
// ohm, alpha 0.6-0.9, the fit's Fc 30-80 kHz, Td -10 to 10 ns; no noise of
// the simulator's own (the sweep's is given by SWEEP_NOISE).
inline TISSUE random_body(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    TISSUE t;
    t.recf = 400 + 500 * u(rng);
    t.ricf = 700 + 1300 * u(rng);
    t.alpha = 0.6 + 0.3 * u(rng);
    t.fc = tissue_fc_for_fit(30 + 50 * u(rng), t.alpha);
    t.delay = -0.01 + 0.02 * u(rng);
    t.noise = 0;
    return t;
}

// The four log tables, for cases that go over every sweep.
struct SWEEP_TABLE {
    const char* name;
    std::vector<double> (*khz)();
};
inline const SWEEP_TABLE SWEEP_TABLES[] = {{"25 to 500 kHz", spectrum25_500},
                                           {"50 to 500 kHz", spectrum50_500},
                                           {"25 to 1 MHz", spectrum25},
                                           {"50 to 1 MHz", spectrum50}};
