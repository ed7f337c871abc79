// The adaptive grid search: per-candidate model terms, the error weights,
// the 81-candidate grid, moving and adapting the steps, and the search loop.
#include <complex>
#include <cstdint>

#include "console/dos_bios.h"
#include "imputil/model/fstpow.h"
#include "imputil/model/model2.h"
#include "imputil/model/model2_angle.h"
#include "imputil/model/model2_math.h"

using namespace kvmath;

double atan_taylor[ATAN_STEPS + 1][ATAN_TERMS];
static const bool atan_taylor_filled = [] {
    using cld = std::complex<long double>;
    for (int j = 0; j <= ATAN_STEPS; j++) {
        long double c = (long double)j / ATAN_STEPS;
        atan_taylor[j][0] = double(atanl(c));
        cld z = 1.0L / cld(c, -1.0L), w = 1.0L;
        for (int k = 1; k < ATAN_TERMS; k++) {
            w *= z;
            atan_taylor[j][k] = double((k % 2 ? 1.0L : -1.0L) / k * w.imag());
        }
    }
    return true;
}();

// Terms of the last refresh, kept for candidates that change only tor.
static float refresh_S, refresh_C;

// The terms of one point for a candidate: c = (f tor)^alpha from f^alpha and
// K = tor^alpha, then c S / D and (c C + 1) / D.
static inline void point_terms(float fa, float K, float S, float C, float& sin_term, float& cos_term) {
    float c = fa * K;
    float D = c * (c + C) + (c * C + 1);
    sin_term = c * S / D;
    cos_term = (c * C + 1) / D;
}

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
    for (int i = 0; i < n; i++)
        if (in_use[i]) point_terms(freq_alpha[i], K, refresh_S, refresh_C, sin_pi_alpha[i], cos_pi_alpha_1[i]);
}

// The weights look at frequency and impedance in whole kHz and ohm. Values
// beyond an int's range (or not numbers) fall into the outermost class.
static int32_t whole(float v) {
    if (v >= 2.0e9f) return INT32_MAX;
    if (v <= -2.0e9f) return INT32_MIN;
    if (v != v) return INT32_MAX;
    return int32_t(v);
}

static double imp_weight(float f, float Z) {
    int32_t fi = whole(f), zi = whole(Z);
    if (fi <= 100) return zi <= 250 ? 0.5 : zi <= 500 ? 0.3333333333333333 : 0.2;
    if (fi <= 200) return zi <= 250 ? 0.5 : zi <= 500 ? 0.25 : 0.14285714285714285;
    if (fi <= 500) return zi <= 250 ? 0.3333333333333333 : zi <= 500 ? 0.2 : 0.125;
    return zi <= 250 ? 0.2 : zi <= 500 ? 0.125 : 0.06666666666666667;
}

// Weight 1 is the plain float square err * err. It is taken here as the
// double 1.0: a float widened to double and squared is exact (24-bit
// significands give at most 48 bits), so rounding that square to float gives
// the same float as the float multiplication, overflow included.
static double phs_weight(float f, float Z) {
    int32_t fi = whole(f), zi = whole(Z);
    if (fi <= 10) return zi <= 500 ? 2.0 : 0.6666666666666666;
    if (fi <= 100) return zi <= 500 ? 2.0 : 1.0;
    if (fi <= 200) return zi <= 500 ? 1.0 : 0.5;
    if (fi <= 500) return zi <= 250 ? 0.4 : zi <= 500 ? 0.6666666666666666 : 0.4;
    return zi <= 250 ? 0.2 : zi <= 500 ? 0.3333333333333333 : 0.2;
}

// (err w)^2, the product and the square in double, the result in float.
static inline float weighted_square(float err, double w) {
    double e = err * w;
    return float(e * e);
}

float imp_error_ratio(float f, float Z, float err) { return weighted_square(err, imp_weight(f, Z)); }
float phs_error_ratio(float f, float Z, float err) { return weighted_square(err, phs_weight(f, Z)); }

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

// The points in use, gathered once per grid in index order: their values,
// their weights (which depend only on the point) and whether they lie at
// 150 kHz or above, where the delay slope is read. The per-candidate work
// runs over these compact lists.
static int n_used, n_high;
constexpr int BLOCK = 8;  // points whose terms are computed together
constexpr int PADDED = MAX_POINTS + BLOCK;
static int used_index[MAX_POINTS];  // point of list entry j
static int high_entry[MAX_POINTS];  // list entries at 150 kHz or above, in order
static float used_freq[PADDED], used_imp[PADDED], used_phase[PADDED];
static double used_imp_w[PADDED], used_phs_w[PADDED];
// Per entry for the candidate being evaluated: f^alpha, the model terms, the
// real and capacitive parts and the phase residual.
static float used_fa[PADDED], used_sin[PADDED], used_cos[PADDED];
static float model_R[PADDED], model_X[PADDED], used_phase_err[PADDED];

