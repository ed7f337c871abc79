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
// when the fit was not completed.
inline bool fit_and_assess(const std::vector<double>& f, const std::vector<double>& Z,
                           const std::vector<double>& ph, QUALITY& q) {
    BatchRun batch;
    load_points(f, Z, ph);
    if (model_data() != 0) return false;
    q = assess_engine_fit();
    return true;
}
