// Stage-wise fitting: after each fitted stage up to four poorly fitting
// frequencies are tried out one at a time; the removal that lowers the error
// most is kept and the next stage is fitted, until no removal helps.
#include "imputil/model/model2.h"
#include "imputil/model/model2_cole.h"
#include "imputil/model/model2_math.h"

using namespace kvmath;

// Candidates filled in slots 1..count of the testing arrays.
static int candidate_count = 0;

static FIT_STATE current_state() {
    FIT_STATE s;
    s.Rinf = Rinf[0];
    s.Rp = Rp[0];
    s.alpha = alpha[0];
    s.tor = tor[0];
    s.Td = Td;
    s.Re = Re;
    s.Ri = Ri;
    s.Cm = Cm;
    s.Fc = Fc;
    s.DA = DA;
    s.fit_r = fit_r;
    s.fit_error = fit_error;
    s.alpha0 = alpha0;
    s.cosalpha0 = cosalpha0;
    s.sinalpha0 = sinalpha0;
    s.fit_status = fit_status;
    s.fit_limited = fit_limited;
    return s;
}

static void return_to_state(const FIT_STATE& s) {
    Rinf[0] = s.Rinf;
    Rp[0] = s.Rp;
    alpha[0] = s.alpha;
    tor[0] = s.tor;
    Td = s.Td;
    Re = s.Re;
    Ri = s.Ri;
    Cm = s.Cm;
    Fc = s.Fc;
    DA = s.DA;
    fit_r = s.fit_r;
    fit_error = s.fit_error;
    alpha0 = s.alpha0;
    cosalpha0 = s.cosalpha0;
    sinalpha0 = s.sinalpha0;
    fit_status = s.fit_status;
    fit_limited = s.fit_limited;
}

static void record_stage(int stage) {
    H_Re[stage] = Re;
    H_Ri[stage] = Ri;
    H_Cm[stage] = Cm;
    H_Td[stage] = Td;
    H_alpha[stage] = alpha[0];
    H_r[stage] = fit_r;
    H_Fc[stage] = Fc;
    H_DA[stage] = DA;
    H_Rinf[stage] = Rinf[0];
    H_deleted[stage] = stage == 0 ? -1 : last_deleted;
    H_state[stage] = current_state();
}

static void record_test(int slot) {
    tested_Rp[slot] = Rp[0];
    tested_Rinf[slot] = Rinf[0];
    tested_alpha[slot] = alpha[0];
    tested_tor[slot] = tor[0];
    testing_error[slot] = fit_error;
}

// The stages of one fit, under the progress model_data was given.
static int fit_stages();

int model_data(const FIT_PROGRESS* progress) {
    const FIT_PROGRESS* outer = fit_progress;
    fit_progress = progress;
    int aborted = fit_stages();
    fit_progress = outer;
    return aborted;
}

static int fit_stages() {
    fit_limited = 1;
    Td = 0;  // a data set whose phases cannot be read must not show the delay of the one before
    for (;;) {
        reset_deltas(fit_limited);
        if (obtain_fit()) return 1;
        if (fit_r < 0.95) fit_limited = 1;  // the next search starts afresh

        if (testing_flag == 0) {
            record_stage(deleted);
            prev_fit_error = fit_error;
            if (!find_worst_frequencies()) return 0;
            testing_flag = 1;
            in_use[testing_point[1]] = 0;
            number_being_fitted -= 1;
            line_number += 1;  // test lines and the next stage go on the next row
            continue;
        }

        record_test(testing_flag);
        in_use[testing_point[testing_flag]] = 1;
        if (testing_flag < 4 && testing_flag + 1 <= candidate_count) {
            testing_flag += 1;
            in_use[testing_point[testing_flag]] = 0;
            continue;
        }

        // Every candidate has been tried: keep the best removal, if it helps.
        number_being_fitted += 1;
        int best = 1;
        for (int j = 2; j <= testing_flag; j++)
            if (testing_error[j] <= testing_error[best]) best = j;
        if (!(testing_error[best] <= prev_fit_error)) {
            if (fit_progress && fit_progress->clear_line) fit_progress->clear_line();
            return_to_state(H_state[deleted]);
            testing_flag = 0;
            return 0;
        }
        Rp[0] = tested_Rp[best];
        Rinf[0] = tested_Rinf[best];
        alpha[0] = tested_alpha[best];
        tor[0] = tested_tor[best];
        last_deleted = testing_point[best];
        in_use[last_deleted] = 0;
        deleted += 1;
        number_being_fitted -= 1;
        testing_flag = 0;
        fit_limited = 0;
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

int find_worst_frequencies() {
    candidate_count = 0;
    testing_freqs[1] = 0.0f;
    if (deleted > 11 || number_in_set / 2 < deleted || number_in_set - deleted <= 8) return 0;

    int n = number_in_set;
    int in_band[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; i++) {
        if (!in_use[i]) continue;
        int b = band_of(freq[i]);
        if (b >= 0) in_band[b]++;
    }

    float A = 0;
    for (int i = 0; i < n; i++) {
        if (!in_use[i]) continue;
        float c = float(dpow(freq[i] * tor[0], alpha[0]));
        float R, X;
        cole_rx_direct(c, sinalpha0, cosalpha0, Rp[0], Rinf[0], R, X);
        phase_errors[i] = cole_phase_residual(phase[i], X, R);
        imp_errors[i] = float(cole_magnitude(R, X) - impedance[i]);
        if (freq[i] >= 150.0) A += freq[i] * phase_errors[i];
    }
    // No point in use at 150 kHz or above: no delay to take out.
    float s = sigma_Fi_2 > 0 ? A / sigma_Fi_2 : 0.0f;

    for (int i = 0; i < n; i++) {
        if (!in_use[i]) continue;
        int b = band_of(freq[i]);
        if (b >= 0 && in_band[b] == 1) continue;
        float score = phs_error_ratio(freq[i], impedance[i], phase_errors[i] - freq[i] * s) +
                      imp_error_ratio(freq[i], impedance[i], imp_errors[i]);
        if (!(score > 0.5)) continue;
        if (candidate_count < 4) {
            candidate_count++;
            testing_freqs[candidate_count] = freq[i];
            testing_point[candidate_count] = int16_t(i);
            testing_error[candidate_count] = score;
            if (candidate_count < 4) testing_freqs[candidate_count + 1] = 0.0f;
            continue;
        }
        int low = 1;
        for (int j = 2; j <= 4; j++)
            if (testing_error[j] <= testing_error[low]) low = j;
        if (testing_error[low] <= score) {
            testing_freqs[low] = freq[i];
            testing_point[low] = int16_t(i);
            testing_error[low] = score;
        }
    }
    return candidate_count > 0;
}
