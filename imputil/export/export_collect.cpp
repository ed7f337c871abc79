// The records of one measurement file: the batch modelling run's fits, kept
// instead of saved, with each set's date and time from its own lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imputil/export/export.h"
#include "imputil/model/model.h"
#include "imputil/model/model_batch.h"
#include "platform/dosfs.h"

namespace {

// "M-DD-YYYY" (or with '/') as YYYY-MM-DD, "H:MM:SS" as HH:MM:SS; "" for a
// line that is neither.
void take_date_or_time(const char* line, EXPORT_RECORD& r) {
    int a, b, c;
    char s1, s2, rest;
    if (sscanf(line, " %d%c%d%c%d %c", &a, &s1, &b, &s2, &c, &rest) != 5 || s1 != s2) return;
    char out[32];
    if (s1 == ':') {
        if (a < 0 || a > 23 || b < 0 || b > 59 || c < 0 || c > 59) return;
        snprintf(out, sizeof out, "%02d:%02d:%02d", a, b, c);
        r.time = out;
    } else if (s1 == '-' || s1 == '/') {
        if (a < 1 || a > 12 || b < 1 || b > 31 || c < 0 || c > 9999) return;
        snprintf(out, sizeof out, "%04d-%02d-%02d", c, a, b);
        r.date = out;
    }
}

// The date and time of each set from its own lines.
void read_dates(const char* name, std::vector<EXPORT_RECORD>& sets, size_t first) {
    std::vector<int32_t> first_lines;
    for (size_t i = first; i < sets.size(); i++) first_lines.push_back(file_header_data[sets[i].set].first_line);
    each_set_text_line(name, first_lines,
                       [&](size_t i, const char* line) { take_date_or_time(line, sets[first + i]); });
}

EXPORT_RECORD record_of(const char* name, int set, const BATCH_SET& result) {
    const MODEL_RECORD& e = file_header_data[set];
    EXPORT_RECORD r;
    r.file = name;
    r.set = set;
    r.case_text = cp437_text(e.case_text);
    r.points = e.num_points;
    const FIT_RESULT* fit = result.fitted ? &result.fit : nullptr;
    if (!fit) {
        const char* why = unfit_reason_of(e);
        r.status_text = why ? why : "could not be fitted";
        return r;
    }
    r.fitted = true;
    r.points_used = fit->points_used;
    for (int s = 1; s < fit->stages; s++) r.removed.push_back(fit->stage[s].removed);
    r.r0_ohm = fit->r0;
    r.rinf_ohm = fit->rinf;
    r.recf_ohm = fit->recf;
    r.ricf_ohm = fit->ricf;
    r.alpha = fit->alpha;
    r.fc_khz = fit->fc;
    // The units and products of the result files: Td in microseconds times
    // 1000, Cm in farad times 1e9.
    r.td_ns = double(fit->td) * 1000;
    r.cm_nf = double(fit->cm) * 1e9;
    r.da_deg = fit->da;
    r.fit_r = fit->fit_r;
    r.fit_error = fit->fit_error;
    r.status = fit->status;
    r.status_text = fit_status_text(fit->status);
    const QUALITY& q = result.quality;
    r.se_ok = q.se_ok;
    r.se_r0_ohm = q.se_r0;
    r.se_rinf_ohm = q.se_rinf;
    r.se_recf_ohm = q.se_recf;
    r.se_ricf_ohm = q.se_ricf;
    r.se_alpha = q.se_alpha;
    r.se_fc_khz = q.se_fc_khz;
    r.se_td_ns = q.se_td_ns;
    r.cov_recf_ricf = q.cov_recf_ricf;
    r.kk_done = q.kk_done;
    r.kk_rms_pct = q.kk_rms_pct;
    r.kk_max_pct = q.kk_max_pct;
    r.fit_rms_pct = q.fit_rms_pct;
    r.quality = q.verdict;
    for (const std::string& why : q.reasons) {
        r.quality_reasons += (r.quality_reasons.empty() ? "" : "; ") + why;
        r.reasons.push_back(why);
    }
    const BODY_INDEX& b = result.index;
    r.index_ok = b.ok;
    r.index_se_ok = b.se_ok;
    r.phase50_deg = b.phase50_deg;
    r.z200_z5 = b.z200_z5;
    r.r0_rinf = b.r0_rinf;
    r.se_phase50_deg = b.se_phase50_deg;
    r.se_z200_z5 = b.se_z200_z5;
    r.se_r0_rinf = b.se_r0_rinf;
    r.stray_done = q.stray_done;
    r.stray_pf = q.stray_pf;
    r.se_stray_pf = q.se_stray_pf;
    r.recf_no_stray_ohm = q.recf_no_stray;
    r.ricf_no_stray_ohm = q.ricf_no_stray;
    double v = q.cov_recf_recf * q.cov_ricf_ricf;
    r.corr_recf_ricf = v > 0 ? q.cov_recf_ricf / std::sqrt(v) : NAN;
    r.f_min_khz = r.f_max_khz = fit->points > 0 ? fit->point[0].freq : NAN;
    for (int i = 1; i < fit->points; i++) {
        r.f_min_khz = std::min(r.f_min_khz, double(fit->point[i].freq));
        r.f_max_khz = std::max(r.f_max_khz, double(fit->point[i].freq));
    }
    r.n_params = FIT_PARAM_COUNT;
    return r;
}

}  // namespace

int export_collect(const char* name, int jobs, std::vector<EXPORT_RECORD>* records) {
    // Each set assessed by the worker that fitted it.
    std::vector<BATCH_SET> sets;
    int status = model_file_batch(name, jobs, &sets, BATCH_ASSESSED);
    size_t first = records->size();
    for (size_t i = 0; i < sets.size(); i++) records->push_back(record_of(name, int(i), sets[i]));
    read_dates(name, *records, first);
    // The exit rule of "imputil model": a set passed over as unfittable, or
    // one beyond the 256 the index holds, is not all that was asked.
    if (status == 0 && !model_batch_did_all()) status = 1;
    return status;
}
