// The adaptive grid search: per-candidate model terms, the error weights,
// the 81-candidate grid, moving and adapting the steps, and the search loop.
#include <cstdint>

#include "console/dos_bios.h"
#include "imputil/model/fstpow.h"
#include "imputil/model/model2.h"
#include "imputil/model/model2_math.h"

using namespace kvmath;

// Terms of the last refresh, kept for candidates that change only tor.
static float refresh_S, refresh_C;
// Real and capacitive parts of every point for the candidate being evaluated.
static float model_R[MAX_POINTS], model_X[MAX_POINTS];

void setup_freq_data(int refresh, int k) {
    int n = number_in_set;
    if (refresh) {
        float t = alpha[k] * HALF_PI;
        refresh_S = float(dsin(t));
        refresh_C = float(dcos(t));
        for (int i = 0; i < n; i++)
            if (in_use[i]) freq_alpha[i] = _pow(i, alpha[k]);
    }
    float K = float(dpow(tor[k], alpha[k]));
    float S = refresh_S, C = refresh_C;
    for (int i = 0; i < n; i++) {
        if (!in_use[i]) continue;
        float c = freq_alpha[i] * K;
        float D = c * (c + C) + (c * C + 1);
        sin_pi_alpha[i] = c * S / D;
        cos_pi_alpha_1[i] = (c * C + 1) / D;
    }
}

// The weights look at frequency and impedance in whole kHz and ohm. Values
// beyond an int's range (or not numbers) fall into the outermost class.
static int32_t whole(float v) {
    if (v >= 2.0e9f) return INT32_MAX;
    if (v <= -2.0e9f) return INT32_MIN;
    if (v != v) return INT32_MAX;
    return int32_t(v);
}

float imp_error_ratio(float f, float Z, float err) {
    int32_t fi = whole(f), zi = whole(Z);
    double w;
    if (fi <= 100) w = zi <= 250 ? 0.5 : zi <= 500 ? 0.3333333333333333 : 0.2;
    else if (fi <= 200) w = zi <= 250 ? 0.5 : zi <= 500 ? 0.25 : 0.14285714285714285;
    else if (fi <= 500) w = zi <= 250 ? 0.3333333333333333 : zi <= 500 ? 0.2 : 0.125;
    else w = zi <= 250 ? 0.2 : zi <= 500 ? 0.125 : 0.06666666666666667;
    double e = err * w;
    return float(e * e);
}

float phs_error_ratio(float f, float Z, float err) {
    int32_t fi = whole(f), zi = whole(Z);
    double w;
    if (fi <= 10) w = zi <= 500 ? 2.0 : 0.6666666666666666;
    else if (fi <= 100) {
        if (zi > 500) return err * err;  // weight 1
        w = 2.0;
    } else if (fi <= 200) {
        if (zi <= 500) return err * err;
        w = 0.5;
    } else if (fi <= 500) w = zi <= 250 ? 0.4 : zi <= 500 ? 0.6666666666666666 : 0.4;
    else w = zi <= 250 ? 0.2 : zi <= 500 ? 0.3333333333333333 : 0.2;
    double e = err * w;
    return float(e * e);
}

int setup_deltas(float* values, float step, float lower, float upper, int stride) {
    float v = values[0];
    float L[3] = {v, v + step, v - step};
    int result = 0;
    if (v <= lower) {
        L[0] = lower;
        L[1] = lower + step;
        L[2] = lower;
        result = -1;
    } else if (v >= upper) {
        L[0] = upper;
        L[1] = upper;
        L[2] = upper - step;
        result = 1;
    }
    if (L[2] < lower) L[2] = lower;
    if (L[1] > upper) L[1] = upper;
    for (int k = 0; k < NUM_CANDIDATES; k++) values[k] = L[(k / stride) % 3];
    return result;
}

// The delay slope through the origin of the phase residuals against
// frequency at 150 kHz and above. When no point in use remains there (after
// removals), the delay cannot be seen in the data: it is taken as none.
static float delay_slope(float A) {
    if (!(sigma_Fi_2 > 0)) return 0.0f;
    return A / sigma_Fi_2;
}

