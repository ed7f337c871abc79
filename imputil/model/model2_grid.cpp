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

constexpr int PADDED = MAX_POINTS + 8;  // per-point work, room for a vector beyond the last
constexpr int LANES = 8;                // candidates evaluated side by side
constexpr int BOUND_LANES = 16;         // candidates bounded side by side

// Everything the grid keeps, in one place. Most of it is work of one grid,
// rewritten by each grid before it is read. Two things outlive a grid: the
// terms of the last refresh (setup_freq_data's, which a candidate that
// changes only tor takes on) and the last grid's winner, which the next grid
// takes as its candidate 0 when it is that model at the same points.
// grid_forget is the one place that drops the winner: whatever evaluates a
// grid without keeping it (the reference copy, the bounds for the tests)
// calls it.
struct GRID_CACHE {
    // The terms of the last refresh: sin and cos of alpha pi/2.
    float refresh_S, refresh_C;

    // The points in use, gathered once per grid in index order: their
    // values, their weights (which depend only on the point) and whether they
    // lie at 150 kHz or above, where the delay slope is read. The
    // per-candidate work runs over these compact lists.
    int n_used, n_high;
    int used_index[MAX_POINTS];  // point of list entry j
    int high_entry[MAX_POINTS];  // list entries at 150 kHz or above, in order
    bool used_high[MAX_POINTS];  // entry j is one of them
    float used_freq[PADDED], used_imp[PADDED], used_phase[PADDED];
    double used_imp_w[PADDED], used_phs_w[PADDED];
    float used_fa[PADDED];  // f^alpha of the last refresh

    // The model terms of the grid: one set per run of candidates that share
    // alpha and tor, set_of[k] being candidate k's.
    float set_sin[NUM_CANDIDATES][PADDED], set_cos[NUM_CANDIDATES][PADDED];
    int set_of[NUM_CANDIDATES];

    // The lanes: each lane's terms, model and phase residual, point by point.
    alignas(32) float lane_sin[PADDED][LANES], lane_cos[PADDED][LANES];
    alignas(32) float lane_X[PADDED][LANES], lane_R[PADDED][LANES], lane_err[PADDED][LANES];

    // The bounds' lanes: terms, residuals and their allowances.
    alignas(64) float bound_sin[PADDED][BOUND_LANES], bound_cos[PADDED][BOUND_LANES];
    alignas(64) float bound_res[PADDED][BOUND_LANES], bound_dres[PADDED][BOUND_LANES];

    // The best candidate so far, its whole evaluation kept: it is the bounds'
    // reference while it is candidate 0, and the next grid is centred on it.
    // It serves as the bounds' reference only where its model lies in the
    // right half plane at every point (ref_ok).
    float ref_X[PADDED], ref_R[PADDED], ref_err[PADDED];
    float ref_sum, ref_slope;
    bool ref_ok;

    // The last grid's winner, as the bits of its parameters and of the points
    // and delay sum it was evaluated with (its evaluation is in ref_*).
    bool last_kept;
    uint32_t last_params[4];
    int last_n_used;
    float last_sigma;
    float last_freq[PADDED], last_imp[PADDED], last_phase[PADDED];

    // The reference copy's model values of the candidate it evaluates.
    float one_X[MAX_POINTS], one_R[MAX_POINTS];
};
static GRID_CACHE grid;

static void grid_forget() {
    grid.last_kept = false;
    grid.ref_ok = false;
}

