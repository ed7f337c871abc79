// The spectra the engine's benchmarks fit: a Cole-Cole tissue with a delay
// (the model written once in model2_cole.h) at the data-collection menu's log
// frequencies, fitted through the engine's door as every data set is.
#pragma once
#include <cmath>
#include <complex>
#include <vector>

#include "imputil/model/model2.h"
#include "imputil/model/model2_cole.h"

struct Tissue {
    double Rinf = 333.3, Rp = 166.7;  // Recf 500, Ricf 1000
    double alpha = 0.70;
    double tor = 0.02;  // 1/kHz
    double Td = 0.005;  // microseconds (5 ns)
    // Magnitude (ohm) and measured phase (degrees, positive, with the delay).
    void measure(double f, double& Z, double& ph) const {
        std::complex<double> z = cole_z_double(Rinf, Rp, alpha, tor, f);
        Z = std::abs(z);
        ph = -std::arg(z) * 57.29577951 + 0.36 * f * Td;
    }
};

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
inline BENCH_POINTS tissue_points(const Tissue& t, const std::vector<double>& f, const std::vector<Fault>& faults = {}) {
    std::vector<double> Z(f.size()), ph(f.size());
    for (size_t i = 0; i < f.size(); i++) t.measure(f[i], Z[i], ph[i]);
    for (const Fault& x : faults) {
        Z[x.index] += x.dZ;
        ph[x.index] += x.dphase;
    }
    return {std::vector<float>(f.begin(), f.end()), std::vector<float>(Z.begin(), Z.end()),
            std::vector<float>(ph.begin(), ph.end())};
}
