// The adaptive grid search: per-candidate model terms, the error weights,
// the 81-candidate grid, moving and adapting the steps, and the search loop.
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>

#include "imputil/model/fstpow.h"
#include "imputil/model/model2.h"
#include "imputil/model/model2_angle.h"
#include "imputil/model/model2_bounds.h"
#include "imputil/model/model2_cole.h"
#include "imputil/model/model2_math.h"

using namespace kvmath;
using namespace grid_bounds;

alignas(32) double atan_taylor[ATAN_STEPS + 1][ATAN_TERMS];
static const bool atan_taylor_filled = [] {
    using cld = std::complex<long double>;
    for (int j = 0; j <= ATAN_STEPS; j++) {
        long double c = (long double)j / ATAN_STEPS;
        atan_taylor[j][0] = xmath::atan(double(c));  // c = j/2048 is a double
        cld z = 1.0L / cld(c, -1.0L), w = 1.0L;
        for (int k = 1; k < ATAN_TERMS; k++) {
            w *= z;
            atan_taylor[j][k] = double((k % 2 ? 1.0L : -1.0L) / k * w.imag());
        }
    }
    return true;
}();


static void grid_forget(FIT_ENGINE& e) {
    e.grid.last_kept = false;
    e.grid.ref_ok = false;
}

void setup_freq_data(FIT_ENGINE& e, int refresh, int k) {
    int n = e.number_in_set;
    if (refresh) {
        float t = e.alpha[k] * HALF_PI;
        e.grid.refresh_S = float(dsin(t));
        e.grid.refresh_C = float(dcos(t));
        for (int i = 0; i < n; i++)
            if (e.in_use[i]) e.freq_alpha[i] = _pow(e.pow, i, e.alpha[k]);
    }
    float K = float(dpow(e.tor[k], e.alpha[k]));
    for (int i = 0; i < n; i++)
        if (e.in_use[i]) cole_point_terms(e.freq_alpha[i], K, e.grid.refresh_S, e.grid.refresh_C, e.sin_pi_alpha[i], e.cos_pi_alpha_1[i]);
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
    // values[k] = L[(k / stride) % 3], counted along instead of divided
    for (int k = 0, level = 0, run = 0; k < NUM_CANDIDATES; k++) {
        values[k] = L[level];
        if (++run == stride) {
            run = 0;
            level = level == 2 ? 0 : level + 1;
        }
    }
    return result;
}

static void gather_points_in_use(FIT_ENGINE& e) {
    e.grid.n_used = e.grid.n_high = 0;
    for (int i = 0; i < e.number_in_set; i++) {
        if (!e.in_use[i]) continue;
        int j = e.grid.n_used++;
        e.grid.used_index[j] = i;
        e.grid.used_freq[j] = e.freq[i];
        e.grid.used_imp[j] = e.impedance[i];
        e.grid.used_phase[j] = e.phase[i];
        e.grid.used_imp_w[j] = imp_weight(e.freq[i], e.impedance[i]);
        e.grid.used_phs_w[j] = phs_weight(e.freq[i], e.impedance[i]);
        e.grid.used_high[j] = e.freq[i] >= 150.0;
        if (e.grid.used_high[j]) e.grid.high_entry[e.grid.n_high++] = j;
    }
    if (e.delay_form != DELAY_LINEAR)
        for (int j = 0; j < e.grid.n_used; j++) e.grid.used_delay[j] = delay_frequency(e.grid.used_freq[j], e.delay_form);
}

// The listed points' delay frequencies: their frequencies themselves in
// production.
static const float* delay_frequencies(const FIT_ENGINE& e) {
    return e.delay_form == DELAY_LINEAR ? e.grid.used_freq : e.grid.used_delay;
}

// The terms of every listed point for candidate k into set s, as
// setup_freq_data.
__attribute__((always_inline)) static inline void candidate_terms(FIT_ENGINE& e, int refresh, int k, int s) {
    if (refresh) {
        float t = e.alpha[k] * HALF_PI;
        e.grid.refresh_S = float(dsin(t));
        e.grid.refresh_C = float(dcos(t));
        for (int j = 0; j < e.grid.n_used; j++) e.grid.used_fa[j] = _pow(e.pow, e.grid.used_index[j], e.alpha[k]);
    }
    float K = float(dpow(e.tor[k], e.alpha[k]));
    for (int j = 0; j < e.grid.n_used; j++) cole_point_terms(e.grid.used_fa[j], K, e.grid.refresh_S, e.grid.refresh_C, e.grid.set_sin[s][j], e.grid.set_cos[s][j]);
}

