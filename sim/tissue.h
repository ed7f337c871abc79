// The body the simulated analyzer measures: a Cole-Cole tissue model with a
// measurement time delay and noise.
#pragma once
#include <random>

struct TISSUE {
    double recf = 600.0;   // extracellular resistance, ohm (R at zero frequency)
    double ricf = 1400.0;  // intracellular resistance, ohm
    double alpha = 0.7;    // Cole-Cole exponent
    double fc = 40.0;      // 1/tau of the time constant, kHz: where the reactance peaks
    double delay = 0.01;   // time delay, microseconds
    double noise = 0.3;    // standard deviation on R and X, ohm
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
// The model without noise or delay at `khz`: resistance and the capacitive
// part as a positive number.
void tissue_model(const TISSUE& t, double khz, double* r, double* xc);
// A reading at `khz`, noise drawn from `rng`.
READING tissue_reading(const TISSUE& t, double khz, std::mt19937& rng);
