// The body indices of a fit: values of the Cole model without its delay, and
// their standard errors carried from the parameters' covariance to first
// order, with the same central differences as the other standard errors.
#include "imputil/model/body_index.h"

#include <algorithm>
#include <cmath>

#include "platform/xmath.h"
#include "imputil/model/model2.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int NPAR = 5;  // rinf, rp, alpha, tor, td
constexpr int NIDX = 3;  // phase50, z200_z5, r0_rinf

bool indices(const double* p, double* out) {
    QUALITY_FIT f{p[0], p[1], p[2], p[3], p[4], 0};
    double r50, x50, r200, x200, r5, x5;
    body_model_z(f, 50, &r50, &x50);
    body_model_z(f, 200, &r200, &x200);
    body_model_z(f, 5, &r5, &x5);
    out[0] = -xmath::atan2(x50, r50) * 180 / PI;
    out[1] = xmath::hypot(r200, x200) / xmath::hypot(r5, x5);
    out[2] = (p[0] + p[1]) / p[0];
    for (int k = 0; k < NIDX; k++)
        if (!std::isfinite(out[k])) return false;
    return true;
}

}  // namespace

void body_model_z(const QUALITY_FIT& fit, double khz, double* re, double* im) {
    // (j f tor)^alpha = (f tor)^alpha (cos(alpha pi/2) + j sin(alpha pi/2))
    double x = xmath::pow(khz * fit.tor, fit.alpha);
    double c = xmath::cos(fit.alpha * PI / 2), s = xmath::sin(fit.alpha * PI / 2);
    double dr = 1 + x * c, di = x * s, d2 = dr * dr + di * di;
    *re = fit.rinf + fit.rp * dr / d2;
    *im = -fit.rp * di / d2;
}

BODY_INDEX body_index(const QUALITY_FIT& fit, const QUALITY& q) {
    BODY_INDEX b;
    double p0[NPAR] = {fit.rinf, fit.rp, fit.alpha, fit.tor, fit.td};
    double v[NIDX];
    if (!(fit.rinf > 0) || !indices(p0, v)) return b;
    b.ok = true;
    b.phase50_deg = v[0];
    b.z200_z5 = v[1];
    b.r0_rinf = v[2];
    if (!q.se_ok) return b;
    // The parameters' own scales, as the fit's other standard errors step them.
    const double scale[NPAR] = {std::max(std::fabs(fit.rinf), 1.0), std::max(std::fabs(fit.rp), 1.0), 0.01,
                                std::max(std::fabs(fit.tor), 1e-4), 1e-3};
    double g[NIDX][NPAR];
    for (int j = 0; j < NPAR; j++) {
        double h = 1e-6 * scale[j], a[NPAR], c[NPAR], va[NIDX], vc[NIDX];
        std::copy(p0, p0 + NPAR, a);
        std::copy(p0, p0 + NPAR, c);
        a[j] += h;
        c[j] -= h;
        if (!indices(a, va) || !indices(c, vc)) return b;
        for (int k = 0; k < NIDX; k++) g[k][j] = (va[k] - vc[k]) / (2 * h);
    }
    double se[NIDX];
    for (int k = 0; k < NIDX; k++) {
        double s = 0;
        for (int i = 0; i < NPAR; i++)
            for (int j = 0; j < NPAR; j++) s += g[k][i] * q.cov_par[i][j] * g[k][j];
        if (!std::isfinite(s)) return b;
        se[k] = std::sqrt(std::max(s, 0.0));
    }
    b.se_ok = true;
    b.se_phase50_deg = se[0];
    b.se_z200_z5 = se[1];
    b.se_r0_rinf = se[2];
    return b;
}

BODY_INDEX body_index_of(const FIT_RESULT& f, const QUALITY& q) {
    QUALITY_FIT fit{double(f.rinf), double(f.rp), double(f.alpha), double(f.tor), double(f.td), f.status};
    return body_index(fit, q);
}
