// The Cole-Cole fitting engine: fits
//     Z(f) = Rinf + Rp / (1 + (j f tor)^alpha),   f in kHz, tor in 1/kHz
// to one data set by an adaptive 81-candidate grid search, estimates the
// measurement delay Td from the high-frequency phase residuals, grades the
// fit and removes poorly fitting frequencies stage by stage.
//
// All arithmetic is in 32-bit floats with double constants; the results
// depend on the order of operations as written (built with -ffp-contract=off).
//
// Using it (every fit of a data set goes so):
//     FIT_ENGINE& engine = ...;    // one per thread, reused from set to set
//     FIT_RESULT fit;
//     if (fit_set(engine, n, freq, magnitude, phase, fit) == 0) {
//         ...                      // 0: complete, fit holds everything it yields
//     }
// The whole state of a fit is in its FIT_ENGINE: engines in different threads
// fit side by side, and nothing else is written during a fit (the grid copy
// chosen at start-up, grid_choose, is only read). The engine is large
// (some 1.2 MB): keep it off the stack, and reuse it, whose power
// table keeps the rows of the frequencies of the set before. The screen's
// progress and ESC come in through a FIT_PROGRESS given to fit_set; without
// one the engine draws and reads nothing.
#pragma once
#include <cstdint>
#include <string>

#include "imputil/model/fstpow.h"
#include "imputil/model/model2_grid_cache.h"
#include "imputil/model/model2_sizes.h"

// The fit status levels, best first: the one place they are named. Up to
// FIT_MARGINAL a fit is shown as it is; FIT_QUESTIONABLE is plotted and
// kept, but doubtful; FIT_INVALID has no results to use.
constexpr int16_t FIT_EXCELLENT = 0;
constexpr int16_t FIT_GOOD = 1;
constexpr int16_t FIT_MARGINAL = 2;
constexpr int16_t FIT_QUESTIONABLE = 3;
constexpr int16_t FIT_INVALID = 4;
// A status that names one of the levels (fit_status is -1 before any fit).
inline bool fit_status_known(int status) { return status >= FIT_EXCELLENT && status <= FIT_INVALID; }
// The results of a fit of this status may be used (plotted, joined, shown).
inline bool fit_status_usable(int status) { return fit_status_known(status) && status < FIT_INVALID; }

// Text of a fit status FIT_EXCELLENT..FIT_INVALID ("Excellent Fit" ... "COULD
// NOT OBTAIN A VALID FIT - DO NOT USE RESULTS"), "" for any other value.
// Defined with the engine.
const char* fit_status_text(int status);

// The results and grade of the current parameters: what a stage keeps
// besides the grid's centre (Rinf[0], Rp[0], alpha[0], tor[0]). The engine
// is one (its base), so that a stage is saved and taken back whole, as one
// assignment.
struct FIT_STATE {
    float Td = 0;  // time delay, microseconds
    float Re = 0, Ri = 0;  // Recf and Ricf, ohm
    float Cm = 0;  // membrane capacitance, farad
    float Fc = 0;  // characteristic frequency, kHz
    float DA = 0;  // depression angle, degrees
    float fit_r = 0, fit_error = 0;
    float alpha0 = 0, cosalpha0 = 0, sinalpha0 = 0;  // alpha[0] * pi/2, its cos and sin
    int16_t fit_status = -1;  // FIT_EXCELLENT .. FIT_INVALID; -1 before any fit
    int16_t fit_limited = 0;  // a parameter sat on a search bound
};

struct FIT_ENGINE;

// ---- Progress ------------------------------------------------------------------
// What a fit shows while it runs, and whether it is to stop: the fitting
// screen passes its own (fit_screen_progress, model.h), which draws rows 7, 8
// and the fit lines and reads ESC; a run without a screen passes none, and
// the engine then draws nothing and reads no key. Any member may be null.
// Each is handed the engine it reports on, to read and never to change.
// Nothing of the console is inside the engine.
struct FIT_PROGRESS {
    void (*active_range)(const FIT_ENGINE&);  // at the start of every search
    void (*fit_line)(const FIT_ENGINE&);      // each step's results, on row line_number
    void (*clear_line)(const FIT_ENGINE&);    // a rejected test's line taken off row line_number
    bool (*stop)(const FIT_ENGINE&);          // polled once per search iteration: true aborts the fit
};

// ---- The engine's state: everything one fit reads and writes ---------------
// A default-constructed engine is all zeros (nothing loaded, no winner kept).
// Its results (Re, Ri, Cm, Td, Fc, DA, fit_r, fit_error, fit_status, ...) are
// those of its FIT_STATE.
struct FIT_ENGINE : FIT_STATE {
    // -- The loaded data set and per-point work
    float freq[MAX_POINTS] = {};       // kHz
    float impedance[MAX_POINTS] = {};  // measured magnitude, ohm
    float phase[MAX_POINTS] = {};      // measured phase, degrees
    int16_t in_use[MAX_POINTS] = {};   // 1 = the point takes part in the fit
    float freq_alpha[MAX_POINTS] = {};      // f^alpha of the current candidate
    float cos_pi_alpha_1[MAX_POINTS] = {};  // (1 + c C) / D
    float sin_pi_alpha[MAX_POINTS] = {};    // c S / D
    float phase_errors[MAX_POINTS] = {};    // phase residual, degrees
    float imp_errors[MAX_POINTS] = {};      // model magnitude - measured, ohm

