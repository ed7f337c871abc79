// The Cole-Cole model with the delay, written once for every path of the
// engine:
//     Z(f) = Rinf + Rp / (1 + (j f tor)^alpha),   c = (f tor)^alpha,
//     C = cos(alpha pi/2), S = sin(alpha pi/2), D = c (c + C) + (c C + 1),
//     R = Rinf + Rp (c C + 1) / D,   X = Rp c S / D,
//     measured phase = atan2(X, R) in degrees + 0.36 f Td.
// Every float operation here is fixed in kind and order: the scalar search,
// its lanes, the bounds, the results and the listings all call these, so a
// value is the same float wherever it is computed. Two spellings of R and X
// exist, and both are part of the engine's fixed outputs: the search and the
// results scale the per-point terms (c S / D and (c C + 1) / D, computed once
// per candidate's alpha and tor) by Rp, the listings and the removal scores
// divide Rp by D first. They round differently; neither may replace the
// other without recording the outputs anew.
#pragma once

#include <cmath>
#include <complex>

#include "imputil/model/model2_math.h"

// The terms of one point for a candidate, from c = (f tor)^alpha.
__attribute__((always_inline)) inline void cole_terms(float c, float S, float C, float& sin_term,
                                                      float& cos_term) {
    float D = c * (c + C) + (c * C + 1);
    sin_term = c * S / D;
    cos_term = (c * C + 1) / D;
}

// The same from f^alpha and K = tor^alpha, as the grid has them.
__attribute__((always_inline)) inline void cole_point_terms(float fa, float K, float S, float C,
                                                            float& sin_term, float& cos_term) {
    cole_terms(fa * K, S, C, sin_term, cos_term);
}

// R and X of a candidate (Rp, Rinf) from its terms at a point.
__attribute__((always_inline)) inline void cole_rx(float sin_term, float cos_term, float rp, float rinf,
                                                   float& R, float& X) {
    X = sin_term * rp;
    R = cos_term * rp + rinf;
}

// R and X at a point directly from c, Rp first divided by D: the spelling of
// the listings and of the removal scores.
__attribute__((always_inline)) inline void cole_rx_direct(float c, float S, float C, float rp, float rinf,
                                                          float& R, float& X) {
    float D = c * (c + C) + (c * C + 1);
    float q = rp / D;
    R = rinf + q * (c * C + 1);
    X = q * c * S;
}

// The model's magnitude at R, X, in double.
__attribute__((always_inline)) inline double cole_magnitude(float R, float X) {
    return kvmath::dsqrt(R * R + X * X);
}

// The forms of the delay term: the phase lead of a delay Td (microseconds) is
// 0.36 g Td degrees, where g is the point's delay frequency. The analyzer's
// is DELAY_LINEAR, g = f in kHz (a time delay: the lead grows with f), the one
// production fits. DELAY_SQUARE, g = f^2 / 1000, a lead growing with the
// square of f, is the worked example of a change to the model's form
// (imputil/model/README.md): only a test sets it (FIT_ENGINE::delay_form), and
// nothing computed from a finished fit knows it.
enum DELAY_FORM { DELAY_LINEAR = 0, DELAY_SQUARE = 1 };
__attribute__((always_inline)) inline float delay_frequency(float f, int form) {
    return form == DELAY_SQUARE ? f * f / 1000.0f : f;
}

// The phase as measured: the model's angle in degrees plus the delay term of
// Td microseconds at delay frequency f (delay_frequency; kHz in production).
__attribute__((always_inline)) inline double cole_delayed_phase(float R, float X, float f, float Td) {
    return kvmath::datan2(X, R) * RAD_TO_DEG + 0.36 * f * Td;
}

// The phase residual without the delay: measured phase minus the model's
// angle, rounded to float (libm's atan2; model2_angle.h has the fast form).
__attribute__((always_inline)) inline float cole_phase_residual(float phase, float X, float R) {
    return float(phase - kvmath::datan2(X, R) * RAD_TO_DEG);
}

// ---- The same model in double ------------------------------------------------
// For what is computed from a finished fit and never by the engine itself:
// the quality assessment, the report's curves and the quantities derived from
// the parameters, as a complex impedance Z = R - jX (X the capacitive
// reactance, positive for tissue): Z(f) = Rinf + Rp / (1 + (j f tor)^alpha).
// Its operations are part of the export's recorded bytes (the standard
// errors are taken from it): one spelling, here, with the deterministic
// functions of xmath.h.
constexpr double COLE_HALF_PI = 1.57079632679489661923;
constexpr double COLE_DEG = 3.14159265358979323846 / 180;

// (j f tor)^alpha = (f tor)^alpha (C + jS), C and S the cosine and sine of
// alpha pi/2: the turn, taken once for the many frequencies of one fit.
struct COLE_TURN {
    double C, S;
};
inline COLE_TURN cole_turn_double(double alpha) {
    return {xmath::cos(alpha * COLE_HALF_PI), xmath::sin(alpha * COLE_HALF_PI)};
}

// The model at f kHz (tor in 1/kHz), without the delay term, in its two
// steps: c = |f tor|^alpha, which only alpha and tor move, and the model
// from it (for a fit that steps Rinf or Rp and keeps c).
inline double cole_power_double(double alpha, double tor, double f) { return xmath::pow(std::fabs(f * tor), alpha); }
inline std::complex<double> cole_z_double_power(double rinf, double rp, double tor, double f, double c,
                                                const COLE_TURN& t) {
    double x = f * tor;
    return rinf + rp / (1.0 + std::complex<double>(c * t.C, x < 0 ? -c * t.S : c * t.S));
}
inline std::complex<double> cole_z_double(double rinf, double rp, double alpha, double tor, double f,
                                          const COLE_TURN& t) {
    return cole_z_double_power(rinf, rp, tor, f, cole_power_double(alpha, tor, f), t);
}
inline std::complex<double> cole_z_double(double rinf, double rp, double alpha, double tor, double f) {
    return cole_z_double(rinf, rp, alpha, tor, f, cole_turn_double(alpha));
}

// The same at c = (f tor)^alpha: c from 0 to infinity runs the arc from R0
// to Rinf (for drawing the arc evenly).
inline std::complex<double> cole_z_double_at(double rinf, double rp, double alpha, double c) {
    COLE_TURN t = cole_turn_double(alpha);
    return rinf + rp / (1.0 + std::complex<double>(c * t.C, c * t.S));
}

// The phase as it is measured, degrees: the model's angle plus the delay term
// of td microseconds at f kHz.
inline double cole_angle_double(const std::complex<double>& z) { return xmath::atan2(-z.imag(), z.real()) / COLE_DEG; }
inline double cole_delayed_phase_at(double angle, double f, double td) { return angle + 0.36 * f * td; }
inline double cole_delayed_phase_double(const std::complex<double>& z, double f, double td) {
    return cole_delayed_phase_at(cole_angle_double(z), f, td);
}

// The characteristic frequency (kHz), where the arc's reactance is largest,
// as the engine computes it.
inline double cole_char_freq_double(double alpha, double tor) {
    double C = xmath::cos(alpha * COLE_HALF_PI);
    double w = std::sqrt(1 + C * C) - C;
    return xmath::pow(w, -alpha) / tor;
}
