// The capacitance across the leads, estimated beside the fit: the Cole
// model with its delay and a capacitance in parallel with the body, fitted
// to the points the fit used by weighted least squares (Levenberg-Marquardt
// from the engine's fit, the capacitance starting at zero), each reading
// weighted by the noise the lin-KK test measured. The engine's fit stays as
// it is; what the capacitance does to Recf and Ricf is the difference
// between the two.
#include "imputil/model/quality.h"
#include "platform/xmath.h"
#include "imputil/model/model2_cole.h"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <complex>

namespace {

constexpr double PI = 3.14159265358979323846;
// The data file's rounding to 0.1 ohm and 0.1 degree, as a standard
// deviation (a uniform error over 0.1): the noise is never taken below it.
constexpr double ROUNDING_SD = 0.1 / 3.4641016151377544;

// The delay of the leads and the analyzer's front end: the stray fit keeps
// it within what leads in order give, so that a capacitance is not taken
// for a delay (it shows as one of about 0.35 ns per pF).
constexpr double TD_LOW_US = -0.010, TD_HIGH_US = 0.020;
// Below this the standard error is taken from the cost at this distance
// from the estimate rather than at zero.
constexpr double SE_STEP_PF = 10.0;

// Parameters: rinf, rp, alpha, tor, td (microseconds), the capacitance (pF).
constexpr int NPAR = 6;

// What one evaluation of the model leaves at each used point, so that a
// step of one parameter redoes only what that parameter moves: c =
// (f tor)^alpha stays for a step of Rinf, Rp, Td or the capacitance, the
// body's impedance for Td or the capacitance, the reading's magnitude and
// angle for Td. What is redone is done by the same operations in the same
// order, so every residual has the same bits as evaluated whole.
struct STRAY_EVAL {
    COLE_TURN turn{};
    std::vector<double> c, mag, angle;
    std::vector<std::complex<double>> body;
};

// How much of a kept evaluation a step leaves as it was.
enum { KEEP_NOTHING, KEEP_POWER, KEEP_BODY, KEEP_READING };

// The residuals in units of each reading's noise: the magnitude's relative
// error and the phase's. The reading the model gives is the body in parallel
// with the capacitance, then the leads' delay. `base` is an evaluation at
// parameters that differ from p only where `keep` allows; `out`, where
// given, keeps this one.
bool stray_residuals(const std::vector<QUALITY_POINT>& pts, const std::vector<double>& sm,
                     const std::vector<double>& sp, const double* p, Eigen::VectorXd& r,
                     const STRAY_EVAL* base = nullptr, int keep = KEEP_NOTHING, STRAY_EVAL* out = nullptr) {
    if (!base) keep = KEEP_NOTHING;
    COLE_TURN turn = keep ? base->turn : cole_turn_double(p[2]);  // once for all points
    if (out) {
        size_t n = size_t(r.size() / 2);
        out->turn = turn;
        out->c.resize(n), out->mag.resize(n), out->angle.resize(n), out->body.resize(n);
    }
    int k = 0;
    for (size_t i = 0; i < pts.size(); i++) {
        if (!pts[i].used) continue;
        size_t u = size_t(k / 2);
        double c = 0, mag, angle;
        std::complex<double> z;
        if (keep >= KEEP_READING) {
            mag = base->mag[u];
            angle = base->angle[u];
        } else {
            if (keep >= KEEP_BODY) {
                z = base->body[u];
            } else {
                c = keep >= KEEP_POWER ? base->c[u] : cole_power_double(p[2], p[3], pts[i].khz);
                z = cole_z_double_power(p[0], p[1], p[3], pts[i].khz, c, turn);
            }
            if (out) out->c[u] = keep >= KEEP_BODY ? base->c[u] : c, out->body[u] = z;
            std::complex<double> jwc(0, 2 * PI * pts[i].khz * 1e3 * p[5] * 1e-12);
            z = z / (1.0 + jwc * z);
            mag = xmath::abs(z);
            angle = cole_angle_double(z);
        }
        if (out) out->mag[u] = mag, out->angle[u] = angle;
        double deg = cole_delayed_phase_at(angle, pts[i].khz, p[4]);
        r[k++] = (mag - pts[i].z) / pts[i].z / sm[i];
        r[k++] = (deg - pts[i].deg) / sp[i];
    }
    return r.allFinite();
}

// The Jacobian at p by central differences, from the evaluation `at` p.
void jacobian(const std::vector<QUALITY_POINT>& pts, const std::vector<double>& sm, const std::vector<double>& sp,
              const double* p, const STRAY_EVAL& at, Eigen::MatrixXd& J) {
    Eigen::VectorXd a(J.rows()), b(J.rows());
    const double scale[NPAR] = {std::max(std::fabs(p[0]), 1.0), std::max(std::fabs(p[1]), 1.0), 0.01,
                                std::max(std::fabs(p[3]), 1e-4), 1e-3, 1.0};
    // What a step of each parameter leaves of the evaluation at p.
    const int keep[NPAR] = {KEEP_POWER, KEEP_POWER, KEEP_NOTHING, KEEP_NOTHING, KEEP_READING, KEEP_BODY};
    for (int j = 0; j < NPAR; j++) {
        double h = 1e-5 * scale[j], x[NPAR], y[NPAR];
        std::copy(p, p + NPAR, x);
        std::copy(p, p + NPAR, y);
        x[j] += h;
        y[j] -= h;
        stray_residuals(pts, sm, sp, x, a, &at, keep[j]);
        stray_residuals(pts, sm, sp, y, b, &at, keep[j]);
        J.col(j) = (a - b) / (2 * h);
    }
}

// Recf and Ricf of the body (the parameters without the capacitance).
void body_of(const double* p, double* recf, double* ricf) {
    *recf = p[0] + p[1];
    *ricf = p[0] * (p[0] + p[1]) / p[1];
}

// Levenberg-Marquardt from p; the cost (the sum of the squared residuals)
// it reaches, or -1 where the model cannot be evaluated.
double least_squares(const std::vector<QUALITY_POINT>& pts, const std::vector<double>& sm,
                     const std::vector<double>& sp, int m, double* p, bool fixed_c) {
    Eigen::VectorXd r(m), rt(m);
    Eigen::MatrixXd J(m, NPAR);
    STRAY_EVAL at, tried;  // the evaluations at p and at the step tried
    if (!stray_residuals(pts, sm, sp, p, r, nullptr, KEEP_NOTHING, &at)) return -1;
    double cost = r.squaredNorm(), lambda = 1e-3;
    for (int it = 0; it < 200; it++) {
        jacobian(pts, sm, sp, p, at, J);
        // The capacitance's column too: where it cannot be evaluated neither
        // can the fit with one.
        if (!J.allFinite()) return -1;
        if (fixed_c) J.col(NPAR - 1).setZero();
        // J'J and J'r as loops of one order: Eigen sums its products in
        // blocks sized by the processor's caches.
        Eigen::MatrixXd A(NPAR, NPAR);
        Eigen::VectorXd g(NPAR);
        for (int a = 0; a < NPAR; a++) {
            for (int b = 0; b < NPAR; b++) {
                double sum = 0;
                for (int i = 0; i < m; i++) sum += J(i, a) * J(i, b);
                A(a, b) = sum;
            }
            double sum = 0;
            for (int i = 0; i < m; i++) sum += J(i, a) * r(i);
            g(a) = sum;
        }
        bool better = false;
        double drop = 0;
        for (int tries = 0; tries < 30 && !better; tries++) {
            Eigen::MatrixXd B = A;
            for (int j = 0; j < NPAR; j++) B(j, j) += lambda * std::max(A(j, j), 1e-30);
            if (fixed_c) B(NPAR - 1, NPAR - 1) = 1;
            Eigen::VectorXd d = B.ldlt().solve(-g);
            double t[NPAR];
            for (int j = 0; j < NPAR; j++) t[j] = p[j] + d(j);
            t[4] = std::clamp(t[4], TD_LOW_US, TD_HIGH_US);
            // The body stays a body: positive resistances, alpha in (0, 1].
            if (t[0] > 0 && t[1] > 0 && t[2] > 0 && t[2] <= 1 && t[3] > 0 && stray_residuals(pts, sm, sp, t, rt, nullptr, KEEP_NOTHING, &tried) &&
                rt.squaredNorm() < cost) {
                drop = cost - rt.squaredNorm();
                std::copy(t, t + NPAR, p);
                std::swap(at, tried);
                r = rt;
                cost = rt.squaredNorm();
                lambda = std::max(lambda / 10, 1e-12);
                better = true;
            } else {
                lambda *= 10;
            }
        }
        if (!better || drop < 1e-12 * std::max(cost, 1.0)) break;
    }
    return cost;
}

}  // namespace