    int16_t number_in_set = 0;      // points loaded
    float number_being_fitted = 0;  // points in use
    float sigma_Fi_2 = 0;           // sum of g^2 (g: delay_frequency) over the points in use at >= 150 kHz

    // -- Search grid: entry 0 is the current value
    float Rinf[NUM_CANDIDATES] = {}, Rp[NUM_CANDIDATES] = {}, alpha[NUM_CANDIDATES] = {},
          tor[NUM_CANDIDATES] = {};
    float delta_Rinf = 0, delta_Rp = 0, delta_alpha = 0, delta_tor = 0;

    // -- Stage control
    int16_t deleted = 0;       // frequencies removed so far
    int16_t last_deleted = 0;  // point removed last
    int16_t testing_flag = 0;  // 0 fitting a stage, 1..4 testing removal candidate 1..4
    int16_t line_number = 10;  // screen row of the current fit line; loading sets 10
    float prev_fit_error = 0;  // error of the last accepted stage

    // Removal candidates, slots 1..candidate_count.
    int candidate_count = 0;
    float testing_freqs[NUM_SLOTS] = {};  // 0.0 ends the list
    int16_t testing_point[NUM_SLOTS] = {};
    float testing_error[NUM_SLOTS] = {};  // score, then the error of the test fit
    float tested_Rp[NUM_SLOTS] = {}, tested_Rinf[NUM_SLOTS] = {}, tested_alpha[NUM_SLOTS] = {},
          tested_tor[NUM_SLOTS] = {};

    // -- History: stage 0 = all frequencies, stage s = after the s-th removal
    float H_Re[MAX_HISTORY] = {}, H_Ri[MAX_HISTORY] = {}, H_Cm[MAX_HISTORY] = {}, H_Td[MAX_HISTORY] = {},
          H_alpha[MAX_HISTORY] = {}, H_r[MAX_HISTORY] = {}, H_Fc[MAX_HISTORY] = {}, H_DA[MAX_HISTORY] = {};
    float H_Rinf[MAX_HISTORY] = {}, H_Rp[MAX_HISTORY] = {}, H_tor[MAX_HISTORY] = {};  // with H_alpha: the centre
    int16_t H_deleted[MAX_HISTORY] = {};  // point removed to reach the stage (stage 0: -1)
    FIT_STATE H_state[MAX_HISTORY] = {};  // the rest of the stage

    // -- The form of the delay term (model2_cole.h): DELAY_LINEAR in production;
    // a setting of the engine, which loading leaves as it is.
    int16_t delay_form = 0;

    // -- The progress of the fit that runs (model_data sets it for its run)
    const FIT_PROGRESS* fit_progress = nullptr;

    // -- The search's own tables
    GRID_CACHE grid;  // the grid's work and its last winner
    POW_TABLE pow;    // powers of the loaded frequencies
};

// ---- A completed fit, whole ------------------------------------------------
// What a fit yields, as the result files, the report and the export take it:
// every value exactly as the engine holds it (floats, not rounded for
// display). A plain structure of fixed size, so that it can be copied as
// bytes (the batch command's workers hand it back that way).
struct FIT_POINT {
    float freq;        // kHz, as loaded
    float impedance;   // measured magnitude, ohm
    float phase;       // measured phase, degrees
    float calc_z;      // calc_impedance of the final fit, ohm
    float calc_phase;  // calc_phase of the final fit (delay term included), degrees
    int16_t in_use;    // 1 = took part in the final fit, 0 = removed
};
// Stage 0 is the fit with all frequencies, stage s the fit after the s-th
// removal.
struct FIT_STAGE {
    int16_t removed_point;  // point removed to reach the stage; -1 at stage 0
    float removed;          // its frequency, kHz; -1 at stage 0
    float fit_r, recf, ricf, rinf, cm, td, alpha, fc, da;
};
// The parameters a fit adjusts: rinf, rp, alpha, tor and the delay td.
constexpr int FIT_PARAM_COUNT = 5;
struct FIT_RESULT {
    // The model's parameters: Z(f) = rinf + rp / (1 + (j f tor)^alpha).
    float rinf, rp, alpha, tor;
    float r0;         // rinf + rp, ohm (the same value as recf)
    float recf, ricf; // ohm
    float cm;         // membrane capacitance, farad
    float td;         // time delay, microseconds
    float fc;         // characteristic frequency, kHz
    float da;         // depression angle, degrees
    float fit_r;
    float fit_error;  // root mean square of the weighted errors
    int16_t status;   // fit status 0-4 (fit_status_text)
    int16_t limited;  // a parameter sat on a search bound in the last search
    int16_t points;       // points loaded: point[0 .. points-1]
    int16_t points_used;  // of them in use in the final fit
    int16_t stages;       // stage[0 .. stages-1]: one more than the removals
    FIT_POINT point[MAX_POINTS];
    FIT_STAGE stage[MAX_HISTORY];
};

