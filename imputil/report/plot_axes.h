// Geometry of the plots: points, the range of a Cole plot, axis ranges and
// ticks, and the place of a value on an axis, for the fit report's plots and
// the Cole plot of the screens. Pure functions: nothing here writes anything.
#pragma once
#include <vector>

struct XY {
    double x, y;
};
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
