// The quality assessment of a fitted data set: the linear Kramers-Kronig
// test, the fit's residuals and artefact signs, the verdict, and the
// standard errors from the Jacobian of the engine's weighted residuals.
// Everything here is in doubles and leaves the engine's state alone.
#include "imputil/model/quality.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>

#include "platform/xmath.h"
#include "imputil/model/model2.h"
#include "imputil/model/model2_cole.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180;

// ---- Thresholds ---------------------------------------------------------------
// Ordinary spectra are taken as noise of up to 0.3 % of |Z| and 0.15 degrees
// of phase (the simulator's default, 0.3 ohm on R and X, is about 0.05 %),
// plus the data file's rounding to 0.1 ohm and 0.1 degree. Relative to |Z|
// both make about 0.3 % on each of the real and imaginary parts at worst.

// The lin-KK test's number of elements grows until the share of negative
// resistances, mu = 1 - sum|R<0| / sum R>0, falls below this: the point at
// which further elements start fitting the noise (Schoenleber et al. 2014).
constexpr double KK_MU_LIMIT = 0.85;

// The lin-KK residuals' RMS. The worst ordinary noise gives about 0.3 %, and
// over 25 points the RMS scatters by a tenth of itself, so 0.5 % is beyond
// ordinary noise by far; a drift of a few per cent over the sweep, which
// makes the real and imaginary parts disagree, passes it. Three times that
// (1.5 %) is a spectrum nothing can be read from.
constexpr double KK_RMS_CHECK_PCT = 0.5;
constexpr double KK_RMS_REPEAT_PCT = 1.5;

// A single point far off the rest. The largest of 50 normal residuals stays
// below 4 times their spread in all but one sweep in ten thousand, so a point
// 6 times the RMS away is not noise; the floor keeps rounding alone (0.1 ohm
// on a few hundred ohm, some 0.03 %) from ever counting, and 1.5 % (five
// times the worst ordinary noise) is an outlier whatever the RMS.
constexpr double KK_MAX_RATIO = 6.0;
constexpr double KK_MAX_FLOOR_PCT = 0.4;
constexpr double KK_MAX_CHECK_PCT = 1.5;

// The fit's residual RMS over the points used: the Cole model with its
// delay follows an ordinary spectrum to the noise (0.3 % at worst), so
// beyond 1 % the model does not describe what was measured.
constexpr double FIT_RMS_CHECK_PCT = 1.0;

// Removals that cluster at the upper end: at least this many, all among the
// top third of the measured frequencies (on the log scale the tables use),
// where leads and stray capacitance show first.
constexpr int REMOVED_UPPER_MIN = 2;
constexpr double REMOVED_UPPER_SHARE = 1.0 / 3.0;

// The delay Td. Short leads and the analyzer's front end delay the signal by
// some 5-20 ns; 50 ns (18 degrees at 1 MHz) is more than any lead set in
// order gives, and a delay below -10 ns (a phase ahead of the body's) is not
// a delay at all but a fault of the leads the fit has taken for one.
constexpr double TD_CHECK_NS = 50.0;
constexpr double TD_NEGATIVE_NS = -10.0;

// Readings that drift while the sweep goes on leave lin-KK residuals that
// run together from one frequency to the next instead of scattering: their
// lag-1 correlation. Over ordinary sweeps of random bodies (every table, noise
// up to 0.3 % and 0.15 degrees) it stays at -0.4 to 0.15 in 99 of 100 and never
// reached 0.23 in 1600; a 2 % drift at 0.1 % noise gives 0.58 and more, a 3 %
// drift at 0.3 % noise 0.24-0.68 (median 0.43). The limit lies just beyond the
// ordinary sweeps' largest. It counts when the residuals stand above the data
// file's rounding (some 0.03 %), so that rounding alone never does.
constexpr double KK_CORR_LIMIT = 0.25;
constexpr double KK_SYSTEMATIC_MIN_PCT = 0.05;

// The upper end leaving the arc: above the characteristic frequency the
// Cole model with its delay misses the readings by more than their noise,
// as the lin-KK test over the whole spectrum measures it. A stray
// capacitance across the leads is itself a circuit element, so the lin-KK
// test follows it and its noise stays that of the readings while the fit's
// residuals at the upper end grow. With noise alone the ratio of the two
// RMS values is about 1, and over the dozen points above Fc of a 25-point
// sweep it scatters by a fifth, so beyond 1.8 it is not chance; it counts
// when the fit misses by more than the rounding's share.
constexpr double HF_RATIO = 1.8;
constexpr double HF_MIN_PCT = 0.1;
// The noise level never taken below this (the rounding of the data file).
constexpr double NOISE_FLOOR = 0.0003;
// The data file's rounding to 0.1 ohm and 0.1 degree as a standard deviation
// (a uniform error over 0.1): no reading is taken as surer than that.
constexpr double ROUNDING_SD = 0.1 / 3.4641016151377544;

// A capacitance across the leads, fitted beside the fit (quality_stray.cpp).
// It counts when it is there and matters. There: the root of its likelihood
// ratio against none is a standard normal deviate without a capacitance
// (ordinary sweeps of every table keep it below 2.6 in 99 of 100), and
// beyond 3.09 only one in a thousand of them would be taken for a stray.
// Matters: it moves Ricf by more than 1 % (either way: a fit it threw
// off the arc may have Ricf far too high), the least change the volumes
// are read to. When the fit removed most of the points above the
// characteristic frequency, what is left of the upper end cannot be read:
// REPEAT.
constexpr double STRAY_Z = 3.09;
constexpr double STRAY_RICF_PCT = 1.0;
constexpr double STRAY_REPEAT_SHARE = 0.5;
// Where a capacitance cannot be told from none, the ± of Recf and Ricf
// takes in what it would move them by (take_in_stray) once the readings
// lean towards one more than ordinary sweeps do: 19 in 20 of them (every
// table, random bodies, noise 0.05-0.3 %) keep the root below 1.29-1.38,
// the larger bound taken. With it a GOOD fit under 50 pF has its Ricf
// about one ± from the body's (median), and that of a sweep without a
// capacitance still matches its scatter; at zero, folding in every
// positive estimate, a low-noise sweep's ± of Ricf came out a third above
// its scatter.
constexpr double STRAY_SE_Z = 1.38;

