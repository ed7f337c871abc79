// The fitted Cole-Cole model's values in double, for the plots of a
// finished fit: the fit report's curves and the Cole plot of the screens
// (imputil/report/cole_plot.h). Computed in the model's one spelling of
// model2_cole.h; pure functions.
#pragma once
#include <vector>

#include "imputil/report/plot_axes.h"  // XY

// A fit as the engine holds it: Z(f) = Rinf + Rp / (1 + (j f tor)^alpha) for
// f in kHz, R0 = Rinf + Rp; the measured phase is the model's phase plus the
// delay term 0.36 f Td degrees.
struct COLE_MODEL {
    double rinf = 0;   // ohm
    double rp = 0;     // ohm
    double alpha = 1;  // exponent
    double tor = 0;    // time constant, 1/kHz
    double td = 0;     // delay, microseconds
};

// One impedance in the Cole plane: resistance, capacitive reactance (the
// minus imaginary part, positive for tissue), magnitude and phase in degrees
// (positive for a capacitive reactance).
struct COLE_VALUE {
    double r, x, z, phase;
};

// The model at f kHz without the delay term: a point of the Cole arc.
COLE_VALUE cole_model(const COLE_MODEL& m, double f);
// The model at f kHz with the delay term, as the measurement is compared
// with it: the phase raised by 0.36 f Td degrees, the magnitude unchanged.
COLE_VALUE cole_model_delayed(const COLE_MODEL& m, double f);
// A measured point from its magnitude and phase.
COLE_VALUE cole_measured(double z, double phase);

// The whole arc without the delay term, from R0 (f = 0) to Rinf (f without
// bound), n + 1 points; the first is exactly (R0, 0), the last (Rinf, 0).
std::vector<XY> cole_arc(const COLE_MODEL& m, int n);
