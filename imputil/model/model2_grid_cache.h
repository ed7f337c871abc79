// The grid search's work and what it keeps from one grid to the next
// (GRID_CACHE), one per engine: only model2_grid.cpp reads or writes it.
#pragma once
#include <cstdint>

#include "imputil/model/model2_sizes.h"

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
    bool ref_ok = false;

    // The last grid's winner, as the bits of its parameters and of the points
    // and delay sum it was evaluated with, and its delay form (last_delay_form,
    // below); its evaluation is in ref_*.
    bool last_kept = false;
    uint32_t last_params[4];
    int last_n_used;
    float last_sigma;
    float last_freq[PADDED], last_imp[PADDED], last_phase[PADDED];

    // The reference copy's model values of the candidate it evaluates.
    float one_X[MAX_POINTS], one_R[MAX_POINTS];

    // The delay frequency of each listed point (delay_frequency: f itself in
    // production), and the delay form of the last winner. Last, so that the
    // arrays above keep their places (and their speed) whatever is added here.
    float used_delay[PADDED];
    int last_delay_form;
};
