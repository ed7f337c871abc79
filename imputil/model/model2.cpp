// State of the fitting engine: the loaded data set, the search grid, the
// results, the stage control and the history of one fit run.
#include "imputil/model/model2.h"

float freq[MAX_POINTS];
float impedance[MAX_POINTS];
float phase[MAX_POINTS];
int16_t in_use[MAX_POINTS];
float freq_alpha[MAX_POINTS];
float cos_pi_alpha_1[MAX_POINTS];
float sin_pi_alpha[MAX_POINTS];
float phase_errors[MAX_POINTS];
float imp_errors[MAX_POINTS];

int16_t number_in_set = 0;
float number_being_fitted = 0;
float sigma_Fi_2 = 0;
float alpha0 = 0, cosalpha0 = 0, sinalpha0 = 0;

float Rinf[NUM_CANDIDATES], Rp[NUM_CANDIDATES], alpha[NUM_CANDIDATES], tor[NUM_CANDIDATES];
float delta_Rinf, delta_Rp, delta_alpha, delta_tor;

float Re = 0, Ri = 0, Cm = 0, Td = 0, Fc = 0, DA = 0;
float fit_r = 0, fit_error = 0;
int16_t fit_limited = 0;

int16_t deleted = 0;
int16_t last_deleted = 0;
int16_t testing_flag = 0;
int16_t line_number = 10;
float prev_fit_error = 0;

float testing_freqs[NUM_SLOTS];
int16_t testing_point[NUM_SLOTS];
float testing_error[NUM_SLOTS];
float tested_Rp[NUM_SLOTS], tested_Rinf[NUM_SLOTS], tested_alpha[NUM_SLOTS], tested_tor[NUM_SLOTS];

float H_Re[MAX_HISTORY], H_Ri[MAX_HISTORY], H_Cm[MAX_HISTORY], H_Td[MAX_HISTORY],
    H_alpha[MAX_HISTORY], H_r[MAX_HISTORY], H_Fc[MAX_HISTORY], H_DA[MAX_HISTORY];
float H_Rinf[MAX_HISTORY];
int16_t H_deleted[MAX_HISTORY];
FIT_STATE H_state[MAX_HISTORY];

const FIT_PROGRESS* fit_progress = nullptr;

const char* fit_status_text(int status) {
    static const char* const text[FIT_INVALID + 1] = {
        "Excellent Fit",
        "Good Fit",
        "Marginal fit",
        "Questionable fit - USE WITH CAUTION",
        "COULD NOT OBTAIN A VALID FIT - DO NOT USE RESULTS",
    };
    return fit_status_known(status) ? text[status] : "";
}