// The delay slope through the origin of the phase residuals against
// frequency at 150 kHz and above. When no point in use remains there (after
// removals), the delay cannot be seen in the data: it is taken as none.
static float delay_slope(FIT_ENGINE& e, float A) {
    if (!(e.sigma_Fi_2 > 0)) return 0.0f;
    return A / e.sigma_Fi_2;
}

// Candidates are evaluated LANES at a time, each in its own lane: per point
// the lanes' terms are computed side by side and each lane adds its own to
// its own sum, in point order, with the same float operations as one
// candidate alone, so every lane's sum is that candidate's sum to the bit.
constexpr int CHECK = 8;  // points between looks at whether a lane can still win

// Each lane's Rp, Rinf and model terms, point by point, for the candidates
// cand[0 .. count-1] (in increasing order; a lane beyond count repeats
// cand[0]), into the N-lane arrays S and C. In the search's grids a run of
// candidates that share alpha and tor is nine long (or a multiple of nine),
// so up to sixteen consecutive candidates take their terms from at most
// three sets, a, a + 1 and a + 2: per point one broadcast of each and a
// choice per lane. Any other group is copied lane by lane.
template <int N, typename VF, typename VI>
__attribute__((always_inline)) static inline void fill_lanes(FIT_ENGINE& e, const int* cand, int count, float* rp, float* rinf,
                                                             float (*S)[N], float (*C)[N]) {
    static_assert(sizeof(VF) == N * sizeof(float) && sizeof(VI) == N * sizeof(int), "one element per lane");
    int a = e.grid.set_of[cand[0]], c = e.grid.set_of[cand[count - 1]];
    VI from_b, from_c;
    for (int l = 0; l < N; l++) {
        int k = cand[l < count ? l : 0];
        rp[l] = e.Rp[k];
        rinf[l] = e.Rinf[k];
        from_b[l] = e.grid.set_of[k] == a + 1 ? -1 : 0;
        from_c[l] = e.grid.set_of[k] == a + 2 ? -1 : 0;
    }
    if (c - a > 2) {
        for (int l = 0; l < N; l++) {
            int s = e.grid.set_of[cand[l < count ? l : 0]];
            for (int j = 0; j < e.grid.n_used; j++) {
                S[j][l] = e.grid.set_sin[s][j];
                C[j][l] = e.grid.set_cos[s][j];
            }
        }
        return;
    }
    int b = a + 1 < c ? a + 1 : c;
    for (int j = 0; j < e.grid.n_used; j++) {
        VF sa, sb, sc, ca, cb, cc;
        for (int l = 0; l < N; l++) {
            sa[l] = e.grid.set_sin[a][j], sb[l] = e.grid.set_sin[b][j], sc[l] = e.grid.set_sin[c][j];
            ca[l] = e.grid.set_cos[a][j], cb[l] = e.grid.set_cos[b][j], cc[l] = e.grid.set_cos[c][j];
        }
        VF sv = from_c ? sc : from_b ? sb : sa, cv = from_c ? cc : from_b ? cb : ca;
        __builtin_memcpy(S[j], &sv, sizeof sv);
        __builtin_memcpy(C[j], &cv, sizeof cv);
    }
}

struct LANE_SUMS {
    float sum[LANES];    // the candidate's whole error, where it may win
    float slope[LANES];  // its delay slope
    bool open[LANES];    // false: it cannot win, sum and slope mean nothing
};

// Closes the lanes whose sums reached limit (or are not numbers), for good,
// and marks the fours with a lane still open; false when none is.
__attribute__((always_inline)) static inline bool close_lanes(bool* open, bool* four_open, const float* sum,
                                                              float limit) {
    bool any = false;
    for (int l = 0; l < LANES; l++) open[l] = open[l] && sum[l] < limit;
    for (int q = 0; q < LANES / 4; q++) {
        four_open[q] = open[4 * q] | open[4 * q + 1] | open[4 * q + 2] | open[4 * q + 3];
        any |= four_open[q];
    }
    return any;
}