static void gather_points_in_use() {
    n_used = n_high = 0;
    for (int i = 0; i < number_in_set; i++) {
        if (!in_use[i]) continue;
        int j = n_used++;
        used_index[j] = i;
        used_freq[j] = freq[i];
        used_imp[j] = impedance[i];
        used_phase[j] = phase[i];
        used_imp_w[j] = imp_weight(freq[i], impedance[i]);
        used_phs_w[j] = phs_weight(freq[i], impedance[i]);
        if (freq[i] >= 150.0) high_entry[n_high++] = j;
    }
}

// The terms of every listed point for candidate k, as setup_freq_data.
static void candidate_terms(int refresh, int k) {
    if (refresh) {
        float t = alpha[k] * HALF_PI;
        refresh_S = float(dsin(t));
        refresh_C = float(dcos(t));
        for (int j = 0; j < n_used; j++) used_fa[j] = _pow(used_index[j], alpha[k]);
    }
    float K = float(dpow(tor[k], alpha[k]));
    for (int j = 0; j < n_used; j++) point_terms(used_fa[j], K, refresh_S, refresh_C, used_sin[j], used_cos[j]);
}

// Adds the terms of the block from entry b to sum, one by one in order,
// stopping as soon as sum reaches limit. Returns the entry at which it did,
// or, when the whole block went in below it, the entry after the block
// (b + BLOCK, or n_used for the last block).
static inline int add_terms(float& sum, const float* term, int b, float limit) {
    int end = n_used - b < BLOCK ? n_used - b : BLOCK;
    for (int m = 0; m < end; m++) {
        sum += term[m];
        if (sum >= limit) return b + m;
    }
    return b + end;
}

// The delay slope through the origin of the phase residuals against
// frequency at 150 kHz and above. When no point in use remains there (after
// removals), the delay cannot be seen in the data: it is taken as none.
static float delay_slope(float A) {
    if (!(sigma_Fi_2 > 0)) return 0.0f;
    return A / sigma_Fi_2;
}

// The sums run over the points in index order and stop as soon as they reach
// the best error, exactly as over in_use. The terms they add are computed a
// block at a time (eight at once, the phase residuals four), so a few are
// computed that an abandoned sum never adds. On x86-64 a second copy of this
// loop is built for processors with AVX2 (the same IEEE operations, so the
// same floats); the program picks the copy that suits the processor.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("avx2", "default")))
#endif
int compute_fit_errors() {
    float best_error = 1e30f;
    int best = 0;  // when every candidate is abandoned the current point stays
    gather_points_in_use();
    for (int k = 0; k < NUM_CANDIDATES; k++) {
        if (k == 0 || alpha[k] != alpha[k - 1]) candidate_terms(1, k);
        else if (tor[k] != tor[k - 1]) candidate_terms(0, k);

        float rp = Rp[k], rinf = Rinf[k];
        float sum = 0;
        int j = 0;
        for (int b = 0; b < n_used && j == b; b += BLOCK) {
            float term[BLOCK];
            for (int m = 0; m < BLOCK; m++) {
                float X = used_sin[b + m] * rp;
                float R = used_cos[b + m] * rp + rinf;
                model_X[b + m] = X;
                model_R[b + m] = R;
                float err = float(dsqrt(R * R + X * X) - used_imp[b + m]);
                term[m] = weighted_square(err, used_imp_w[b + m]);
            }
            j = add_terms(sum, term, b, best_error);
        }
        if (j < n_used) continue;  // abandoned

        for (int b = 0; b < n_used; b += 4)
            phase_residuals4(used_phase + b, model_X + b, model_R + b, used_phase_err + b);
        float A = 0;
        for (int h = 0; h < n_high; h++) {
            int e = high_entry[h];
            A += used_freq[e] * used_phase_err[e];
        }
        float s = delay_slope(A);

        j = 0;
        for (int b = 0; b < n_used && j == b; b += BLOCK) {
            float term[BLOCK];
            for (int m = 0; m < BLOCK; m++)
                term[m] = weighted_square(used_phase_err[b + m] - used_freq[b + m] * s, used_phs_w[b + m]);
            j = add_terms(sum, term, b, best_error);
        }
        // A sum that is not a number never wins either.
        if (j < n_used || !(sum < best_error)) continue;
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
