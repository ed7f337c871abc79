// The spectra the engine's benchmarks fit: the simulated analyzer's tissue
// without noise at the data-collection menu's log frequencies, as the points
// fit_set takes.
#pragma once
#include <random>
#include <vector>

#include "imputil/model/model2.h"
#include "sim/tissue.h"

// Recf 500, Ricf 1000, alpha 0.70, tau 0.02/kHz, a delay of 5 ns.
inline TISSUE bench_tissue() { return tissue_from_cole(333.3, 166.7, 0.70, 0.02, 0.005); }

inline std::vector<double> spectrum25() {
    return {5, 6, 8, 10, 12, 15, 19, 23, 29, 36, 45, 57, 71, 88, 110, 137, 171, 214, 266, 332, 412, 516, 644, 808, 1000};
}
inline std::vector<double> spectrum50() {
    return {5,   6,   7,   9,   10,  12,  14,  15,  17,  18,  20,  22,  25,  27,  30,  33,  37,
            41,  45,  50,  55,  61,  67,  74,  82,  91,  100, 111, 123, 135, 150, 165, 183, 202,
            224, 248, 274, 302, 334, 368, 408, 448, 496, 548, 608, 672, 740, 820, 904, 1000};
}

// A corruption of one point: added ohm and degrees.
struct Fault {
    int index;
    double dZ, dphase;
};

// The tissue measured at f, with the faults, as the engine takes a set.
struct BENCH_POINTS {
    std::vector<float> f, z, ph;
    int n() const { return int(f.size()); }
};
inline BENCH_POINTS tissue_points(const TISSUE& t, const std::vector<double>& f, const std::vector<Fault>& faults = {}) {
    std::vector<double> Z(f.size()), ph(f.size());
    for (size_t i = 0; i < f.size(); i++) tissue_point(t, f[i], &Z[i], &ph[i]);
    for (const Fault& x : faults) {
        Z[x.index] += x.dZ;
        ph[x.index] += x.dphase;
    }
    return {std::vector<float>(f.begin(), f.end()), std::vector<float>(Z.begin(), Z.end()),
            std::vector<float>(ph.begin(), ph.end())};
}