// The fit's own status: "Questionable fit" is a CHECK, "COULD NOT OBTAIN A
// VALID FIT" a REPEAT.
constexpr int STATUS_CHECK = FIT_QUESTIONABLE;
constexpr int STATUS_REPEAT = FIT_INVALID;

// ---- The model in doubles ----------------------------------------------------
// Parameters: rinf, rp, alpha, tor, td.
constexpr int NPAR = FIT_PARAM_COUNT;

// The model without the delay, as a complex impedance (capacitive part
// negative), with the turn of alpha taken once for many frequencies.
std::complex<double> cole(const double* p, const COLE_TURN& t, double khz) {
    return cole_z_double(p[0], p[1], p[2], p[3], khz, t);
}

double char_freq(double alpha, double tor) { return cole_char_freq_double(alpha, tor); }

// The measured point as a complex impedance (capacitive part negative).
std::complex<double> measured(const QUALITY_POINT& p, double delay_us = 0) {
    double a = (p.deg - 0.36 * p.khz * delay_us) * DEG;
    return xmath::polar(p.z, -a);
}

std::string fmt(const char* f, double a) {
    char b[96];
    snprintf(b, sizeof b, f, a);
    return b;
}
std::string fmt2(const char* f, double a, double b) {
    char t[96];
    snprintf(t, sizeof t, f, a, b);
    return t;
}

// ---- Standard errors -----------------------------------------------------------
// The engine's estimate, as the data move it: the grid takes Rinf, Rp, alpha
// and tor by the weighted impedance and phase errors, and for each candidate
// the delay as the slope through the origin of its phase residuals against
// frequency at 150 kHz and above, unweighted (model2_grid.cpp). So Td is no
// fifth weighted parameter but a function of the other four and of the
// upper phases.
constexpr double TD_FROM_KHZ = 150.0;

struct SE_SETUP {
    std::vector<int> at;           // the points used, in order
    std::vector<double> wz, wp;    // their weights
    std::vector<double> slope;     // each one's share in the delay: f / (0.36 sum f^2) above 150 kHz, else 0
};

// The delay (microseconds) the engine reads off the model p at the points.
double engine_delay(const std::vector<QUALITY_POINT>& pts, const SE_SETUP& e, const double* p) {
    COLE_TURN turn = cole_turn_double(p[2]);
    double td = 0;
    for (size_t k = 0; k < e.at.size(); k++) {
        if (e.slope[k] == 0) continue;
        const QUALITY_POINT& pt = pts[size_t(e.at[k])];
        std::complex<double> z = cole(p, turn, pt.khz);
        td += e.slope[k] * (pt.deg - cole_delayed_phase_double(z, pt.khz, 0));
    }
    return td;
}

// The engine's weighted residuals at the used points for Rinf, Rp, alpha and
// tor, with the delay read as the engine reads it; the delay returned.
double residuals(const std::vector<QUALITY_POINT>& pts, const SE_SETUP& e, const double* p4, Eigen::VectorXd& r) {
    double p[NPAR] = {p4[0], p4[1], p4[2], p4[3], engine_delay(pts, e, p4)};
    COLE_TURN turn = cole_turn_double(p[2]);
    for (size_t k = 0; k < e.at.size(); k++) {
        const QUALITY_POINT& pt = pts[size_t(e.at[k])];
        std::complex<double> z = cole(p, turn, pt.khz);
        r[2 * int(k)] = e.wz[k] * (xmath::abs(z) - pt.z);
        r[2 * int(k) + 1] = e.wp[k] * (pt.deg - cole_delayed_phase_double(z, pt.khz, p[4]));
    }
    return p[4];
}

// The quantities reported, from the parameters: R0, Rinf, Recf, Ricf,
// alpha, Fc (kHz), Td (ns).
constexpr int NOUT = 7;
void derived(const double* p, double* q) {
    q[0] = p[0] + p[1];
    q[1] = p[0];
    q[2] = p[0] + p[1];
    q[3] = p[0] * (p[0] + p[1]) / p[1];
    q[4] = p[2];
    q[5] = char_freq(p[2], p[3]);
    q[6] = p[4] * 1000;
}