// The phase residuals of entry j: with eight-double vectors all lanes at
// once (some lane is open), otherwise the open fours of lanes.
template <bool WIDE>
__attribute__((always_inline)) static inline void lane_residuals(FIT_ENGINE& e, int j, const bool* four_open) {
    if (WIDE) {
        phase_residuals8(e.grid.used_phase[j], e.grid.lane_X[j], e.grid.lane_R[j], e.grid.lane_err[j]);
        return;
    }
    float ph[4] = {e.grid.used_phase[j], e.grid.used_phase[j], e.grid.used_phase[j], e.grid.used_phase[j]};
    for (int q = 0; q < LANES / 4; q++)
        if (four_open[q]) phase_residuals4(ph, e.grid.lane_X[j] + 4 * q, e.grid.lane_R[j] + 4 * q, e.grid.lane_err[j] + 4 * q);
}

// Evaluates the candidates cand[0 .. count-1] (count <= LANES, in increasing
// order) against limit, the best error before the first of them.
//
// Why this picks what the candidate-by-candidate search picks. Every term is
// a float square, >= 0 (never -0), +inf or not a number, so a sum starts at
// +0 and adding a term never lowers it (rounding is monotone) and, once not a
// number, it stays so. A candidate evaluated alone is abandoned as soon as a
// prefix of its sum reaches the best error of its turn, and wins only when
// its whole sum is below it: by the monotony it wins exactly when its whole
// sum is below that best error. The best error of its turn is at most limit,
// so a lane whose sum reached limit (or is not a number) cannot win: it is
// closed, and the group stops when every lane is closed. The lanes left open
// carry their whole sums, and the caller compares them one by one in
// candidate order with the best error of their turn, exactly as before. The
// phase residuals and the slope of a lane matter only where it wins (Td).
template <bool WIDE>
__attribute__((always_inline)) static inline void evaluate_lanes(FIT_ENGINE& e, const int* cand, int count, float limit,
                                                                  LANE_SUMS& out) {
    float rp[LANES], rinf[LANES];
    bool four_open[LANES / 4];
    bool* open = out.open;
    float* sum = out.sum;
    for (int l = 0; l < LANES; l++) {
        open[l] = l < count;  // a lane beyond count is closed
        sum[l] = 0;
    }
    fill_lanes<LANES, kv_v8f, kv_v8i>(e, cand, count, rp, rinf, e.grid.lane_sin, e.grid.lane_cos);
    for (int b = 0; b < e.grid.n_used; b += CHECK) {
        int end = e.grid.n_used - b < CHECK ? e.grid.n_used : b + CHECK;
        for (int j = b; j < end; j++) {
            for (int l = 0; l < LANES; l++) {
                float R, X;
                cole_rx(e.grid.lane_sin[j][l], e.grid.lane_cos[j][l], rp[l], rinf[l], R, X);
                e.grid.lane_X[j][l] = X;
                e.grid.lane_R[j][l] = R;
                float err = float(cole_magnitude(R, X) - e.grid.used_imp[j]);
                sum[l] += weighted_square(err, e.grid.used_imp_w[j]);
            }
        }
        if (!close_lanes(open, four_open, sum, limit)) return;
    }
    // The phase residuals four lanes at a time, only for the fours with a
    // lane open: first at the points the delay slope needs, the others as far
    // as the sums get. A closed lane may so add terms never computed: its sum
    // means nothing from then on, and is never looked at again.
    for (int h = 0; h < e.grid.n_high; h++) lane_residuals<WIDE>(e, e.grid.high_entry[h], four_open);
    const float* delay = delay_frequencies(e);
    float A[LANES] = {};
    for (int h = 0; h < e.grid.n_high; h++) {
        int entry = e.grid.high_entry[h];
        float g = delay[entry];
        for (int l = 0; l < LANES; l++) A[l] += g * e.grid.lane_err[entry][l];
    }
    float* s = out.slope;
    for (int l = 0; l < LANES; l++) s[l] = delay_slope(e, A[l]);

    for (int b = 0; b < e.grid.n_used; b += CHECK) {
        int end = e.grid.n_used - b < CHECK ? e.grid.n_used : b + CHECK;
        for (int j = b; j < end; j++)
            if (!e.grid.used_high[j]) lane_residuals<WIDE>(e, j, four_open);
        for (int j = b; j < end; j++) {
            float g = delay[j];
            for (int l = 0; l < LANES; l++)
                sum[l] += weighted_square(e.grid.lane_err[j][l] - g * s[l], e.grid.used_phs_w[j]);
        }
        if (!close_lanes(open, four_open, sum, limit)) return;
    }
}