void stray_estimate(const std::vector<QUALITY_POINT>& pts, const QUALITY_FIT& fit, QUALITY& q) {
    q.stray_done = false;
    int used = 0;
    for (const QUALITY_POINT& p : pts) used += p.used;
    int m = 2 * used;
    if (!q.kk_done || m - NPAR < 4 || !(fit.rp > 0) || !(fit.rinf > 0)) return;
    std::vector<double> sm(pts.size()), sp(pts.size());
    for (size_t i = 0; i < pts.size(); i++) {
        if (!pts[i].used) continue;
        if (!(pts[i].z > 0)) return;
        sm[i] = std::max(q.used_noise_mag, ROUNDING_SD / pts[i].z);
        sp[i] = std::max(q.used_noise_deg, ROUNDING_SD);
    }
    // The fit without a capacitance and with one, both by the same
    // weights and delay bound: the drop of the cost from one to the other
    // is the likelihood ratio of the capacitance, whose root is a standard
    // normal deviate where there is none.
    double p[NPAR] = {fit.rinf, fit.rp, fit.alpha, fit.tor, std::clamp(fit.td, TD_LOW_US, TD_HIGH_US), 0};
    double none[NPAR];
    std::copy(p, p + NPAR, none);
    double cost_none = least_squares(pts, sm, sp, m, none, true);
    double cost = least_squares(pts, sm, sp, m, p, false);
    if (cost < 0 || cost_none < 0) return;
    double z = std::sqrt(std::max(cost_none - cost, 0.0));
    // Its standard error from the cost's rise towards zero and beyond (the
    // profile of the likelihood): the curvature at the estimate is no guide,
    // since with the delay the capacitance is nearly a linear combination of
    // the other parameters where it is small.
    double h = std::max(std::fabs(p[5]), SE_STEP_PF), back[NPAR];
    std::copy(p, p + NPAR, back);
    back[5] -= p[5] < 0 ? -h : h;
    double rise = std::fabs(p[5]) >= SE_STEP_PF ? cost_none - cost : least_squares(pts, sm, sp, m, back, true) - cost;
    if (!(rise > 0)) return;
    double recf, ricf, fit_recf, fit_ricf;
    double engine[NPAR] = {fit.rinf, fit.rp, fit.alpha, fit.tor, fit.td, 0};
    body_of(p, &recf, &ricf);
    body_of(engine, &fit_recf, &fit_ricf);
    q.stray_pf = p[5];
    q.se_stray_pf = h / std::sqrt(rise);
    q.stray_z = p[5] < 0 ? -z : z;
    q.recf_no_stray = recf;
    q.ricf_no_stray = ricf;
    q.stray_ricf_pct = 100 * (ricf - fit_ricf) / ricf;
    q.stray_done = std::isfinite(q.stray_pf) && std::isfinite(q.se_stray_pf) && std::isfinite(recf) &&
                   std::isfinite(ricf) && std::isfinite(q.stray_ricf_pct);
}