void standard_errors(const std::vector<QUALITY_POINT>& pts, const QUALITY_FIT& fit, QUALITY& q) {
    constexpr int NFIT = 4;  // the parameters the grid searches
    SE_SETUP e;
    double high = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        if (!pts[i].used) continue;
        e.at.push_back(int(i));
        float f = float(pts[i].khz), z = float(pts[i].z);
        e.wz.push_back(std::sqrt(double(imp_error_ratio(f, z, 1.0f))));
        e.wp.push_back(std::sqrt(double(phs_error_ratio(f, z, 1.0f))));
        if (pts[i].khz >= TD_FROM_KHZ) high += pts[i].khz * pts[i].khz;
    }
    for (int i : e.at) e.slope.push_back(pts[size_t(i)].khz >= TD_FROM_KHZ && high > 0 ? pts[size_t(i)].khz / (0.36 * high) : 0);
    int used = int(e.at.size()), m = 2 * used, n = m;  // residuals; readings (a magnitude and a phase each)
    if (used < 4 || m - NPAR < 3) {
        q.se_note = "no uncertainty: too few points";
        return;
    }
    double p0[NPAR] = {fit.rinf, fit.rp, fit.alpha, fit.tor, fit.td};
    for (double v : p0)
        if (!std::isfinite(v)) {
            q.se_note = "no uncertainty: no finite fit";
            return;
        }
    // Steps of each parameter's own scale.
    const double scale[NPAR] = {std::max(std::fabs(fit.rinf), 1.0), std::max(std::fabs(fit.rp), 1.0),
                                0.01, std::max(std::fabs(fit.tor), 1e-4), 1e-3};
    Eigen::VectorXd r0(m), rp(m), rm(m);
    residuals(pts, e, p0, r0);
    Eigen::MatrixXd J(m, NFIT);
    double dtd[NFIT];  // the delay's change with each parameter
    for (int j = 0; j < NFIT; j++) {
        double h = 1e-5 * scale[j];
        double a[NPAR], b[NPAR];
        std::copy(p0, p0 + NPAR, a);
        std::copy(p0, p0 + NPAR, b);
        a[j] += h;
        b[j] -= h;
        double td_a = residuals(pts, e, a, rp), td_b = residuals(pts, e, b, rm);
        J.col(j) = (rp - rm) / (2 * h);
        dtd[j] = (td_a - td_b) / (2 * h);
    }
    if (!J.allFinite() || !r0.allFinite()) {
        q.se_note = "no uncertainty: no finite fit";
        return;
    }
    // Columns to unit length so that the rank test sees the shape, not the
    // units.
    Eigen::VectorXd norm = J.colwise().norm();
    if ((norm.array() <= 0).any()) {
        q.se_note = "no uncertainty: singular fit";
        return;
    }
    Eigen::MatrixXd Js = J * norm.cwiseInverse().asDiagonal();
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(Js, Eigen::ComputeThinV);
    const Eigen::VectorXd& s = svd.singularValues();
    if (s(NFIT - 1) <= 1e-9 * s(0)) {
        q.se_note = "no uncertainty: singular fit";
        return;
    }
    if (!q.kk_done) {
        q.se_note = "no uncertainty: no noise level";
        return;
    }
    // The readings' noise: the fit's own residuals at the points it used (an
    // outlier it removed is no part of the scatter of those it kept, and
    // what the model does not follow counts as noise), never below the data
    // file's rounding to 0.1 ohm and 0.1 degree.
    double noise_mag = q.fit_noise_mag, noise_deg = q.fit_noise_deg;
    Eigen::VectorXd sy(n);
    for (int k = 0; k < used; k++) {
        const QUALITY_POINT& pt = pts[size_t(e.at[size_t(k)])];
        sy(2 * k) = std::max(noise_mag * pt.z, ROUNDING_SD);
        sy(2 * k + 1) = std::max(noise_deg, ROUNDING_SD);
    }
    // How the residuals move with the readings: M = dr/dy, the magnitude's
    // own and the phase's, which also moves the delay.
    auto M = [&](int i, int y) -> double {
        int ki = i / 2, ky = y / 2;
        if (i % 2 == 0) return y == i ? -e.wz[size_t(ki)] : 0.0;
        if (y % 2 == 0) return 0.0;
        double v = ki == ky ? 1.0 : 0.0;
        v -= 0.36 * pts[size_t(e.at[size_t(ki)])].khz * e.slope[size_t(ky)];
        return e.wp[size_t(ki)] * v;
    };
    // The estimate's linear response to the readings, written out as loops in
    // one order (Eigen sums its products over blocks sized by the
    // processor's caches): the four by the least squares, dp = -P M dy with
    // P = (J'J)^-1 J', and the delay by its slope and by their move.
    const Eigen::MatrixXd& V = svd.matrixV();
    Eigen::MatrixXd U(m, NFIT);  // thin U = Js V S^-1
    for (int i = 0; i < m; i++)
        for (int k = 0; k < NFIT; k++) {
            double sum = 0;
            for (int j = 0; j < NFIT; j++) sum += Js(i, j) * V(j, k);
            U(i, k) = sum / s(k);
        }
    Eigen::MatrixXd P(NFIT, m);  // N^-1 V S^-1 U'
    for (int a = 0; a < NFIT; a++)
        for (int i = 0; i < m; i++) {
            double sum = 0;
            for (int k = 0; k < NFIT; k++) sum += V(a, k) / s(k) * U(i, k);
            P(a, i) = sum / norm(a);
        }
    Eigen::MatrixXd L(NPAR, n);  // d(parameters) / d(readings), times each reading's noise
    for (int y = 0; y < n; y++) {
        double td = y % 2 ? e.slope[size_t(y / 2)] : 0.0;
        for (int a = 0; a < NFIT; a++) {
            double sum = 0;
            for (int i = 0; i < m; i++) {
                double mi = M(i, y);
                if (mi != 0) sum += P(a, i) * mi;
            }
            L(a, y) = -sum;
            td += dtd[a] * -sum;
        }
        L(NFIT, y) = td;
        for (int a = 0; a < NPAR; a++) L(a, y) *= sy(y);
    }
    Eigen::MatrixXd cov(NPAR, NPAR);
    for (int a = 0; a < NPAR; a++)
        for (int b = 0; b < NPAR; b++) {
            double sum = 0;
            for (int y = 0; y < n; y++) sum += L(a, y) * L(b, y);
            cov(a, b) = sum;
        }

    // The reported quantities' gradients, numerically.
    Eigen::MatrixXd G(NOUT, NPAR);
    for (int j = 0; j < NPAR; j++) {
        double h = 1e-6 * scale[j];
        double a[NPAR], b[NPAR], qa[NOUT], qb[NOUT];
        std::copy(p0, p0 + NPAR, a);
        std::copy(p0, p0 + NPAR, b);
        a[j] += h;
        b[j] -= h;
        derived(a, qa);
        derived(b, qb);
        for (int k = 0; k < NOUT; k++) G(k, j) = (qa[k] - qb[k]) / (2 * h);
    }
    Eigen::MatrixXd C(NOUT, NOUT);  // G cov G'
    for (int k = 0; k < NOUT; k++)
        for (int l = 0; l < NOUT; l++) {
            double sum = 0;
            for (int a = 0; a < NPAR; a++)
                for (int b = 0; b < NPAR; b++) sum += G(k, a) * cov(a, b) * G(l, b);
            C(k, l) = sum;
        }
    if (!C.allFinite() || (C.diagonal().array() < 0).any()) {
        q.se_note = "no uncertainty: no finite fit";
        return;
    }
    double* out[NOUT] = {&q.se_r0, &q.se_rinf, &q.se_recf, &q.se_ricf, &q.se_alpha, &q.se_fc_khz, &q.se_td_ns};
    for (int k = 0; k < NOUT; k++) *out[k] = std::sqrt(C(k, k));
    double d[NOUT];
    derived(p0, d);
    q.recf = d[2];
    q.ricf = d[3];
    q.cov_recf_recf = C(2, 2);
    q.cov_recf_ricf = C(2, 3);
    q.cov_ricf_ricf = C(3, 3);
    for (int i = 0; i < NPAR; i++)
        for (int j = 0; j < NPAR; j++) q.cov_par[i][j] = cov(i, j);
    q.se_ok = true;
}