// ---- Bounds before the sums -------------------------------------------------
// Each candidate's whole error bracketed in float, before any exact sum:
// model2_bounds.h says why the bracket holds, allowance by allowance. A lane
// that is not a number, infinite or outside the conditions there is not
// bounded (lo 0, hi infinite): it is evaluated.
typedef float kv_v16f __attribute__((vector_size(4 * BOUND_LANES)));
typedef int kv_v16i __attribute__((vector_size(4 * BOUND_LANES)));

__attribute__((always_inline)) static inline void bound_lanes(FIT_ENGINE& e, const int* cand, int count, float* lo, float* hi) {
    float rp[BOUND_LANES], rinf[BOUND_LANES];
    fill_lanes<BOUND_LANES, kv_v16f, kv_v16i>(e, cand, count, rp, rinf, e.grid.bound_sin, e.grid.bound_cos);
    float sum_lo[BOUND_LANES] = {}, sum_hi[BOUND_LANES] = {};
    float part_lo[BOUND_LANES] = {}, part_hi[BOUND_LANES] = {};  // sums of the partial sums
    int ok[BOUND_LANES];
    for (int l = 0; l < BOUND_LANES; l++) ok[l] = 1;
    for (int j = 0; j < e.grid.n_used; j++) {
        double x0 = e.grid.ref_X[j], r0 = e.grid.ref_R[j];
        float e0 = e.grid.ref_err[j], Z = e.grid.used_imp[j], de0 = reference_allowance(e0);
        double wm = e.grid.used_imp_w[j];
        for (int l = 0; l < BOUND_LANES; l++) {
            float R, X;
            cole_rx(e.grid.bound_sin[j][l], e.grid.bound_cos[j][l], rp[l], rinf[l], R, X);
            // The magnitude term exactly as the grid computes it.
            float t = weighted_square(float(cole_magnitude(R, X) - Z), wm);
            sum_hi[l] += t;
            sum_lo[l] += t;
            part_hi[l] += sum_hi[l];
            part_lo[l] += sum_lo[l];

            bool usable;
            float turn = turn_degrees(turn_ratio(x0, r0, X, R, usable));
            ok[l] &= usable;
            float res = e0 - turn;
            e.grid.bound_res[j][l] = res;
            e.grid.bound_dres[j][l] = residual_allowance(turn, res, de0);
        }
    }
    float A[BOUND_LANES] = {}, dA[BOUND_LANES] = {}, absA[BOUND_LANES] = {}, slope[BOUND_LANES], ds[BOUND_LANES];
    for (int h = 0; h < e.grid.n_high; h++) {
        int entry = e.grid.high_entry[h];
        for (int l = 0; l < BOUND_LANES; l++) {
            A[l] += e.grid.used_freq[entry] * e.grid.bound_res[entry][l];
            dA[l] += e.grid.used_freq[entry] * e.grid.bound_dres[entry][l];
            absA[l] += e.grid.used_freq[entry] * __builtin_fabsf(e.grid.bound_res[entry][l]);
        }
    }
    for (int l = 0; l < BOUND_LANES; l++) {
        slope[l] = delay_slope(e, A[l]);
        ds[l] = slope_allowance(dA[l], absA[l], slope[l], e.grid.n_high, e.sigma_Fi_2);
    }
    for (int j = 0; j < e.grid.n_used; j++) {
        float f = e.grid.used_freq[j], W = float(e.grid.used_phs_w[j] * e.grid.used_phs_w[j]);
        for (int l = 0; l < BOUND_LANES; l++) {
            float r = __builtin_fabsf(e.grid.bound_res[j][l] - f * slope[l]);
            float d = term_allowance(e.grid.bound_dres[j][l], f, ds[l], slope[l], r);
            float up = r + d, dn = r - d > 0 ? r - d : 0.0f;
            sum_hi[l] += W * (up * up);
            sum_lo[l] += W * (dn * dn);
            part_hi[l] += sum_hi[l];
            part_lo[l] += sum_lo[l];
        }
    }
    for (int l = 0; l < BOUND_LANES; l++) {
        sum_bracket(sum_lo[l], sum_hi[l], part_lo[l], part_hi[l], lo[l], hi[l]);
        if (!ok[l] || !(hi[l] < 3.4e38f)) {
            lo[l] = 0;
            hi[l] = __builtin_inff();
        }
    }
}