void setup_freq_data(int refresh, int k) {
    int n = number_in_set;
    if (refresh) {
        float t = alpha[k] * HALF_PI;
        grid.refresh_S = float(dsin(t));
        grid.refresh_C = float(dcos(t));
        for (int i = 0; i < n; i++)
            if (in_use[i]) freq_alpha[i] = _pow(i, alpha[k]);
    }
    float K = float(dpow(tor[k], alpha[k]));
    for (int i = 0; i < n; i++)
        if (in_use[i]) cole_point_terms(freq_alpha[i], K, grid.refresh_S, grid.refresh_C, sin_pi_alpha[i], cos_pi_alpha_1[i]);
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

static void gather_points_in_use() {
    grid.n_used = grid.n_high = 0;
    for (int i = 0; i < number_in_set; i++) {
        if (!in_use[i]) continue;
        int j = grid.n_used++;
        grid.used_index[j] = i;
        grid.used_freq[j] = freq[i];
        grid.used_imp[j] = impedance[i];
        grid.used_phase[j] = phase[i];
        grid.used_imp_w[j] = imp_weight(freq[i], impedance[i]);
        grid.used_phs_w[j] = phs_weight(freq[i], impedance[i]);
        grid.used_high[j] = freq[i] >= 150.0;
        if (grid.used_high[j]) grid.high_entry[grid.n_high++] = j;
    }
}

// The terms of every listed point for candidate k into set s, as
// setup_freq_data.
__attribute__((always_inline)) static inline void candidate_terms(int refresh, int k, int s) {
    if (refresh) {
        float t = alpha[k] * HALF_PI;
        grid.refresh_S = float(dsin(t));
        grid.refresh_C = float(dcos(t));
        for (int j = 0; j < grid.n_used; j++) grid.used_fa[j] = _pow(grid.used_index[j], alpha[k]);
    }
    float K = float(dpow(tor[k], alpha[k]));
    for (int j = 0; j < grid.n_used; j++) cole_point_terms(grid.used_fa[j], K, grid.refresh_S, grid.refresh_C, grid.set_sin[s][j], grid.set_cos[s][j]);
}

// The delay slope through the origin of the phase residuals against
// frequency at 150 kHz and above. When no point in use remains there (after
// removals), the delay cannot be seen in the data: it is taken as none.
static float delay_slope(float A) {
    if (!(sigma_Fi_2 > 0)) return 0.0f;
    return A / sigma_Fi_2;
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
__attribute__((always_inline)) static inline void fill_lanes(const int* cand, int count, float* rp, float* rinf,
                                                             float (*S)[N], float (*C)[N]) {
    static_assert(sizeof(VF) == N * sizeof(float) && sizeof(VI) == N * sizeof(int), "one element per lane");
    int a = grid.set_of[cand[0]], c = grid.set_of[cand[count - 1]];
    VI from_b, from_c;
    for (int l = 0; l < N; l++) {
        int k = cand[l < count ? l : 0];
        rp[l] = Rp[k];
        rinf[l] = Rinf[k];
        from_b[l] = grid.set_of[k] == a + 1 ? -1 : 0;
        from_c[l] = grid.set_of[k] == a + 2 ? -1 : 0;
    }
    if (c - a > 2) {
        for (int l = 0; l < N; l++) {
            int s = grid.set_of[cand[l < count ? l : 0]];
            for (int j = 0; j < grid.n_used; j++) {
                S[j][l] = grid.set_sin[s][j];
                C[j][l] = grid.set_cos[s][j];
            }
        }
        return;
    }
    int b = a + 1 < c ? a + 1 : c;
    for (int j = 0; j < grid.n_used; j++) {
        VF sa, sb, sc, ca, cb, cc;
        for (int l = 0; l < N; l++) {
            sa[l] = grid.set_sin[a][j], sb[l] = grid.set_sin[b][j], sc[l] = grid.set_sin[c][j];
            ca[l] = grid.set_cos[a][j], cb[l] = grid.set_cos[b][j], cc[l] = grid.set_cos[c][j];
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
__attribute__((always_inline)) static inline void lane_residuals(int j, const bool* four_open) {
    if (WIDE) {
        phase_residuals8(grid.used_phase[j], grid.lane_X[j], grid.lane_R[j], grid.lane_err[j]);
        return;
    }
    float ph[4] = {grid.used_phase[j], grid.used_phase[j], grid.used_phase[j], grid.used_phase[j]};
    for (int q = 0; q < LANES / 4; q++)
        if (four_open[q]) phase_residuals4(ph, grid.lane_X[j] + 4 * q, grid.lane_R[j] + 4 * q, grid.lane_err[j] + 4 * q);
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
__attribute__((always_inline)) static inline void evaluate_lanes(const int* cand, int count, float limit,
                                                                  LANE_SUMS& out) {
    float rp[LANES], rinf[LANES];
    bool four_open[LANES / 4];
    bool* open = out.open;
    float* sum = out.sum;
    for (int l = 0; l < LANES; l++) {
        open[l] = l < count;  // a lane beyond count is closed
        sum[l] = 0;
    }
    fill_lanes<LANES, kv_v8f, kv_v8i>(cand, count, rp, rinf, grid.lane_sin, grid.lane_cos);
    for (int b = 0; b < grid.n_used; b += CHECK) {
        int end = grid.n_used - b < CHECK ? grid.n_used : b + CHECK;
        for (int j = b; j < end; j++) {
            for (int l = 0; l < LANES; l++) {
                float R, X;
                cole_rx(grid.lane_sin[j][l], grid.lane_cos[j][l], rp[l], rinf[l], R, X);
                grid.lane_X[j][l] = X;
                grid.lane_R[j][l] = R;
                float err = float(cole_magnitude(R, X) - grid.used_imp[j]);
                sum[l] += weighted_square(err, grid.used_imp_w[j]);
            }
        }
        if (!close_lanes(open, four_open, sum, limit)) return;
    }
    // The phase residuals four lanes at a time, only for the fours with a
    // lane open: first at the points the delay slope needs, the others as far
    // as the sums get. A closed lane may so add terms never computed: its sum
    // means nothing from then on, and is never looked at again.
    for (int h = 0; h < grid.n_high; h++) lane_residuals<WIDE>(grid.high_entry[h], four_open);
    float A[LANES] = {};
    for (int h = 0; h < grid.n_high; h++) {
        int e = grid.high_entry[h];
        for (int l = 0; l < LANES; l++) A[l] += grid.used_freq[e] * grid.lane_err[e][l];
    }
    float* s = out.slope;
    for (int l = 0; l < LANES; l++) s[l] = delay_slope(A[l]);

    for (int b = 0; b < grid.n_used; b += CHECK) {
        int end = grid.n_used - b < CHECK ? grid.n_used : b + CHECK;
        for (int j = b; j < end; j++)
            if (!grid.used_high[j]) lane_residuals<WIDE>(j, four_open);
        for (int j = b; j < end; j++)
            for (int l = 0; l < LANES; l++)
                sum[l] += weighted_square(grid.lane_err[j][l] - grid.used_freq[j] * s[l], grid.used_phs_w[j]);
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

__attribute__((always_inline)) static inline void bound_lanes(const int* cand, int count, float* lo, float* hi) {
    float rp[BOUND_LANES], rinf[BOUND_LANES];
    fill_lanes<BOUND_LANES, kv_v16f, kv_v16i>(cand, count, rp, rinf, grid.bound_sin, grid.bound_cos);
    float sum_lo[BOUND_LANES] = {}, sum_hi[BOUND_LANES] = {};
    float part_lo[BOUND_LANES] = {}, part_hi[BOUND_LANES] = {};  // sums of the partial sums
    int ok[BOUND_LANES];
    for (int l = 0; l < BOUND_LANES; l++) ok[l] = 1;
    for (int j = 0; j < grid.n_used; j++) {
        double x0 = grid.ref_X[j], r0 = grid.ref_R[j];
        float e0 = grid.ref_err[j], Z = grid.used_imp[j], de0 = reference_allowance(e0);
        double wm = grid.used_imp_w[j];
        for (int l = 0; l < BOUND_LANES; l++) {
            float R, X;
            cole_rx(grid.bound_sin[j][l], grid.bound_cos[j][l], rp[l], rinf[l], R, X);
            // The magnitude term exactly as the grid computes it.
            float t = weighted_square(float(cole_magnitude(R, X) - Z), wm);
            sum_hi[l] += t;
            sum_lo[l] += t;
            part_hi[l] += sum_hi[l];
            part_lo[l] += sum_lo[l];

            bool usable;
            float turn = turn_degrees(turn_ratio(x0, r0, X, R, usable));
            ok[l] &= usable;
            float e = e0 - turn;
            grid.bound_res[j][l] = e;
            grid.bound_dres[j][l] = residual_allowance(turn, e, de0);
        }
    }
    float A[BOUND_LANES] = {}, dA[BOUND_LANES] = {}, absA[BOUND_LANES] = {}, slope[BOUND_LANES], ds[BOUND_LANES];
    for (int h = 0; h < grid.n_high; h++) {
        int e = grid.high_entry[h];
        for (int l = 0; l < BOUND_LANES; l++) {
            A[l] += grid.used_freq[e] * grid.bound_res[e][l];
            dA[l] += grid.used_freq[e] * grid.bound_dres[e][l];
            absA[l] += grid.used_freq[e] * __builtin_fabsf(grid.bound_res[e][l]);
        }
    }
    for (int l = 0; l < BOUND_LANES; l++) {
        slope[l] = delay_slope(A[l]);
        ds[l] = slope_allowance(dA[l], absA[l], slope[l], grid.n_high, sigma_Fi_2);
    }
    for (int j = 0; j < grid.n_used; j++) {
        float f = grid.used_freq[j], W = float(grid.used_phs_w[j] * grid.used_phs_w[j]);
        for (int l = 0; l < BOUND_LANES; l++) {
            float r = __builtin_fabsf(grid.bound_res[j][l] - f * slope[l]);
            float d = term_allowance(grid.bound_dres[j][l], f, ds[l], slope[l], r);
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

// The model terms of the grid's candidates, and the points in use.
__attribute__((always_inline)) static inline void prepare_grid() {
    gather_points_in_use();
    // The term sets, renewed where a candidate-by-candidate run renews them,
    // so f^alpha and the terms kept for setup_freq_data end as they did.
    int sets = 0;
    for (int k = 0; k < NUM_CANDIDATES; k++) {
        if (k == 0 || alpha[k] != alpha[k - 1]) candidate_terms(1, k, sets++);
        else if (tor[k] != tor[k - 1]) candidate_terms(0, k, sets++);
        grid.set_of[k] = sets - 1;
    }
}

// Keeps lane l's candidate, just evaluated to its end, as the best so far.
static void keep_best(const LANE_SUMS& g, int l) {
    grid.ref_sum = g.sum[l];
    grid.ref_slope = g.slope[l];
    grid.ref_ok = true;
    for (int j = 0; j < grid.n_used; j++) {
        grid.ref_X[j] = grid.lane_X[j][l];
        grid.ref_R[j] = grid.lane_R[j][l];
        grid.ref_err[j] = grid.lane_err[j][l];
        grid.ref_ok = grid.ref_ok && grid.ref_R[j] > 0 && grid.ref_R[j] < 3.4e38f && __builtin_fabsf(grid.ref_X[j]) < 3.4e38f &&
                 __builtin_fabsf(grid.ref_err[j]) < 3.4e38f;
    }
}

// A grid whose candidate 0 is the last grid's winner at the same points has
// its error, slope and residuals already: the same operations on the same
// floats.
static void params_bits(int k, uint32_t* bits) {
    const float p[4] = {alpha[k], tor[k], Rinf[k], Rp[k]};
    __builtin_memcpy(bits, p, sizeof p);
}

static bool center_is_last_winner() {
    if (!grid.last_kept || grid.last_n_used != grid.n_used) return false;
    uint32_t bits[4];
    params_bits(0, bits);
    size_t points = grid.n_used * sizeof(float);
    return __builtin_memcmp(bits, grid.last_params, sizeof bits) == 0 && __builtin_memcmp(&sigma_Fi_2, &grid.last_sigma, 4) == 0 &&
           __builtin_memcmp(grid.used_freq, grid.last_freq, points) == 0 && __builtin_memcmp(grid.used_imp, grid.last_imp, points) == 0 &&
           __builtin_memcmp(grid.used_phase, grid.last_phase, points) == 0;
}

static void remember_winner(int best, float best_error) {
    grid.last_kept = best_error < 1e30f;  // a winner, whose evaluation is in ref_*
    if (!grid.last_kept) return;
    params_bits(best, grid.last_params);
    grid.last_n_used = grid.n_used;
    grid.last_sigma = sigma_Fi_2;
    size_t points = grid.n_used * sizeof(float);
    __builtin_memcpy(grid.last_freq, grid.used_freq, points);
    __builtin_memcpy(grid.last_imp, grid.used_imp, points);
    __builtin_memcpy(grid.last_phase, grid.used_phase, points);
}

// Bounds of candidates cand[0 .. n-1], sixteen at a time.
__attribute__((always_inline)) static inline void bound_candidates(const int* cand, int n, float* lo, float* hi) {
    for (int i = 0; i < n; i += BOUND_LANES)
        bound_lanes(cand + i, n - i < BOUND_LANES ? n - i : BOUND_LANES, lo + i, hi + i);
}

// The grid's candidates in order: the current point alone (nothing to beat
// yet; the last grid's winner, when it is that), then the other 80 eight at
// a time. With BOUNDED the 80 are bracketed first and only those the bounds
// leave are evaluated. The copy for eight-double vectors takes the bounds;
// on narrower vectors they cost more than they save, but they give the same
// results there too (the tests run them so on any processor).
template <bool WIDE, bool BOUNDED>
__attribute__((always_inline)) static inline int fit_errors() {
    float best_error = 1e30f;
    int best = 0;  // when every candidate is abandoned the current point stays
    prepare_grid();
    int cand[NUM_CANDIDATES + BOUND_LANES] = {0};
    LANE_SUMS g;
    bool center_known = center_is_last_winner();
    if (center_known) {
        best_error = grid.ref_sum;
        Td = float(grid.ref_slope * 2.7777777777777777);
    } else {
        evaluate_lanes<WIDE>(cand, 1, best_error, g);
        if (g.open[0] && g.sum[0] < best_error) {
            best_error = g.sum[0];
            Td = float(g.slope[0] * 2.7777777777777777);
            keep_best(g, 0);
        }
    }
    int n = 0;
    for (int k = 1; k < NUM_CANDIDATES; k++) cand[n++] = k;
    if (BOUNDED && GRID_BOUNDS_DERIVED && best_error < 1e30f && grid.ref_ok) {
        // A candidate whose lower bound lies above another's upper bound, or
        // above the current point's error, has a larger error than that one.
        float lo[NUM_CANDIDATES + BOUND_LANES], hi[NUM_CANDIDATES + BOUND_LANES];
        bound_candidates(cand, n, lo, hi);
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
        evaluate_lanes<WIDE>(cand + i, count, best_error, g);
        for (int l = 0; l < count; l++) {
            // A sum that is not a number never wins either.
            if (!g.open[l] || !(g.sum[l] < best_error)) continue;
            best_error = g.sum[l];
            best = cand[i + l];
            Td = float(g.slope[l] * 2.7777777777777777);
            keep_best(g, l);
        }
    }
    remember_winner(best, best_error);
    fit_error = best_error;
    return best;
}

bool grid_error_bounds(float* lo, float* hi) {
    if (!GRID_BOUNDS_DERIVED) return false;
    prepare_grid();
    int cand[NUM_CANDIDATES + BOUND_LANES] = {0};
    LANE_SUMS g;
    evaluate_lanes<false>(cand, 1, 1e30f, g);
    grid_forget();  // what the next grid knows of this one is not kept
    if (!(g.open[0] && g.sum[0] < 1e30f)) return false;
    keep_best(g, 0);
    if (!grid.ref_ok) return false;
    for (int k = 1; k < NUM_CANDIDATES; k++) cand[k - 1] = k;
    float l[NUM_CANDIDATES + BOUND_LANES], h[NUM_CANDIDATES + BOUND_LANES];
    bound_candidates(cand, NUM_CANDIDATES - 1, l, h);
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

float grid_reference_error(int k, float give_up, float* slope) {
    float* X = grid.one_X;
    float* R = grid.one_R;
    float sum = 0;
    for (int i = 0; i < number_in_set; i++) {
        if (!in_use[i]) continue;
        cole_rx(sin_pi_alpha[i], cos_pi_alpha_1[i], Rp[k], Rinf[k], R[i], X[i]);
        sum += imp_error_ratio(freq[i], impedance[i], float(cole_magnitude(R[i], X[i]) - impedance[i]));
        if (sum >= give_up) return sum;
    }
    float A = 0;
    for (int i = 0; i < number_in_set; i++) {
        if (!in_use[i]) continue;
        phase_errors[i] = cole_phase_residual(phase[i], X[i], R[i]);
        if (freq[i] >= 150.0) A += freq[i] * phase_errors[i];
    }
    float s = delay_slope(A);
    *slope = s;
    for (int i = 0; i < number_in_set; i++) {
        if (!in_use[i]) continue;
        sum += phs_error_ratio(freq[i], impedance[i], phase_errors[i] - freq[i] * s);
        if (sum >= give_up) return sum;
    }
    return sum;
}

static int fit_errors_reference() {
    grid_forget();  // the lane copies' winner is not kept here
    float best_error = 1e30f;
    int best = 0;
    for (int k = 0; k < NUM_CANDIDATES; k++) {
        if (k == 0 || alpha[k] != alpha[k - 1]) setup_freq_data(1, k);
        else if (tor[k] != tor[k - 1]) setup_freq_data(0, k);
        float s = 0, sum = grid_reference_error(k, best_error, &s);
        if (!(sum < best_error)) continue;
        best_error = sum;
        best = k;
        Td = float(s * 2.7777777777777777);
    }
    fit_error = best_error;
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
KV_AVX512 static int fit_errors_avx512() { return fit_errors<true, true>(); }
KV_AVX512 static int fit_errors_avx512_unbounded() { return fit_errors<true, false>(); }
KV_AVX2 static int fit_errors_avx2() { return fit_errors<false, false>(); }
KV_AVX2 static int fit_errors_avx2_bounded() { return fit_errors<false, true>(); }
#endif
static int fit_errors_baseline() { return fit_errors<false, false>(); }
static int fit_errors_baseline_bounded() { return fit_errors<false, true>(); }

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

int compute_fit_errors_copy(int copy, bool bounded) {
    if (copy == GRID_REFERENCE) return fit_errors_reference();
#if defined(__x86_64__) && defined(__GNUC__)
    if (copy > grid_widest_isa()) copy = grid_widest_isa();
    if (copy == GRID_AVX512) return bounded ? fit_errors_avx512() : fit_errors_avx512_unbounded();
    if (copy == GRID_AVX2) return bounded ? fit_errors_avx2_bounded() : fit_errors_avx2();
#endif
    return bounded ? fit_errors_baseline_bounded() : fit_errors_baseline();
}

int compute_fit_errors_isa(int copy) { return compute_fit_errors_copy(copy, copy == GRID_AVX512); }

int compute_fit_errors() { return compute_fit_errors_isa(grid_chosen_copy()); }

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
    if (fit_progress && fit_progress->active_range) fit_progress->active_range();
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
        if (fit_progress && fit_progress->stop && fit_progress->stop()) return 1;
        if (best == 0 && moved == 0) return 0;
    }
}