// ---- The fit's residuals and the artefact signs ------------------------------------
void fit_residuals(const std::vector<QUALITY_POINT>& pts, const QUALITY_FIT& fit, QUALITY& q) {
    double p[NPAR] = {fit.rinf, fit.rp, fit.alpha, fit.tor, fit.td};
    double sum = 0;
    int used = 0;
    q.fit_re.assign(pts.size(), 0);
    q.fit_im.assign(pts.size(), 0);
    COLE_TURN turn = cole_turn_double(p[2]);
    for (size_t i = 0; i < pts.size(); i++) {
        if (!pts[i].used) q.removed_khz.push_back(pts[i].khz);
        std::complex<double> z = cole(p, turn, pts[i].khz);
        // The model as measured: the delay turns it further.
        z *= xmath::polar(1.0, -0.36 * pts[i].khz * fit.td * DEG);
        std::complex<double> d = (measured(pts[i]) - z) / pts[i].z;
        // A zero reading, or a fit with no finite values, has no residual.
        if (!std::isfinite(d.real()) || !std::isfinite(d.imag())) continue;
        q.fit_re[i] = d.real();
        q.fit_im[i] = d.imag();
        if (pts[i].used) {
            sum += std::norm(d);
            used++;
        }
    }
    q.fit_rms_pct = used ? 100 * std::sqrt(sum / (2.0 * used)) : 0;
    // The same turned onto each point's direction: the magnitude's noise and
    // the phase's, the five parameters taking half of their degrees of
    // freedom from each.
    double along = 0, across = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        if (!pts[i].used) continue;
        std::complex<double> d = std::complex<double>(q.fit_re[i], q.fit_im[i]) * xmath::polar(1.0, pts[i].deg * DEG);
        along += d.real() * d.real();
        across += d.imag() * d.imag();
    }
    double left = used - NPAR / 2.0;
    q.fit_noise_mag = left > 1 ? std::sqrt(along / left) : 0;
    q.fit_noise_deg = left > 1 ? std::sqrt(across / left) / DEG : 0;
    q.td_ns = fit.td * 1000;

    // Removals at the upper end: every removed frequency in the top third
    // of the measured range on the log scale.
    double lo = 1e30, hi = 0;
    for (const QUALITY_POINT& pt : pts) {
        lo = std::min(lo, pt.khz);
        hi = std::max(hi, pt.khz);
    }
    if (int(q.removed_khz.size()) >= REMOVED_UPPER_MIN && lo > 0 && hi > lo) {
        double edge = xmath::exp(xmath::log(hi) - REMOVED_UPPER_SHARE * xmath::log(hi / lo));
        q.removed_upper = std::all_of(q.removed_khz.begin(), q.removed_khz.end(),
                                      [&](double f) { return f >= edge; });
    }

    // Above the characteristic frequency: the fit's residuals against the
    // lin-KK test's at the same points.
    double fc = char_freq(fit.alpha, fit.tor);
    double fs = 0;
    int hi_points = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        // Only what the fit kept: a point it removed is told by its own
        // reason (an outlier, the removals at the upper end).
        if (!(pts[i].khz > fc) || !pts[i].used) continue;
        hi_points++;
        fs += q.fit_re[i] * q.fit_re[i] + q.fit_im[i] * q.fit_im[i];
    }
    if (hi_points < 3 || !q.kk_done) return;
    double noise = std::sqrt((q.noise_mag * q.noise_mag + q.noise_deg * DEG * q.noise_deg * DEG) / 2);
    q.hf_rms_pct = 100 * std::sqrt(fs / (2.0 * hi_points));
    q.hf_ratio = q.hf_rms_pct / 100 / std::max(noise, NOISE_FLOOR);
    q.hf_artefact = q.hf_ratio > HF_RATIO && q.hf_rms_pct > HF_MIN_PCT;
    q.hf_from_khz = fc;
}