// The bounds are derived for the production form of the delay (f times the
// slope): no other form is bracketed.
static bool bounds_hold(const FIT_ENGINE& e) { return GRID_BOUNDS_DERIVED && e.delay_form == DELAY_LINEAR; }

// The model terms of the grid's candidates, and the points in use.
__attribute__((always_inline)) static inline void prepare_grid(FIT_ENGINE& e) {
    gather_points_in_use(e);
    // The term sets, renewed where a candidate-by-candidate run renews them,
    // so f^alpha and the terms kept for setup_freq_data end as they did.
    int sets = 0;
    for (int k = 0; k < NUM_CANDIDATES; k++) {
        if (k == 0 || e.alpha[k] != e.alpha[k - 1]) candidate_terms(e, 1, k, sets++);
        else if (e.tor[k] != e.tor[k - 1]) candidate_terms(e, 0, k, sets++);
        e.grid.set_of[k] = sets - 1;
    }
}

// Keeps lane l's candidate, just evaluated to its end, as the best so far.
static void keep_best(FIT_ENGINE& e, const LANE_SUMS& g, int l) {
    e.grid.ref_sum = g.sum[l];
    e.grid.ref_slope = g.slope[l];
    e.grid.ref_ok = true;
    for (int j = 0; j < e.grid.n_used; j++) {
        e.grid.ref_X[j] = e.grid.lane_X[j][l];
        e.grid.ref_R[j] = e.grid.lane_R[j][l];
        e.grid.ref_err[j] = e.grid.lane_err[j][l];
        e.grid.ref_ok = e.grid.ref_ok && e.grid.ref_R[j] > 0 && e.grid.ref_R[j] < 3.4e38f && __builtin_fabsf(e.grid.ref_X[j]) < 3.4e38f &&
                 __builtin_fabsf(e.grid.ref_err[j]) < 3.4e38f;
    }
}

// A grid whose candidate 0 is the last grid's winner at the same points has
// its error, slope and residuals already: the same operations on the same
// floats.
static void params_bits(FIT_ENGINE& e, int k, uint32_t* bits) {
    const float p[4] = {e.alpha[k], e.tor[k], e.Rinf[k], e.Rp[k]};
    __builtin_memcpy(bits, p, sizeof p);
}

static bool center_is_last_winner(FIT_ENGINE& e) {
    if (!e.grid.last_kept || e.grid.last_n_used != e.grid.n_used || e.grid.last_delay_form != e.delay_form) return false;
    uint32_t bits[4];
    params_bits(e, 0, bits);
    size_t points = e.grid.n_used * sizeof(float);
    return __builtin_memcmp(bits, e.grid.last_params, sizeof bits) == 0 && __builtin_memcmp(&e.sigma_Fi_2, &e.grid.last_sigma, 4) == 0 &&
           __builtin_memcmp(e.grid.used_freq, e.grid.last_freq, points) == 0 && __builtin_memcmp(e.grid.used_imp, e.grid.last_imp, points) == 0 &&
           __builtin_memcmp(e.grid.used_phase, e.grid.last_phase, points) == 0;
}

static void remember_winner(FIT_ENGINE& e, int best, float best_error) {
    e.grid.last_kept = best_error < 1e30f;  // a winner, whose evaluation is in ref_*
    if (!e.grid.last_kept) return;
    params_bits(e, best, e.grid.last_params);
    e.grid.last_n_used = e.grid.n_used;
    e.grid.last_sigma = e.sigma_Fi_2;
    e.grid.last_delay_form = e.delay_form;
    size_t points = e.grid.n_used * sizeof(float);
    __builtin_memcpy(e.grid.last_freq, e.grid.used_freq, points);
    __builtin_memcpy(e.grid.last_imp, e.grid.used_imp, points);
    __builtin_memcpy(e.grid.last_phase, e.grid.used_phase, points);
}

// Bounds of candidates cand[0 .. n-1], sixteen at a time.
__attribute__((always_inline)) static inline void bound_candidates(FIT_ENGINE& e, const int* cand, int n, float* lo, float* hi) {
    for (int i = 0; i < n; i += BOUND_LANES)
        bound_lanes(e, cand + i, n - i < BOUND_LANES ? n - i : BOUND_LANES, lo + i, hi + i);
}

