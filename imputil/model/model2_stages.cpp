// Stage-wise fitting: after each fitted stage up to four poorly fitting
// frequencies are tried out one at a time; the removal that lowers the error
// most is kept and the next stage is fitted, until no removal helps.
#include "imputil/model/model2.h"
#include "imputil/model/model2_cole.h"
#include "imputil/model/model2_math.h"

using namespace kvmath;

// A stage kept: its results whole, its centre, and what the listing shows.
static void record_stage(FIT_ENGINE& e, int stage) {
    e.H_Re[stage] = e.Re;
    e.H_Ri[stage] = e.Ri;
    e.H_Cm[stage] = e.Cm;
    e.H_Td[stage] = e.Td;
    e.H_alpha[stage] = e.alpha[0];
    e.H_r[stage] = e.fit_r;
    e.H_Fc[stage] = e.Fc;
    e.H_DA[stage] = e.DA;
    e.H_Rinf[stage] = e.Rinf[0];
    e.H_Rp[stage] = e.Rp[0];
    e.H_tor[stage] = e.tor[0];
    e.H_deleted[stage] = stage == 0 ? -1 : e.last_deleted;
    e.H_state[stage] = e;  // the engine's FIT_STATE
}

// Back to a stage kept: its results whole, and the grid's centre.
static void return_to_stage(FIT_ENGINE& e, int stage) {
    static_cast<FIT_STATE&>(e) = e.H_state[stage];
    e.Rinf[0] = e.H_Rinf[stage];
    e.Rp[0] = e.H_Rp[stage];
    e.alpha[0] = e.H_alpha[stage];
    e.tor[0] = e.H_tor[stage];
}

static void record_test(FIT_ENGINE& e, int slot) {
    e.tested_Rp[slot] = e.Rp[0];
    e.tested_Rinf[slot] = e.Rinf[0];
    e.tested_alpha[slot] = e.alpha[0];
    e.tested_tor[slot] = e.tor[0];
    e.testing_error[slot] = e.fit_error;
}

// The stages of one fit, under the progress model_data was given.
static int fit_stages(FIT_ENGINE& e);

int model_data(FIT_ENGINE& e, const FIT_PROGRESS* progress) {
    const FIT_PROGRESS* outer = e.fit_progress;
    e.fit_progress = progress;
    int aborted = fit_stages(e);
    e.fit_progress = outer;
    return aborted;
}

static int fit_stages(FIT_ENGINE& e) {
    e.fit_limited = 1;
    e.Td = 0;  // a data set whose phases cannot be read must not show the delay of the one before
    for (;;) {
        reset_deltas(e, e.fit_limited);
        if (obtain_fit(e)) return 1;
        if (e.fit_r < 0.95) e.fit_limited = 1;  // the next search starts afresh

        if (e.testing_flag == 0) {
            record_stage(e, e.deleted);
            e.prev_fit_error = e.fit_error;
            if (!find_worst_frequencies(e)) return 0;
            e.testing_flag = 1;
            e.in_use[e.testing_point[1]] = 0;
            e.number_being_fitted -= 1;
            e.line_number += 1;  // test lines and the next stage go on the next row
            continue;
        }

        record_test(e, e.testing_flag);
        e.in_use[e.testing_point[e.testing_flag]] = 1;
        if (e.testing_flag < 4 && e.testing_flag + 1 <= e.candidate_count) {
            e.testing_flag += 1;
            e.in_use[e.testing_point[e.testing_flag]] = 0;
            continue;
        }

        // Every candidate has been tried: keep the best removal, if it helps.
        e.number_being_fitted += 1;
        int best = 1;
        for (int j = 2; j <= e.testing_flag; j++)
            if (e.testing_error[j] <= e.testing_error[best]) best = j;
        if (!(e.testing_error[best] <= e.prev_fit_error)) {
            if (e.fit_progress && e.fit_progress->clear_line) e.fit_progress->clear_line(e);
            return_to_stage(e, e.deleted);
            e.testing_flag = 0;
            return 0;
        }
        e.Rp[0] = e.tested_Rp[best];
        e.Rinf[0] = e.tested_Rinf[best];
        e.alpha[0] = e.tested_alpha[best];
        e.tor[0] = e.tested_tor[best];
        e.last_deleted = e.testing_point[best];
        e.in_use[e.last_deleted] = 0;
        e.deleted += 1;
        e.number_being_fitted -= 1;
        e.testing_flag = 0;
        e.fit_limited = 0;
    }
}

// Frequency bands whose last point in use is never removed.
static int band_of(float f) {
    if (f <= 10) return 0;
    if (f <= 50) return 1;
    if (f <= 150) return 2;
    if (f <= 500) return 3;
    return -1;  // above 500 kHz: not guarded
}

int find_worst_frequencies(FIT_ENGINE& e) {
    e.candidate_count = 0;
    e.testing_freqs[1] = 0.0f;
    if (e.deleted > 11 || e.number_in_set / 2 < e.deleted || e.number_in_set - e.deleted <= 8) return 0;

    int n = e.number_in_set;
    int in_band[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; i++) {
        if (!e.in_use[i]) continue;
        int b = band_of(e.freq[i]);
        if (b >= 0) in_band[b]++;
    }

    float A = 0;
    for (int i = 0; i < n; i++) {
        if (!e.in_use[i]) continue;
        float c = float(dpow(e.freq[i] * e.tor[0], e.alpha[0]));
        float R, X;
        cole_rx_direct(c, e.sinalpha0, e.cosalpha0, e.Rp[0], e.Rinf[0], R, X);
        e.phase_errors[i] = cole_phase_residual(e.phase[i], X, R);
        e.imp_errors[i] = float(cole_magnitude(R, X) - e.impedance[i]);
        if (e.freq[i] >= 150.0) A += delay_frequency(e.freq[i], e.delay_form) * e.phase_errors[i];
    }
    // No point in use at 150 kHz or above: no delay to take out.
    float s = e.sigma_Fi_2 > 0 ? A / e.sigma_Fi_2 : 0.0f;

    for (int i = 0; i < n; i++) {
        if (!e.in_use[i]) continue;
        int b = band_of(e.freq[i]);
        if (b >= 0 && in_band[b] == 1) continue;
        float score = phs_error_ratio(e.freq[i], e.impedance[i],
                                      e.phase_errors[i] - delay_frequency(e.freq[i], e.delay_form) * s) +
                      imp_error_ratio(e.freq[i], e.impedance[i], e.imp_errors[i]);
        if (!(score > 0.5)) continue;
        if (e.candidate_count < 4) {
            e.candidate_count++;
            e.testing_freqs[e.candidate_count] = e.freq[i];
            e.testing_point[e.candidate_count] = int16_t(i);
            e.testing_error[e.candidate_count] = score;
            if (e.candidate_count < 4) e.testing_freqs[e.candidate_count + 1] = 0.0f;
            continue;
        }
        int low = 1;
        for (int j = 2; j <= 4; j++)
            if (e.testing_error[j] <= e.testing_error[low]) low = j;
        if (e.testing_error[low] <= score) {
            e.testing_freqs[low] = e.freq[i];
            e.testing_point[low] = int16_t(i);
            e.testing_error[low] = score;
        }
    }
    return e.candidate_count > 0;
}