// What the readings cannot tell apart: a small capacitance across the leads
// and a longer delay follow them alike, so the fit without one and the fit
// with one both stay at the noise while their Recf and Ricf differ by
// several times the readings' own scatter (a 50 pF stray on a sweep to
// 500 kHz often stays below STRAY_Z, yet leaves Ricf 2-4 % low). Where the
// readings lean towards a capacitance, the ± of Recf and Ricf takes in that
// difference, added to their covariance along its own direction.
void take_in_stray(QUALITY& q) {
    if (!q.se_ok || !q.stray_done || !(q.stray_z > STRAY_SE_Z)) return;
    double de = q.recf_no_stray - q.recf, di = q.ricf_no_stray - q.ricf;
    q.cov_recf_recf += de * de;
    q.cov_recf_ricf += de * di;
    q.cov_ricf_ricf += di * di;
    q.se_recf = std::sqrt(q.cov_recf_recf);
    q.se_r0 = q.se_recf;
    q.se_ricf = std::sqrt(q.cov_ricf_ricf);
}

// Whether the stray capacitance counts, and whether the fit removed most of
// the points above the characteristic frequency.
void stray_judge(const std::vector<QUALITY_POINT>& pts, const QUALITY_FIT& fit, QUALITY& q) {
    q.stray = q.stray_done && q.stray_z > STRAY_Z && std::fabs(q.stray_ricf_pct) > STRAY_RICF_PCT;
    double fc = cole_char_freq_double(fit.alpha, fit.tor);
    int above = 0, removed = 0;
    for (const QUALITY_POINT& p : pts)
        if (p.khz > fc) above++, removed += !p.used;
    q.stray_upper_removed = q.stray && above > 0 && removed > STRAY_REPEAT_SHARE * above;
}

void judge(const QUALITY_FIT& fit, QUALITY& q) {
    struct REASON {
        int level;
        std::string text;
    };
    std::vector<REASON> r;
    auto give = [&](int id, bool worse, std::string text) {
        const QUALITY_REASON& x = QUALITY_REASONS[id];
        r.push_back({worse ? x.worse : x.level, std::move(text)});
    };
    auto text = [](int id) { return QUALITY_REASONS[id].format; };
    if (fit.status >= STATUS_REPEAT) give(REASON_NO_FIT, false, text(REASON_NO_FIT));
    else if (fit.status >= STATUS_CHECK) give(REASON_QUESTIONABLE, false, text(REASON_QUESTIONABLE));
    if (!q.no_reading_khz.empty()) {
        bool known = q.no_reading_khz[0] > 0;
        std::string t = known ? fmt(text(REASON_NO_READING), q.no_reading_khz[0]) : text(REASON_NO_FREQUENCY);
        if (q.no_reading_khz.size() > 1)
            t += " and " + fmt(text(REASON_MORE_READINGS), double(q.no_reading_khz.size() - 1));
        give(known ? REASON_NO_READING : REASON_NO_FREQUENCY, false, t);
    }
    if (!q.kk_done) {
        give(REASON_TOO_FEW_POINTS, false, text(REASON_TOO_FEW_POINTS));
    } else {
        if (q.kk_outlier) give(REASON_OUTLIER, false, fmt2(text(REASON_OUTLIER), q.kk_max_khz, q.kk_outlier_pct));
        // Before the lin-KK test's own signs: a capacitance across the leads,
        // its time constant beyond the measured range, leaves residuals that
        // run together too.
        if (q.stray) {
            // A fit the capacitance has thrown off the arc altogether may have
            // its Ricf far above the body's instead.
            char ricf[40], t[120];
            if (std::fabs(q.stray_ricf_pct) > 99.9) snprintf(ricf, sizeof ricf, "%s", text(REASON_RICF_UNUSABLE));
            else snprintf(ricf, sizeof ricf, text(q.stray_ricf_pct > 0 ? REASON_RICF_LOW : REASON_RICF_HIGH),
                          std::fabs(q.stray_ricf_pct));
            snprintf(t, sizeof t, text(REASON_STRAY), q.stray_pf, ricf);
            give(REASON_STRAY, q.stray_upper_removed, t);
        }
        if (q.kk_rest_pct > KK_RMS_CHECK_PCT)
            give(REASON_INCONSISTENT, q.kk_rest_pct > KK_RMS_REPEAT_PCT, fmt(text(REASON_INCONSISTENT), q.kk_rest_pct));
        else if (q.kk_drift)
            give(REASON_DRIFT, false, fmt(text(REASON_DRIFT), q.kk_rest_pct));
    }
    if (q.fit_rms_pct > FIT_RMS_CHECK_PCT) give(REASON_FIT_RESIDUAL, false, fmt(text(REASON_FIT_RESIDUAL), q.fit_rms_pct));
    if (q.hf_artefact) give(REASON_UPPER_END, false, fmt2(text(REASON_UPPER_END), q.hf_from_khz, q.hf_ratio));
    if (q.removed_upper)
        give(REASON_REMOVED_UPPER, false, fmt(text(REASON_REMOVED_UPPER), double(q.removed_khz.size())));
    if (q.td_ns > TD_CHECK_NS) give(REASON_LONG_DELAY, false, fmt(text(REASON_LONG_DELAY), q.td_ns));
    // A negative delay only where Td is below the limit beyond its own
    // uncertainty: -10.5 +- 0.6 ns may be -10 ns.
    else if (q.td_ns < TD_NEGATIVE_NS - (q.se_ok ? 2 * q.se_td_ns : 0))
        give(REASON_NEGATIVE_DELAY, false, fmt(text(REASON_NEGATIVE_DELAY), q.td_ns));
    std::stable_sort(r.begin(), r.end(), [](const REASON& a, const REASON& b) { return a.level > b.level; });
    q.verdict = QUALITY_GOOD;
    for (const REASON& x : r) {
        q.verdict = std::max(q.verdict, x.level);
        q.reasons.push_back(x.text);
    }
}

}  // namespace