// ---- The door ------------------------------------------------------------------
// Fits one set: n points (at most MAX_POINTS - 1 are taken) in kHz, ohm and
// degrees. 0: complete, and fit holds everything the fit yields; 1: stopped
// by progress->stop, and fit is left as it was. Touches nothing but e and fit.
int fit_set(FIT_ENGINE& e, int n, const float* freq_khz, const float* magnitude, const float* phase_deg,
            FIT_RESULT& fit, const FIT_PROGRESS* progress = nullptr);

// ---- The steps of fit_set, for the tests that take the engine apart ----------
// Loads one data set as every fit starts (model2_load.cpp): all points in
// use, nothing removed, the power table (fstpow.h) renewed for them.
void load_fit_points(FIT_ENGINE& e, int n, const float* freq_khz, const float* magnitude,
                     const float* phase_deg);
// Fits the loaded set: 1 when progress->stop aborted it, 0 complete.
int model_data(FIT_ENGINE& e, const FIT_PROGRESS* progress = nullptr);
// The fit the engine holds after model_data returned 0.
void get_fit_result(const FIT_ENGINE& e, FIT_RESULT& fit);

// ---- Engine operations ------------------------------------------------------
// Per-candidate terms of candidate k; refresh also renews f^alpha.
void setup_freq_data(FIT_ENGINE& e, int refresh, int k);
// Squared weighted errors (err * w)^2; f and Z are used truncated to integers.
float imp_error_ratio(float f, float Z, float err);
float phs_error_ratio(float f, float Z, float err);
// Fills values[0..80] with the three levels of one parameter; -1 / +1 when
// the current value sits on the lower / upper bound, else 0.
int setup_deltas(float* values, float step, float lower, float upper, int stride);
int compute_fit_errors(FIT_ENGINE& e);  // index of the best candidate of the grid, by the chosen copy
// The search comes in copies that pick the same candidate with the same
// error and delay, to the bit: the reference, one candidate after the other
// with the full atan2 (no lanes, no bounds), and the lane search built
// for the baseline, AVX2 and AVX-512 (the last also brackets the candidates'
// errors first and evaluates only those that can still win).
enum GRID_COPY { GRID_REFERENCE, GRID_BASELINE, GRID_AVX2, GRID_AVX512 };
int grid_widest_isa();  // the widest lane copy this processor runs
// "reference", "baseline", "avx2", "avx512"; "" for any other number.
const char* grid_copy_name(int copy);
// The copies this processor runs, named and separated by ", ".
std::string grid_runnable_copies();
// Chooses the copy compute_fit_errors runs by its name; nullptr, "" or
// "auto" is the widest. false, with the reason in *error (naming the copies
// this processor runs), for a name that is no copy or one it cannot run.
// imputil takes the name from the environment variable KAVREN_GRID, once at
// start-up, before any fit: the choice is read by every engine.
bool grid_choose(const char* name, std::string* error);
int grid_chosen_copy();
// One copy's search (a wider lane copy than the processor has is taken down
// to what it has), for the tests that compare them: with its own choice of
// bounds, or with the bounds taken or not in any lane copy.
int compute_fit_errors_isa(FIT_ENGINE& e, int copy);
int compute_fit_errors_copy(FIT_ENGINE& e, int copy, bool bounded);
// Candidate k's error as the reference computes it, from the terms
// setup_freq_data left: the sum stops as soon as it reaches give_up (+inf:
// never); its delay slope goes to *slope.
float grid_reference_error(FIT_ENGINE& e, int k, float give_up, float* slope);
// For the tests of the bounds (the same floats in any copy): evaluates
// candidate 0, then brackets each other candidate k's error, lo[k] <= error
// <= hi[k] (0 and infinity where it cannot); false when candidate 0 cannot
// serve as the reference or the bounds are off (model2_bounds.h).
bool grid_error_bounds(FIT_ENGINE& e, float* lo, float* hi);
int adjust_deltas(FIT_ENGINE& e, int best);  // 1 when a parameter that stayed still could still shrink its step
void reset_deltas(FIT_ENGINE& e, int restart);
int obtain_fit(FIT_ENGINE& e);  // 1 aborted with ESC, 0 done
void compute_base_data(FIT_ENGINE& e);
int find_worst_frequencies(FIT_ENGINE& e);  // 1 when there is at least one removal candidate

// Model magnitude and phase (with the delay term) of point i for the
// current parameters, for the result listings.
float calc_impedance(const FIT_ENGINE& e, int i);
float calc_phase(const FIT_ENGINE& e, int i);
