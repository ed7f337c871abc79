// Geometry of the Cole plots (the fit report's and the screen's): the fitted Cole-Cole model's values,
// axis ranges and ticks, and the place of a value on an axis. Pure functions:
// nothing here writes anything.
#pragma once
#include <vector>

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

struct XY {
    double x, y;
};
// The whole arc without the delay term, from R0 (f = 0) to Rinf (f without
// bound), n + 1 points; the first is exactly (R0, 0), the last (Rinf, 0).
std::vector<XY> cole_arc(const COLE_MODEL& m, int n);
// n + 1 frequencies spaced evenly on a log scale from lo to hi kHz.
std::vector<double> log_frequencies(double lo, double hi, int n);

// A data range and where it lies in the picture. For a vertical axis to_lo
// is below to_hi (larger SVG y).
struct AXIS {
    double lo = 0, hi = 1;        // the data range shown
    double to_lo = 0, to_hi = 1;  // SVG coordinates of lo and hi
    bool log = false;             // base-10 logarithmic (lo > 0)
    std::vector<double> ticks;    // labelled values, inside [lo, hi]
    double step = 0;              // step of the ticks of a linear axis
};
// SVG coordinate of value v.
double axis_place(const AXIS& a, double v);
// A linear axis from to_lo to to_hi whose range holds every value of
// [lo, hi], widened to whole tick steps.
AXIS linear_axis(double lo, double hi, double to_lo, double to_hi);
// A logarithmic axis whose range holds [lo, hi] (both > 0), ticks at 1, 2
// and 5 times the powers of ten inside it.
AXIS log_axis(double lo, double hi, double to_lo, double to_hi);

// A step of 1, 2 or 5 times a power of ten, at least span / wanted.
double nice_step(double span, int wanted);

// The part of the Cole plane a Cole plot shows, the one rule of the report's
// plot and the screen's: every point given (the points the fit used and the
// model's curves; a far removed point would squeeze them into a corner) and
// the reactance 0, with a margin of a twentieth of the larger span, none
// below the resistance axis unless a point lies below it. Each plot then
// fills its own box with one scale on both axes.
struct COLE_RANGE {
    double rlo, rhi, xlo, xhi;
};
COLE_RANGE cole_range(const std::vector<XY>& points);

// Area of one plot in SVG coordinates.
struct PLOT_BOX {
    double left, top, width, height;
};
// The axes of a Cole plot in box: resistance across, reactance up, one scale
// (SVG units per ohm) on both, ranges that hold every point given and the
// reactance 0, ticks of one step on both so that the grid is square.
void cole_axes(const std::vector<XY>& points, const PLOT_BOX& box, AXIS* r_axis, AXIS* x_axis);