const char* quality_text(int verdict) {
    switch (verdict) {
    case QUALITY_GOOD: return "GOOD";
    case QUALITY_CHECK: return "CHECK";
    case QUALITY_REPEAT: return "REPEAT";
    }
    return "";
}

const char* quality_advice(int verdict) {
    switch (verdict) {
    case QUALITY_CHECK: return "check the electrodes and leads; measure again if you can";
    case QUALITY_REPEAT: return "measure again";
    }
    return "";
}

int quality_from_text(const char* text) {
    for (int v = QUALITY_GOOD; v <= QUALITY_REPEAT; v++)
        if (!strcasecmp(text, quality_text(v))) return v;
    return -1;
}

namespace {

// The leverages of the lin-KK fit's rows turned onto each point's direction
// (along: the magnitude's, across: the phase's) and as they stand (the real
// and the imaginary part, with the one between them): a' (A'A)^-1 b for
// each row a and b = a, through a Cholesky factor of A'A with the columns scaled to
// unit length, written as loops in one order. false where A'A is not
// positive definite to the double's precision.
bool leverages(const Eigen::MatrixXd& A, const std::vector<QUALITY_POINT>& pts, std::vector<double>& along,
               std::vector<double>& across, std::vector<double>& re, std::vector<double>& im,
               std::vector<double>& re_im) {
    int n = int(pts.size()), k = int(A.cols());
    std::vector<double> scale(static_cast<size_t>(k));
    for (int c = 0; c < k; c++) {
        double sum = 0;
        for (int r = 0; r < 2 * n; r++) sum += A(r, c) * A(r, c);
        if (!(sum > 0)) return false;
        scale[size_t(c)] = 1 / std::sqrt(sum);
    }
    std::vector<double> L(static_cast<size_t>(k * k), 0.0);
    for (int a = 0; a < k; a++)
        for (int b = 0; b <= a; b++) {
            double g = 0;
            for (int r = 0; r < 2 * n; r++) g += A(r, a) * A(r, b);
            g *= scale[size_t(a)] * scale[size_t(b)];
            for (int c = 0; c < b; c++) g -= L[size_t(a * k + c)] * L[size_t(b * k + c)];
            if (a == b) {
                if (!(g > 1e-13)) return false;
                L[size_t(a * k + a)] = std::sqrt(g);
            } else {
                L[size_t(a * k + b)] = g / L[size_t(b * k + b)];
            }
        }
    along.assign(size_t(n), 0);
    across.assign(size_t(n), 0);
    re.assign(size_t(n), 0);
    im.assign(size_t(n), 0);
    re_im.assign(size_t(n), 0);
    std::vector<double> w_re(static_cast<size_t>(k));
    std::vector<double> row(static_cast<size_t>(k)), w(static_cast<size_t>(k));
    for (int i = 0; i < n; i++) {
        double c = xmath::cos(pts[size_t(i)].deg * DEG), s = xmath::sin(pts[size_t(i)].deg * DEG);
        std::vector<double>* out[4] = {&along, &across, &re, &im};
        for (int turn = 0; turn < 4; turn++) {
            for (int j = 0; j < k; j++) {
                double x = A(i, j), y = A(n + i, j);
                double v = turn == 0 ? x * c - y * s : turn == 1 ? x * s + y * c : turn == 2 ? x : y;
                row[size_t(j)] = v * scale[size_t(j)];
            }
            double h = 0;
            for (int a = 0; a < k; a++) {
                double v = row[size_t(a)];
                for (int b = 0; b < a; b++) v -= L[size_t(a * k + b)] * w[size_t(b)];
                w[size_t(a)] = v / L[size_t(a * k + a)];
                h += w[size_t(a)] * w[size_t(a)];
            }
            (*out[turn])[size_t(i)] = h;
            if (turn == 2) w_re = w;
            if (turn == 3)
                for (int a = 0; a < k; a++) re_im[size_t(i)] += w_re[size_t(a)] * w[size_t(a)];
        }
    }
    return true;
}

}  // namespace