// The grid's candidates in order: the current point alone (nothing to beat
// yet; the last grid's winner, when it is that), then the other 80 eight at
// a time. With BOUNDED the 80 are bracketed first and only those the bounds
// leave are evaluated. The copy for eight-double vectors takes the bounds;
// on narrower vectors they cost more than they save, but they give the same
// results there too (the tests run them so on any processor).
template <bool WIDE, bool BOUNDED>
__attribute__((always_inline)) static inline int fit_errors(FIT_ENGINE& e) {
    float best_error = 1e30f;
    int best = 0;  // when every candidate is abandoned the current point stays
    prepare_grid(e);
    int cand[NUM_CANDIDATES + BOUND_LANES] = {0};
    LANE_SUMS g;
    bool center_known = center_is_last_winner(e);
    if (center_known) {
        best_error = e.grid.ref_sum;
        e.Td = float(e.grid.ref_slope * 2.7777777777777777);
    } else {
        evaluate_lanes<WIDE>(e, cand, 1, best_error, g);
        if (g.open[0] && g.sum[0] < best_error) {
            best_error = g.sum[0];
            e.Td = float(g.slope[0] * 2.7777777777777777);
            keep_best(e, g, 0);
        }
    }
    int n = 0;
    for (int k = 1; k < NUM_CANDIDATES; k++) cand[n++] = k;
    if (BOUNDED && bounds_hold(e) && best_error < 1e30f && e.grid.ref_ok) {
        // A candidate whose lower bound lies above another's upper bound, or
        // above the current point's error, has a larger error than that one.
        float lo[NUM_CANDIDATES + BOUND_LANES], hi[NUM_CANDIDATES + BOUND_LANES];
        bound_candidates(e, cand, n, lo, hi);
        float smallest = best_error;
        for (int i = 0; i < n; i++)
            if (hi[i] < smallest) smallest = hi[i];
        int kept = 0;
        for (int i = 0; i < n; i++)
            if (!(lo[i] > smallest)) cand[kept++] = cand[i];
        n = kept;
    }
    for (int i = 0; i < n; i += LANES) {
        int count = n - i < LANES ? n - i : LANES;
        evaluate_lanes<WIDE>(e, cand + i, count, best_error, g);
        for (int l = 0; l < count; l++) {
            // A sum that is not a number never wins either.
            if (!g.open[l] || !(g.sum[l] < best_error)) continue;
            best_error = g.sum[l];
            best = cand[i + l];
            e.Td = float(g.slope[l] * 2.7777777777777777);
            keep_best(e, g, l);
        }
    }
    remember_winner(e, best, best_error);
    e.fit_error = best_error;
    return best;
}

bool grid_error_bounds(FIT_ENGINE& e, float* lo, float* hi) {
    if (!bounds_hold(e)) return false;
    prepare_grid(e);
    int cand[NUM_CANDIDATES + BOUND_LANES] = {0};
    LANE_SUMS g;
    evaluate_lanes<false>(e, cand, 1, 1e30f, g);
    grid_forget(e);  // what the next grid knows of this one is not kept
    if (!(g.open[0] && g.sum[0] < 1e30f)) return false;
    keep_best(e, g, 0);
    if (!e.grid.ref_ok) return false;
    for (int k = 1; k < NUM_CANDIDATES; k++) cand[k - 1] = k;
    float l[NUM_CANDIDATES + BOUND_LANES], h[NUM_CANDIDATES + BOUND_LANES];
    bound_candidates(e, cand, NUM_CANDIDATES - 1, l, h);
    for (int k = 1; k < NUM_CANDIDATES; k++) {
        lo[k] = l[k - 1];
        hi[k] = h[k - 1];
    }
    return true;
}

// ---- The reference: the search one candidate after the other ----------------
// Every candidate in order, its terms renewed as the candidate order asks,
// its sum abandoned as soon as it reaches the best error so far, the phase
// residuals from the C library's atan2: no lanes, no bounds, no table. The
// other copies must pick what it picks, with the same error and delay.

