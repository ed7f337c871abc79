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

void compute_base_data() {
    setup_freq_data(1, 0);

    float Q = 0;
    for (int i = 0; i < number_in_set; i++) {
        if (!in_use[i]) continue;
        float R, X;
        cole_rx(sin_pi_alpha[i], cos_pi_alpha_1[i], Rp[0], Rinf[0], R, X);
        float q = float((cole_magnitude(R, X) - impedance[i]) / impedance[i]);
        Q += q * q;
    }
    fit_r = float(1 - dsqrt(Q / number_being_fitted));

    float w = float(dsqrt(1 + cosalpha0 * cosalpha0) - cosalpha0);
    Fc = float(dpow(w, -alpha[0]) / tor[0]);
    DA = float(datan(1 - w * sinalpha0) * RAD_TO_DEG);

    Re = Rinf[0] + Rp[0];
    Ri = Rinf[0] * Re / Rp[0];
    Cm = float(tor[0] / ((Ri + Re) * 6283.185307));

    float e = float(dsqrt(fit_error / number_being_fitted));
    fit_error = e;

    bool graded = number_being_fitted >= 1;
    for (float* v : {&fit_r, &Fc, &DA, &Re, &Ri, &Cm, &Td, &fit_error})
        if (!make_finite(*v)) graded = false;

    if (!graded) fit_status = FIT_INVALID;
    else if (e < 0.25 && fit_r > 0.998 && !fit_limited) fit_status = FIT_EXCELLENT;
    else if (e < 0.5 && fit_r > 0.996 && !fit_limited) fit_status = FIT_GOOD;
    else if (e < 2.0 && fit_r > 0.993 && !fit_limited) fit_status = FIT_MARGINAL;
    else if (e < 6.0 && fit_r > 0.95) fit_status = FIT_QUESTIONABLE;
    else fit_status = FIT_INVALID;

    if (fit_progress && fit_progress->fit_line) fit_progress->fit_line();
}

// Real and capacitive part of the model at point i, library powers throughout.
static void model_point(int i, float& R, float& X) {
    float t = float(alpha[0] * HALF_PI);
    float C = float(dcos(t)), S = float(dsin(t));
    float c = float(dpow(freq[i] * tor[0], alpha[0]));
    cole_rx_direct(c, S, C, Rp[0], Rinf[0], R, X);
}

float calc_impedance(int i) {
    float R, X;
    model_point(i, R, X);
    float z = float(cole_magnitude(R, X));
    return std::isfinite(z) ? z : 0.0f;
}

float calc_phase(int i) {
    float R, X;
    model_point(i, R, X);
    float p = float(cole_delayed_phase(R, X, freq[i], Td));
    return std::isfinite(p) ? p : 0.0f;
}

void get_fit_result(FIT_RESULT& fit) {
    // Padding too is cleared: the structure travels as bytes.
    memset(&fit, 0, sizeof fit);
    fit.rinf = Rinf[0];
    fit.rp = Rp[0];
    fit.alpha = alpha[0];
    fit.tor = tor[0];
    fit.r0 = Re;
    fit.recf = Re;
    fit.ricf = Ri;
    fit.cm = Cm;
    fit.td = Td;
    fit.fc = Fc;
    fit.da = DA;
    fit.fit_r = fit_r;
    fit.fit_error = fit_error;
    fit.status = fit_status;
    fit.limited = fit_limited;
    int n = number_in_set < 0 ? 0 : number_in_set > MAX_POINTS ? MAX_POINTS : number_in_set;
    fit.points = int16_t(n);
    for (int i = 0; i < n; i++) {
        FIT_POINT& p = fit.point[i];
        p.freq = freq[i];
        p.impedance = impedance[i];
        p.phase = phase[i];
        p.calc_z = calc_impedance(i);
        p.calc_phase = calc_phase(i);
        p.in_use = in_use[i] ? 1 : 0;
        fit.points_used += p.in_use;
    }
    int stages = deleted < 0 ? 1 : deleted + 1 > MAX_HISTORY ? MAX_HISTORY : deleted + 1;
    fit.stages = int16_t(stages);
    for (int s = 0; s < stages; s++) {
        FIT_STAGE& st = fit.stage[s];
        int p = H_deleted[s];
        bool none = s == 0 || p < 0 || p >= n;
        st.removed_point = int16_t(none ? -1 : p);
        st.removed = none ? -1.0f : freq[p];
        st.fit_r = H_r[s];
        st.recf = H_Re[s];
        st.ricf = H_Ri[s];
        st.rinf = H_Rinf[s];
        st.cm = H_Cm[s];
        st.td = H_Td[s];
        st.alpha = H_alpha[s];
        st.fc = H_Fc[s];
        st.da = H_DA[s];
    }
}