void lin_kk_test(const std::vector<QUALITY_POINT>& pts, QUALITY& q) {
    int n = int(pts.size());
    q.kk_done = false;
    q.kk_re.assign(pts.size(), 0);
    q.kk_im.assign(pts.size(), 0);
    double wmin = 1e300, wmax = 0;
    for (const QUALITY_POINT& p : pts) {
        if (!(p.khz > 0) || !(p.z > 0) || !std::isfinite(p.deg)) return;
        wmin = std::min(wmin, 2 * PI * p.khz * 1e3);
        wmax = std::max(wmax, 2 * PI * p.khz * 1e3);
    }
    // At least a few points over a range of frequencies.
    if (n < 5 || !(wmax > wmin)) return;
    Eigen::VectorXd b(2 * n);
    for (int i = 0; i < n; i++) {
        std::complex<double> z = measured(pts[i]);
        b(i) = z.real() / pts[i].z;
        b(n + i) = z.imag() / pts[i].z;
    }
    double tmin = 1 / wmax, tmax = 1 / wmin;
    Eigen::VectorXd best;
    Eigen::MatrixXd bestA;
    // Unknowns: a series resistance, a series inductance (either sign: it
    // takes the first order of the leads' delay) and M RC elements.
    // The count starts at one element per five points (some two a decade over
    // the analyzer's tables): with fewer, a sharp arc (alpha above 0.8) is
    // followed only with elements of both signs, so mu falls below its limit
    // while the residuals are still the arc's, not the noise's, and ordinary
    // sweeps of such bodies were taken for inconsistent ones.
    int most = std::max(1, n - 2);
    for (int M = std::max(1, std::min(most, n / 5)); M <= most; M++) {
        std::vector<double> tau(static_cast<size_t>(M));  // the elements' time constants
        for (int k = 0; k < M; k++)
            tau[size_t(k)] = M == 1 ? std::sqrt(tmin * tmax) : tmin * xmath::pow(tmax / tmin, double(k) / double(M - 1));
        Eigen::MatrixXd A(2 * n, M + 2);
        for (int i = 0; i < n; i++) {
            double w = 2 * PI * pts[i].khz * 1e3, s = 1 / pts[i].z;
            A(i, 0) = s;
            A(n + i, 0) = 0;
            A(i, 1) = 0;
            A(n + i, 1) = w / wmax * s;
            for (int k = 0; k < M; k++) {
                double wt = w * tau[size_t(k)], d = 1 + wt * wt;
                A(i, k + 2) = s / d;
                A(n + i, k + 2) = -s * wt / d;
            }
        }
        Eigen::VectorXd x = A.colPivHouseholderQr().solve(b);
        double pos = 0, neg = 0;
        for (int k = 0; k < M; k++) (x(k + 2) >= 0 ? pos : neg) += std::fabs(x(k + 2));
        double mu = pos > 0 ? 1 - neg / pos : 0;
        best = x;
        bestA = A;
        q.kk_elements = M;
        q.kk_mu = mu;
        if (mu < KK_MU_LIMIT) break;
    }
    Eigen::VectorXd res = b - bestA * best;
    if (!res.allFinite()) return;
    // The leverages of the rows: a point where the elements bend freely (the
    // ends of the range above all) pulls the fit onto itself and leaves its
    // fault in its neighbours' residuals. The worst point is the one whose
    // leaving out lowers the others' residuals most (exactly, through the
    // leverages, without fitting again), so an outlier is named at its own
    // frequency wherever it lies.
    std::vector<double> h_along, h_across, h_re, h_im, h_ri;
    bool split = leverages(bestA, pts, h_along, h_across, h_re, h_im, h_ri);
    double sum = 0, far = -1;
    int worst = 0;
    q.kk_max_pct = 0;
    for (int i = 0; i < n; i++) {
        q.kk_re[i] = res(i);
        q.kk_im[i] = res(n + i);
        sum += res(i) * res(i) + res(n + i) * res(n + i);
        double m = 100 * std::max(std::fabs(res(i)), std::fabs(res(n + i)));
        q.kk_max_pct = std::max(q.kk_max_pct, m);
        // How much the residuals' sum of squares drops when the point is left
        // out: e' (I - H_ii)^-1 e over its two rows.
        double d = m;
        if (split) {
            double a = 1 - h_re[size_t(i)], c = 1 - h_im[size_t(i)], b = -h_ri[size_t(i)], det = a * c - b * b;
            double x = res(i), y = res(n + i);
            d = det > 1e-9 ? (c * x * x - 2 * b * x * y + a * y * y) / det : 1e300;
            d = 100 * std::sqrt(d);
        }
        if (d > far) {
            far = d;
            q.kk_outlier_pct = d;
            q.kk_max_khz = pts[i].khz;
            worst = i;
        }
    }
    q.kk_rms_pct = 100 * std::sqrt(sum / (2.0 * n));
    // The worst point against the others: an outlier is judged, and the
    // rest's scatter measured, without it.
    double rest = sum - res(worst) * res(worst) - res(n + worst) * res(n + worst);
    double rest_pct = 100 * std::sqrt(rest / (2.0 * (n - 1)));
    q.kk_outlier = q.kk_max_pct > KK_MAX_CHECK_PCT ||
                   (q.kk_max_pct > KK_MAX_FLOOR_PCT && q.kk_max_pct > KK_MAX_RATIO * rest_pct);
    int skip = q.kk_outlier ? worst : -1;
    q.kk_rest_pct = q.kk_outlier ? rest_pct : q.kk_rms_pct;
    // Residuals that run together along the frequencies (the points in
    // order of frequency, as the sweeps measure them).
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return pts[x].khz < pts[y].khz; });
    double c = 0, cs = 0;
    for (int k = 0; k + 1 < n; k++) {
        int i = order[size_t(k)], j = order[size_t(k + 1)];
        if (i == skip || j == skip) continue;
        c += res(i) * res(j) + res(n + i) * res(n + j);
    }
    for (int i = 0; i < n; i++)
        if (i != skip) cs += res(i) * res(i) + res(n + i) * res(n + i);
    q.kk_corr = cs > 0 ? c / cs : 0;
    q.kk_drift = q.kk_corr > KK_CORR_LIMIT && q.kk_rest_pct > KK_SYSTEMATIC_MIN_PCT;
    // The residuals turned onto each point's own direction: along it the
    // magnitude's error, across it the phase's (radians). The elements took
    // M + 2 of the 2n degrees of freedom, each direction its own share: the
    // leverages of the rows turned the same way (they follow the magnitude
    // more than the phase, so an even split made the magnitude's noise a
    // tenth too small).
    double along = 0, across = 0, left_along = 0, left_across = 0;
    for (int i = 0; i < n; i++) {
        if (i == skip) continue;
        std::complex<double> d = std::complex<double>(res(i), res(n + i)) * xmath::polar(1.0, pts[i].deg * DEG);
        along += d.real() * d.real();
        across += d.imag() * d.imag();
        left_along += split ? 1 - h_along[size_t(i)] : 1 - double(q.kk_elements + 2) / (2.0 * n);
        left_across += split ? 1 - h_across[size_t(i)] : 1 - double(q.kk_elements + 2) / (2.0 * n);
    }
    if (left_along < 1 || left_across < 1) return;
    q.noise_mag = std::sqrt(along / left_along);
    q.noise_deg = std::sqrt(across / left_across) / DEG;
    q.kk_done = true;
}