float grid_reference_error(FIT_ENGINE& e, int k, float give_up, float* slope) {
    float* X = e.grid.one_X;
    float* R = e.grid.one_R;
    float sum = 0;
    for (int i = 0; i < e.number_in_set; i++) {
        if (!e.in_use[i]) continue;
        cole_rx(e.sin_pi_alpha[i], e.cos_pi_alpha_1[i], e.Rp[k], e.Rinf[k], R[i], X[i]);
        sum += imp_error_ratio(e.freq[i], e.impedance[i], float(cole_magnitude(R[i], X[i]) - e.impedance[i]));
        if (sum >= give_up) return sum;
    }
    float A = 0;
    for (int i = 0; i < e.number_in_set; i++) {
        if (!e.in_use[i]) continue;
        e.phase_errors[i] = cole_phase_residual(e.phase[i], X[i], R[i]);
        if (e.freq[i] >= 150.0) A += delay_frequency(e.freq[i], e.delay_form) * e.phase_errors[i];
    }
    float s = delay_slope(e, A);
    *slope = s;
    for (int i = 0; i < e.number_in_set; i++) {
        if (!e.in_use[i]) continue;
        sum += phs_error_ratio(e.freq[i], e.impedance[i], e.phase_errors[i] - delay_frequency(e.freq[i], e.delay_form) * s);
        if (sum >= give_up) return sum;
    }
    return sum;
}

static int fit_errors_reference(FIT_ENGINE& e) {
    grid_forget(e);  // the lane copies' winner is not kept here
    float best_error = 1e30f;
    int best = 0;
    for (int k = 0; k < NUM_CANDIDATES; k++) {
        if (k == 0 || e.alpha[k] != e.alpha[k - 1]) setup_freq_data(e, 1, k);
        else if (e.tor[k] != e.tor[k - 1]) setup_freq_data(e, 0, k);
        float s = 0, sum = grid_reference_error(e, k, best_error, &s);
        if (!(sum < best_error)) continue;
        best_error = sum;
        best = k;
        e.Td = float(s * 2.7777777777777777);
    }
    e.fit_error = best_error;
    return best;
}

// ---- The copies and the choice among them -----------------------------------
// One copy of the lane search per instruction set: the same IEEE operations
// in each, so the same floats; the vectors only hold more of them at a time.
#if defined(__x86_64__) && defined(__GNUC__)
#if defined(__clang__)
#define KV_AVX512 __attribute__((target("arch=x86-64-v4"), min_vector_width(512)))
#else
#define KV_AVX512 __attribute__((target("arch=x86-64-v4,prefer-vector-width=512")))
#endif
#define KV_AVX2 __attribute__((target("avx2")))
KV_AVX512 static int fit_errors_avx512(FIT_ENGINE& e) { return fit_errors<true, true>(e); }
KV_AVX512 static int fit_errors_avx512_unbounded(FIT_ENGINE& e) { return fit_errors<true, false>(e); }
KV_AVX2 static int fit_errors_avx2(FIT_ENGINE& e) { return fit_errors<false, false>(e); }
KV_AVX2 static int fit_errors_avx2_bounded(FIT_ENGINE& e) { return fit_errors<false, true>(e); }
#endif
static int fit_errors_baseline(FIT_ENGINE& e) { return fit_errors<false, false>(e); }
static int fit_errors_baseline_bounded(FIT_ENGINE& e) { return fit_errors<false, true>(e); }

int grid_widest_isa() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const int widest = [] {
        __builtin_cpu_init();  // in case this runs before libgcc has looked at the processor
        // x86-64-v4 feature by feature: both compilers know these names.
        bool v4 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                  __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
                  __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx2") &&
                  __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2");
        return v4 ? GRID_AVX512 : __builtin_cpu_supports("avx2") ? GRID_AVX2 : GRID_BASELINE;
    }();
    return widest;
#else
    return GRID_BASELINE;
#endif
}

const char* grid_copy_name(int copy) {
    static const char* const names[] = {"reference", "baseline", "avx2", "avx512"};
    return copy >= GRID_REFERENCE && copy <= GRID_AVX512 ? names[copy] : "";
}

std::string grid_runnable_copies() {
    std::string list;
    for (int copy = GRID_REFERENCE; copy <= grid_widest_isa(); copy++)
        list += std::string(list.empty() ? "" : ", ") + grid_copy_name(copy);
    return list;
}

static int chosen_copy = -1;  // -1: auto

bool grid_choose(const char* name, std::string* error) {
    if (!name || !*name || !strcmp(name, "auto")) {
        chosen_copy = -1;
        return true;
    }
    for (int copy = GRID_REFERENCE; copy <= GRID_AVX512; copy++) {
        if (strcmp(name, grid_copy_name(copy)) != 0) continue;
        if (copy <= grid_widest_isa()) {
            chosen_copy = copy;
            return true;
        }
        *error = std::string("KAVREN_GRID=") + name + ": this processor cannot run that copy of the grid search; it runs " +
                 grid_runnable_copies() + " (or auto, the widest)";
        return false;
    }
    *error = std::string("KAVREN_GRID=") + name + ": no such copy of the grid search; this processor runs " +
             grid_runnable_copies() + " (or auto, the widest)";
    return false;
}