int compute_fit_errors() {
    float best_error = 1e30f;
    int best = 0;  // when every candidate is abandoned the current point stays
    int n = number_in_set;
    for (int k = 0; k < NUM_CANDIDATES; k++) {
        if (k == 0 || alpha[k] != alpha[k - 1]) setup_freq_data(1, k);
        else if (tor[k] != tor[k - 1]) setup_freq_data(0, k);

        float sum = 0;
        bool abandoned = false;
        for (int i = 0; i < n && !abandoned; i++) {
            if (!in_use[i]) continue;
            float X = sin_pi_alpha[i] * Rp[k];
            float R = cos_pi_alpha_1[i] * Rp[k] + Rinf[k];
            model_X[i] = X;
            model_R[i] = R;
            float err = float(dsqrt(R * R + X * X) - impedance[i]);
            sum += imp_error_ratio(freq[i], impedance[i], err);
            if (sum >= best_error) abandoned = true;
        }
        if (abandoned) continue;

        float A = 0;
        for (int i = 0; i < n; i++) {
            if (!in_use[i]) continue;
            phase_errors[i] = float(phase[i] - datan2(model_X[i], model_R[i]) * RAD_TO_DEG);
            if (freq[i] >= 150.0) A += freq[i] * phase_errors[i];
        }
        float s = delay_slope(A);

        for (int i = 0; i < n && !abandoned; i++) {
            if (!in_use[i]) continue;
            sum += phs_error_ratio(freq[i], impedance[i], phase_errors[i] - freq[i] * s);
            if (sum >= best_error) abandoned = true;
        }
        // A sum that is not a number never wins either.
        if (abandoned || !(sum < best_error)) continue;
        best_error = sum;
        best = k;
        Td = float(s * 2.7777777777777777);
    }
    fit_error = best_error;
    return best;
}

// Moves one parameter to the best candidate, or narrows its step.
static int adjust_one(float* values, int best, float* step, double cap, double floor) {
    if (values[best] != values[0]) {
        values[0] = values[best];
        if (*step < cap) *step = float(*step * 1.15);
        return 0;
    }
    if (*step > floor) {
        *step = float(*step * 0.65);
        return 1;
    }
    return 0;
}

int adjust_deltas(int best) {
    int result = 0;
    if (adjust_one(Rinf, best, &delta_Rinf, 10.0, 0.025)) result = 1;
    if (adjust_one(Rp, best, &delta_Rp, 5.0, 0.025)) result = 1;
    if (adjust_one(alpha, best, &delta_alpha, 0.025, 2.5e-05)) result = 1;
    if (adjust_one(tor, best, &delta_tor, 0.005, 1e-06)) result = 1;
    return result;
}

void reset_deltas(int restart) {
    int n = number_in_set;
    if (restart) {
        bool found = false;
        float R = 0;
        for (int i = 0; i < n; i++) {
            if (!in_use[i] || !(freq[i] <= 20.0)) continue;
            // a reading that is not a number is passed over
            if (impedance[i] == impedance[i] && (!found || impedance[i] > R)) {
                R = impedance[i];
                found = true;
            }
        }
        if (!found) R = Re;
        else Re = R;
        Rinf[0] = float(0.625 * R);
        Rp[0] = float(R * 0.3333333333333333);
        tor[0] = 0.031415926f;
        alpha[0] = 0.75f;
    }
    delta_tor = 0.001f;
    delta_Rinf = 2.0f;
    delta_Rp = 1.0f;
    delta_alpha = 0.005f;
    show_active_range();
    sigma_Fi_2 = 0;
    for (int i = 0; i < n; i++)
        if (in_use[i] && freq[i] >= 150.0) sigma_Fi_2 += freq[i] * freq[i];
}

int obtain_fit() {
    for (int iteration = 1;; iteration++) {
        fit_limited = 0;
        if (setup_deltas(alpha, delta_alpha, 0.45f, 1.0f, 27) == -1) fit_limited = 1;
        if (setup_deltas(tor, delta_tor, 0.001f, 0.5f, 9) != 0) fit_limited = 1;
        if (setup_deltas(Rinf, delta_Rinf, 10.0f, 10000.0f, 3) != 0) fit_limited = 1;
        if (setup_deltas(Rp, delta_Rp, 10.0f, float(2.5 * Rinf[0]), 1) != 0) fit_limited = 1;

        int best = compute_fit_errors();
        int moved = adjust_deltas(best);
        alpha0 = float(alpha[0] * HALF_PI);
        sinalpha0 = float(dsin(alpha0));
        cosalpha0 = float(dcos(alpha0));

        if (iteration > 300) {  // at most 301 iterations per search
            best = 0;
            moved = 0;
        }
        if (best != 0 || moved == 0) compute_base_data();
        if (bufready() && readkey() == KEY_CODE_ESC) return 1;
        if (best == 0 && moved == 0) return 0;
    }
}
