// Results and fit status of the current parameters, and the model values
// the result listings show.
#include <cmath>
#include <initializer_list>

#include "imputil/model/model2.h"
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
        float X = sin_pi_alpha[i] * Rp[0];
        float R = cos_pi_alpha_1[i] * Rp[0] + Rinf[0];
        float q = float((dsqrt(R * R + X * X) - impedance[i]) / impedance[i]);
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

    if (!graded) fit_status = 4;
    else if (e < 0.25 && fit_r > 0.998 && !fit_limited) fit_status = 0;
    else if (e < 0.5 && fit_r > 0.996 && !fit_limited) fit_status = 1;
    else if (e < 2.0 && fit_r > 0.993 && !fit_limited) fit_status = 2;
    else if (e < 6.0 && fit_r > 0.95) fit_status = 3;
    else fit_status = 4;

    show_fit_progress();
}

// Real and capacitive part of the model at point i, library powers throughout.
static void model_point(int i, float& R, float& X) {
    float t = float(alpha[0] * HALF_PI);
    float C = float(dcos(t)), S = float(dsin(t));
    float c = float(dpow(freq[i] * tor[0], alpha[0]));
    float D = c * (c + C) + (c * C + 1);
    float q = Rp[0] / D;
    R = Rinf[0] + q * (c * C + 1);
    X = q * c * S;
}

float calc_impedance(int i) {
    float R, X;
    model_point(i, R, X);
    float z = float(dsqrt(R * R + X * X));
    return std::isfinite(z) ? z : 0.0f;
}

float calc_phase(int i) {
    float R, X;
    model_point(i, R, X);
    float p = float(datan2(X, R) * RAD_TO_DEG + 0.36 * freq[i] * Td);
    return std::isfinite(p) ? p : 0.0f;
}
