// The body the simulated analyzer measures: a Cole-Cole tissue model with a
// measurement time delay and noise.
#pragma once
#include <random>
#include <vector>

struct TISSUE {
    double recf = 600.0;   // extracellular resistance, ohm (R at zero frequency)
    double ricf = 1400.0;  // intracellular resistance, ohm
    double alpha = 0.7;    // Cole-Cole exponent
    double fc = 40.0;      // 1/tau of the time constant, kHz: where the reactance peaks
    double delay = 0.01;   // time delay, microseconds
    double noise = 0.3;    // standard deviation on R and X, ohm
};

// What goes wrong between the body and the analyzer, for showing the fit's
// quality assessment at work.
struct ARTEFACTS {
    double stray_pf = 0;   // capacitance across the leads, pF
    double drift_pct = 0;  // Recf and Ricf change by this from a sweep's first frequency to its last
    std::vector<int> outliers;  // kHz read off the spectrum
    double outlier_pct = 5;     // how far off: the magnitude this much high
};

// One reading as the analyzer reports it: reactance negative, phase a
// positive angle.
struct READING {
    double r, x, z, p;
};

// The tissue's fc (1/tau) for the characteristic frequency Fc a Cole-Cole fit
// reports at the given alpha. The fit's Fc is fc · w^-alpha, w being
// sqrt(1 + cos²(alpha·pi/2)) − cos(alpha·pi/2): Fc 54.4 for fc 40 at alpha 0.7.
double tissue_fc_for_fit(double fit_fc, double alpha);
// The other way: the Fc a Cole-Cole fit reports for the tissue.
double tissue_fit_fc(const TISSUE& t);
// The tissue a Cole-Cole fit describes: Rinf and Rp (ohm), alpha, tau
// (1/kHz) and the delay (microseconds); no noise of its own.
TISSUE tissue_from_cole(double rinf, double rp, double alpha, double tau, double delay);
// The Cole-Cole resistances of the tissue: Rinf, Recf and Ricf in parallel,
// and Rp, the part the membranes short at high frequency.
void tissue_cole(const TISSUE& t, double* rinf, double* rp);
// The model without noise or delay at `khz`: resistance and the capacitive
// part as a positive number.
void tissue_model(const TISSUE& t, double khz, double* r, double* xc);
// The reading at `khz` without noise, whatever the tissue's own: its
// magnitude (ohm) and phase (degrees, positive, with the delay), as the
// fitting engine's tests and benchmarks load a spectrum of it.
void tissue_point(const TISSUE& t, double khz, double* z, double* p);
// A reading at `khz`, noise drawn from `rng`.
READING tissue_reading(const TISSUE& t, double khz, std::mt19937& rng);
// The same with the artefacts, `khz` being point `at` of a sweep of `count`
// points (a single reading: 0 of 1).
READING tissue_reading(const TISSUE& t, const ARTEFACTS& a, double khz, int at, int count,
                       std::mt19937& rng);