namespace {

// The noise of the points the fit kept: the lin-KK test again without those
// it removed; where that cannot be made, the whole spectrum's.
void used_noise(const std::vector<QUALITY_POINT>& points, QUALITY& q) {
    std::vector<QUALITY_POINT> kept;
    for (const QUALITY_POINT& p : points)
        if (p.used) kept.push_back(p);
    QUALITY k;
    if (kept.size() < points.size()) lin_kk_test(kept, k);
    q.used_noise_mag = k.kk_done ? k.noise_mag : q.noise_mag;
    q.used_noise_deg = k.kk_done ? k.noise_deg : q.noise_deg;
}

// A point with a reading: a positive, finite magnitude and a finite phase.
bool readable(const QUALITY_POINT& p) { return p.z > 0 && std::isfinite(p.z) && std::isfinite(p.deg) && p.khz > 0; }

// The lin-KK test of the points with a reading, its per-point figures put
// back in the places of all of them (zero at a point without one).
void lin_kk_readable(const std::vector<QUALITY_POINT>& points, QUALITY& q) {
    std::vector<QUALITY_POINT> kept;
    std::vector<size_t> at;
    for (size_t i = 0; i < points.size(); i++)
        if (readable(points[i])) kept.push_back(points[i]), at.push_back(i);
    lin_kk_test(kept, q);
    std::vector<double> re(points.size(), 0.0), im(points.size(), 0.0);
    for (size_t k = 0; k < at.size() && k < q.kk_re.size(); k++) re[at[k]] = q.kk_re[k], im[at[k]] = q.kk_im[k];
    q.kk_re = re;
    q.kk_im = im;
}

}  // namespace

QUALITY assess_quality(const std::vector<QUALITY_POINT>& given, const QUALITY_FIT& fit) {
    QUALITY q;
    // A zero or missing reading is named and left out of the judgement of
    // the rest (the fit may have used it: it then counts as one it removed).
    std::vector<QUALITY_POINT> points = given;
    for (QUALITY_POINT& p : points)
        if (!readable(p)) {
            q.no_reading_khz.push_back(p.khz);
            p.used = false;
        }
    lin_kk_readable(points, q);
    std::vector<QUALITY_POINT> read;
    for (const QUALITY_POINT& p : points)
        if (readable(p)) read.push_back(p);
    used_noise(read, q);
    fit_residuals(points, fit, q);
    standard_errors(points, fit, q);
    stray_estimate(points, fit, q);
    take_in_stray(q);
    stray_judge(points, fit, q);
    judge(fit, q);
    return q;
}

QUALITY assess_fit(const FIT_RESULT& f) {
    std::vector<QUALITY_POINT> pts;
    for (int i = 0; i < f.points; i++) {
        const FIT_POINT& p = f.point[i];
        pts.push_back({double(p.freq), double(p.impedance), double(p.phase), p.in_use != 0});
    }
    QUALITY_FIT fit{double(f.rinf), double(f.rp), double(f.alpha), double(f.tor), double(f.td), f.status};
    return assess_quality(pts, fit);
}

bool propagate_se(const QUALITY& q, int n, bool (*predict)(double, double, double*, void*), void* ctx,
                  double* se) {
    if (!q.se_ok || n <= 0) return false;
    std::vector<double> a(n), b(n), c(n), d(n);
    double he = 1e-4 * std::max(q.recf, 1.0), hi = 1e-4 * std::max(q.ricf, 1.0);
    if (!predict(q.recf + he, q.ricf, a.data(), ctx) || !predict(q.recf - he, q.ricf, b.data(), ctx) ||
        !predict(q.recf, q.ricf + hi, c.data(), ctx) || !predict(q.recf, q.ricf - hi, d.data(), ctx))
        return false;
    for (int k = 0; k < n; k++) {
        double ge = (a[k] - b[k]) / (2 * he), gi = (c[k] - d[k]) / (2 * hi);
        double v = ge * ge * q.cov_recf_recf + 2 * ge * gi * q.cov_recf_ricf + gi * gi * q.cov_ricf_ricf;
        if (!std::isfinite(v)) return false;
        se[k] = std::sqrt(std::max(v, 0.0));
    }
    return true;
}

std::string quality_reasons(const QUALITY& q, size_t width) {
    std::string s = q.reasons.empty() ? "" : q.reasons[0];
    if (q.reasons.size() > 1 && s.size() + 2 + q.reasons[1].size() <= width) s += "; " + q.reasons[1];
    if (s.size() > width) s.resize(width);
    return s;
}

std::string quality_line(const QUALITY& q, int width) {
    std::string s = quality_text(q.verdict);
    if (!q.reasons.empty()) s += ": " + q.reasons[0];
    if (int(s.size()) > width) s.resize(size_t(std::max(width, 0)));
    return s;
}