int grid_chosen_copy() { return chosen_copy < 0 ? grid_widest_isa() : chosen_copy; }

int compute_fit_errors_copy(FIT_ENGINE& e, int copy, bool bounded) {
    if (copy == GRID_REFERENCE) return fit_errors_reference(e);
#if defined(__x86_64__) && defined(__GNUC__)
    if (copy > grid_widest_isa()) copy = grid_widest_isa();
    if (copy == GRID_AVX512) return bounded ? fit_errors_avx512(e) : fit_errors_avx512_unbounded(e);
    if (copy == GRID_AVX2) return bounded ? fit_errors_avx2_bounded(e) : fit_errors_avx2(e);
#endif
    return bounded ? fit_errors_baseline_bounded(e) : fit_errors_baseline(e);
}

int compute_fit_errors_isa(FIT_ENGINE& e, int copy) { return compute_fit_errors_copy(e, copy, copy == GRID_AVX512); }

int compute_fit_errors(FIT_ENGINE& e) { return compute_fit_errors_isa(e, grid_chosen_copy()); }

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

int adjust_deltas(FIT_ENGINE& e, int best) {
    int result = 0;
    if (adjust_one(e.Rinf, best, &e.delta_Rinf, 10.0, 0.025)) result = 1;
    if (adjust_one(e.Rp, best, &e.delta_Rp, 5.0, 0.025)) result = 1;
    if (adjust_one(e.alpha, best, &e.delta_alpha, 0.025, 2.5e-05)) result = 1;
    if (adjust_one(e.tor, best, &e.delta_tor, 0.005, 1e-06)) result = 1;
    return result;
}

void reset_deltas(FIT_ENGINE& e, int restart) {
    int n = e.number_in_set;
    if (restart) {
        bool found = false;
        float R = 0;
        for (int i = 0; i < n; i++) {
            if (!e.in_use[i] || !(e.freq[i] <= 20.0)) continue;
            // a reading that is not a number is passed over
            if (e.impedance[i] == e.impedance[i] && (!found || e.impedance[i] > R)) {
                R = e.impedance[i];
                found = true;
            }
        }
        if (!found) R = e.Re;
        else e.Re = R;
        e.Rinf[0] = float(0.625 * R);
        e.Rp[0] = float(R * 0.3333333333333333);
        e.tor[0] = 0.031415926f;
        e.alpha[0] = 0.75f;
    }
    e.delta_tor = 0.001f;
    e.delta_Rinf = 2.0f;
    e.delta_Rp = 1.0f;
    e.delta_alpha = 0.005f;
    if (e.fit_progress && e.fit_progress->active_range) e.fit_progress->active_range(e);
    e.sigma_Fi_2 = 0;
    for (int i = 0; i < n; i++)
        if (e.in_use[i] && e.freq[i] >= 150.0) {
            float g = delay_frequency(e.freq[i], e.delay_form);
            e.sigma_Fi_2 += g * g;
        }
}

int obtain_fit(FIT_ENGINE& e) {
    for (int iteration = 1;; iteration++) {
        e.fit_limited = 0;
        if (setup_deltas(e.alpha, e.delta_alpha, 0.45f, 1.0f, 27) == -1) e.fit_limited = 1;
        if (setup_deltas(e.tor, e.delta_tor, 0.001f, 0.5f, 9) != 0) e.fit_limited = 1;
        if (setup_deltas(e.Rinf, e.delta_Rinf, 10.0f, 10000.0f, 3) != 0) e.fit_limited = 1;
        if (setup_deltas(e.Rp, e.delta_Rp, 10.0f, float(2.5 * e.Rinf[0]), 1) != 0) e.fit_limited = 1;

        int best = compute_fit_errors(e);
        int moved = adjust_deltas(e, best);
        e.alpha0 = float(e.alpha[0] * HALF_PI);
        e.sinalpha0 = float(dsin(e.alpha0));
        e.cosalpha0 = float(dcos(e.alpha0));

        if (iteration > 300) {  // at most 301 iterations per search
            best = 0;
            moved = 0;
        }
        if (best != 0 || moved == 0) compute_base_data(e);
        if (e.fit_progress && e.fit_progress->stop && e.fit_progress->stop(e)) return 1;
        if (best == 0 && moved == 0) return 0;
    }
}
