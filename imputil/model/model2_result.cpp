// Results and fit status of the current parameters, and the model values
// the result listings show.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "imputil/model/model2.h"
#include "imputil/model/model2_cole.h"
#include "imputil/model/model2_math.h"

using namespace kvmath;

// A result that is not a finite number (a data set with zero or unreadable
// readings) is written as 0 and the fit cannot be graded.
static bool make_finite(float& v) {
    if (std::isfinite(v)) return true;
    v = 0.0f;
    return false;
}

// Derives the results and the grade from the centre parameters (entry 0). fit_error comes in as a
// total over the fitted points and leaves as the root of its mean, so a second call without a new
// total would divide it again.
void compute_base_data(FIT_ENGINE& e) {
    setup_freq_data(e, 1, 0);

    float Q = 0;
    for (int i = 0; i < e.number_in_set; i++) {
        if (!e.in_use[i]) continue;
        float R, X;
        cole_rx(e.sin_pi_alpha[i], e.cos_pi_alpha_1[i], e.Rp[0], e.Rinf[0], R, X);
        float q = float((cole_magnitude(R, X) - e.impedance[i]) / e.impedance[i]);
        Q += q * q;
    }
    // One minus the root mean square of the relative impedance errors: a model 1% off at every
    // fitted point gives 0.99.
    e.fit_r = float(1 - dsqrt(Q / e.number_being_fitted));

    // w is the positive root of w^2 + 2 w cosalpha0 = 1; at cosalpha0 = 0 it is 1, which makes Fc
    // equal to 1 / tor.
    float w = float(dsqrt(1 + e.cosalpha0 * e.cosalpha0) - e.cosalpha0);
    e.Fc = float(dpow(w, -e.alpha[0]) / e.tor[0]);
    e.DA = float(datan(1 - w * e.sinalpha0) * RAD_TO_DEG);

    e.Re = e.Rinf[0] + e.Rp[0];
    // Ri is the resistance that in parallel with Re gives Rinf: Rinf 300 and Rp 200 give Re 500
    // and Ri 750.
    e.Ri = e.Rinf[0] * e.Re / e.Rp[0];
    e.Cm = float(e.tor[0] / ((e.Ri + e.Re) * 6283.185307));

    float rms = float(dsqrt(e.fit_error / e.number_being_fitted));
    e.fit_error = rms;

    bool graded = e.number_being_fitted >= 1;
    for (float* v : {&e.fit_r, &e.Fc, &e.DA, &e.Re, &e.Ri, &e.Cm, &e.Td, &e.fit_error})
        if (!make_finite(*v)) graded = false;

    // The grades are tried from strictest to loosest, and both limits must hold: rms 0.4 with
    // fit_r 0.995 misses good and becomes marginal. A fit with fit_limited set gets no better than
    // questionable.
    if (!graded) e.fit_status = FIT_INVALID;
    else if (rms < 0.25 && e.fit_r > 0.998 && !e.fit_limited) e.fit_status = FIT_EXCELLENT;
    else if (rms < 0.5 && e.fit_r > 0.996 && !e.fit_limited) e.fit_status = FIT_GOOD;
    else if (rms < 2.0 && e.fit_r > 0.993 && !e.fit_limited) e.fit_status = FIT_MARGINAL;
    else if (rms < 6.0 && e.fit_r > 0.95) e.fit_status = FIT_QUESTIONABLE;
    else e.fit_status = FIT_INVALID;

    if (e.fit_progress && e.fit_progress->fit_line) e.fit_progress->fit_line(e);
}

// Real and capacitive part of the model at point i, library powers throughout.
static void model_point(const FIT_ENGINE& e, int i, float& R, float& X) {
    float t = float(e.alpha[0] * HALF_PI);
    float C = float(dcos(t)), S = float(dsin(t));
    float c = float(dpow(e.freq[i] * e.tor[0], e.alpha[0]));
    cole_rx_direct(c, S, C, e.Rp[0], e.Rinf[0], R, X);
}

// The value comes from the point's frequency and the centre parameters alone, so a point taken out
// of the fit gets one too.
float calc_impedance(const FIT_ENGINE& e, int i) {
    float R, X;
    model_point(e, i, R, X);
    float z = float(cole_magnitude(R, X));
    return std::isfinite(z) ? z : 0.0f;
}

float calc_phase(const FIT_ENGINE& e, int i) {
    float R, X;
    model_point(e, i, R, X);
    float p = float(cole_delayed_phase(R, X, delay_frequency(e.freq[i], e.delay_form), e.Td));
    return std::isfinite(p) ? p : 0.0f;
}

void get_fit_result(const FIT_ENGINE& e, FIT_RESULT& fit) {
    // Padding too is cleared: the structure travels as bytes.
    memset(&fit, 0, sizeof fit);
    fit.rinf = e.Rinf[0];
    fit.rp = e.Rp[0];
    fit.alpha = e.alpha[0];
    fit.tor = e.tor[0];
    fit.r0 = e.Re;
    fit.recf = e.Re;
    fit.ricf = e.Ri;
    fit.cm = e.Cm;
    fit.td = e.Td;
    fit.fc = e.Fc;
    fit.da = e.DA;
    fit.fit_r = e.fit_r;
    fit.fit_error = e.fit_error;
    fit.status = e.fit_status;
    fit.limited = e.fit_limited;
    int n = e.number_in_set < 0 ? 0 : e.number_in_set > MAX_POINTS ? MAX_POINTS : e.number_in_set;
    fit.points = int16_t(n);
    for (int i = 0; i < n; i++) {
        FIT_POINT& p = fit.point[i];
        p.freq = e.freq[i];
        p.impedance = e.impedance[i];
        p.phase = e.phase[i];
        p.calc_z = calc_impedance(e, i);
        p.calc_phase = calc_phase(e, i);
        p.in_use = e.in_use[i] ? 1 : 0;
        // The count starts from the zero that memset left.
        fit.points_used += p.in_use;
    }
    // Stage 0 is the fit before any removal, so two removals list three stages; the clamp keeps
    // the loop inside the history tables.
    int stages = e.deleted < 0 ? 1 : e.deleted + 1 > MAX_HISTORY ? MAX_HISTORY : e.deleted + 1;
    fit.stages = int16_t(stages);
    for (int s = 0; s < stages; s++) {
        FIT_STAGE& st = fit.stage[s];
        int p = e.H_deleted[s];
        // freq[p] is read only for a removal that names a listed point; otherwise the stage
        // carries -1 in both fields.
        bool none = s == 0 || p < 0 || p >= n;
        st.removed_point = int16_t(none ? -1 : p);
        st.removed = none ? -1.0f : e.freq[p];
        st.fit_r = e.H_r[s];
        st.recf = e.H_Re[s];
        st.ricf = e.H_Ri[s];
        st.rinf = e.H_Rinf[s];
        st.cm = e.H_Cm[s];
        st.td = e.H_Td[s];
        st.alpha = e.H_alpha[s];
        st.fc = e.H_Fc[s];
        st.da = e.H_DA[s];
    }
}
