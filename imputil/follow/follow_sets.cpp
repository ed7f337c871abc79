// The measurements of the subjects followed: the fits read or fitted, their
// times, the body indices they carry and the volumes the equations give them.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imputil/follow/follow.h"
#include "imputil/model/model2.h"
#include "imputil/model/quality.h"
#include "imputil/volume/predict.h"
#include "platform/dosfs.h"

// The row order must match the FQ_ constants, since one index q serves this table, the value and
// se arrays, the LSCs and the precision rows. Callers also compare q with FQ_RICF and FQ_VECF, so
// the resistances must stay first, the indices next and the volumes last.
const FOLLOW_QUANTITY follow_quantities[FQ_COUNT] = {
    {"recf_ohm", "Recf", "ohm", "%.1f"},
    {"ricf_ohm", "Ricf", "ohm", "%.1f"},
    {"phase50_deg", "Phase 50 kHz", "deg", "%.2f"},
    {"z200_z5", "|Z200|/|Z5|", "", "%.4f"},
    {"r0_rinf", "R0/Rinf", "", "%.4f"},
    {"vecf_l", "Vecf", "L", "%.2f"},
    {"vtbw_l", "Vtbw", "L", "%.2f"},
    {"ffm_kg", "FFM", "kg", "%.2f"},
    {"vecf_vtbw", "Vecf/Vtbw", "", "%.4f"},
};

// Matches the machine name exactly, not the label: "recf_ohm" is found, "Recf" gives -1.
// read_precision turns -1 into an error for that line.
int follow_quantity(const std::string& name) {
    for (int q = 0; q < FQ_COUNT; q++)
        if (name == follow_quantities[q].name) return q;
    return -1;
}

std::string follow_set_name(const FIT_ROW& f) { return f.file + " set " + std::to_string(f.set); }

// Turns date and time into one count of seconds so that sets can be sorted and subtracted.
// *seconds is written on success alone; 01:02:03 adds 3723 to the seconds of its day.
bool follow_time(const FIT_ROW& f, long long* seconds) {
    long days;
    int h, m, s;
    if (!date_days(f.date, &days)) return false;
    // The tests for negatives are needed because "-1:00:00" also has 8 characters and scans as
    // three numbers. A second of 60 is refused, so the part within a day stays in 0 to 86399.
    if (f.time.size() != 8 || sscanf(f.time.c_str(), "%2d:%2d:%2d", &h, &m, &s) != 3 || h > 23 || m > 59 ||
        s > 59 || h < 0 || m < 0 || s < 0)
        return false;
    *seconds = (long long)days * 86400 + h * 3600 + m * 60 + s;
    return true;
}

// Copies the quantities the fit itself carries. The four volume entries are not touched here;
// follow_volumes fills them later, when a subject row and coefficients are at hand.
FOLLOW_SET follow_set_of(const FIT_ROW& f, long long seconds) {
    FOLLOW_SET s;
    s.fit = f;
    s.seconds = seconds;
    s.value[FQ_RECF] = f.recf;
    s.value[FQ_RICF] = f.ricf;
    s.se[FQ_RECF] = f.se_recf;
    s.se[FQ_RICF] = f.se_ricf;
    s.value[FQ_PHASE50] = f.phase50;
    s.se[FQ_PHASE50] = f.se_phase50;
    s.value[FQ_Z200_Z5] = f.z200_z5;
    s.se[FQ_Z200_Z5] = f.se_z200_z5;
    s.value[FQ_R0_RINF] = f.r0_rinf;
    s.se[FQ_R0_RINF] = f.se_r0_rinf;
    return s;
}

namespace {

// The subject's volumes with other resistances, through the equations of
// the volume estimation; a prediction that could not be computed is 0.
bool predict_subject(double recf, double ricf, double* out, void* ctx) {
    // Works on a copy, because propagate_se is handed this function together with the same RECORD
    // and no call may change what the next one starts from. ctx must point to a RECORD with
    // gender, height and weight set.
    RECORD r = *static_cast<const RECORD*>(ctx);
    r.recf = recf;
    r.ricf = ricf;
    Recal_Record(&r);
    // The order of out is a contract with the array q in follow_volumes: Vecf, Vtbw, FFM, then the
    // ratio.
    out[0] = r.vecf;
    out[1] = r.vtbw;
    out[2] = r.ffm;
    out[3] = r.vtbw != 0.0 ? r.vecf / r.vtbw : 0.0;
    return r.vecf != 0.0 && r.vtbw != 0.0 && r.ffm != 0.0;
}

}  // namespace

// Returns false and leaves the set's values as they were when the equations give no volumes. A
// true result does not promise standard errors: those are stored only if propagate_se succeeds.
// The coefficients must have been loaded before.
bool follow_volumes(FOLLOW_SET& s, const SUBJECT_ROW& subject) {
    RECORD r;
    r.gender = int16_t(subject.gender);
    r.height = subject.height;
    r.weight = subject.weight;
    // floadcoeff is shared state, held at 1 for the direct prediction and for those made through
    // propagate_se. It is restored at the single exit, so an early return added in between would
    // leave it changed.
    int16_t loaded = floadcoeff;
    floadcoeff = 1;
    double v[4];
    bool ok = predict_subject(s.fit.recf, s.fit.ricf, v, &r);
    if (ok) {
        const int q[4] = {FQ_VECF, FQ_VTBW, FQ_FFM, FQ_VECF_VTBW};
        for (int k = 0; k < 4; k++) s.value[q[k]] = v[k];
        // The fit's covariance of Recf and Ricf where the fit gives it whole.
        QUALITY cov;
        // The propagation needs both standard errors and their correlation; if one is not finite,
        // the products below are not usable and se_ok says so.
        cov.se_ok = std::isfinite(s.fit.se_recf) && std::isfinite(s.fit.se_ricf) &&
                    std::isfinite(s.fit.corr_recf_ricf);
        cov.recf = s.fit.recf;
        cov.ricf = s.fit.ricf;
        cov.cov_recf_recf = s.fit.se_recf * s.fit.se_recf;
        cov.cov_ricf_ricf = s.fit.se_ricf * s.fit.se_ricf;
        // Covariance from correlation: standard errors 2 and 5 with correlation 0.5 give variances
        // 4 and 25 and a covariance of 5.
        cov.cov_recf_ricf = s.fit.corr_recf_ricf * s.fit.se_recf * s.fit.se_ricf;
        double se[4];
        if (propagate_se(cov, 4, predict_subject, &r, se))
            for (int k = 0; k < 4; k++) s.se[q[k]] = se[k];
    }
    floadcoeff = loaded;
    return ok;
}

// Puts the command's name before each line, so callers can gather many notes in one string. An
// empty string prints nothing, and a newline at the end adds no blank line.
void follow_tell(const char* command, const std::string& lines) {
    size_t at = 0;
    while (at < lines.size()) {
        size_t end = lines.find('\n', at);
        if (end == std::string::npos) end = lines.size();
        // The slice is not ended by a null character, so its length has to be passed as the
        // precision.
        fprintf(stderr, "imputil %s: %.*s\n", command, int(end - at), lines.data() + at);
        at = end + 1;
    }
}

// Reads the whole file unchanged, in binary mode, and tells any failure itself, so callers just
// stop. The text is cleared once the file is open, which lets one string be reused for several
// files.
bool follow_slurp(const char* command, const char* name, std::string* text) {
    std::string refused;
    FILE* f = dos_open_input(name, "rb", true, &refused);
    if (!f) {
        fprintf(stderr, "imputil %s: cannot read %s: %s\n", command, name,
                refused.empty() ? strerror(errno) : refused.c_str());
        return false;
    }
    text->clear();
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
    // fread returns 0 both at the end and on an error, so ferror has to decide, and it must be
    // asked before the file is closed.
    bool failed = ferror(f);
    fclose(f);
    if (failed) fprintf(stderr, "imputil %s: cannot read %s: %s\n", command, name, strerror(EIO));
    return !failed;
}

// Gathers the fits of all files into one list. False means the run must stop; a fault in fitting
// measurement files just sets *status to 1, and the records that were collected are still used.
bool follow_read_fits(const char* command, const std::vector<const char*>& names, int jobs,
                      std::vector<FIT_ROW>* fits, int* status) {
    std::string text, faults;
    for (const char* name : names) {
        if (!follow_slurp(command, name, &text)) return false;
        if (looks_like_export(text)) {
            if (!read_export(text, fits, &faults)) {
                follow_tell(command, std::string(name) + ": " + faults);
                return false;
            }
            continue;
        }
        std::vector<EXPORT_RECORD> records;
        if (export_collect(name, jobs, &records) != 0) *status = 1;
        for (const EXPORT_RECORD& r : records) {
            fits->push_back(fit_row_of(r));
            // The order is the row's index in the combined list: with 5 rows already there, the
            // next one gets 5.
            fits->back().order = int(fits->size()) - 1;
        }
    }
    return true;
}

// The subject's id is the case text without outer blanks and tabs; inner ones stay, so " A 7 "
// becomes "A 7". A text of blanks alone gives an empty id.
std::string follow_id(const FIT_ROW& f) {
    size_t a = f.case_text.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return f.case_text.substr(a, f.case_text.find_last_not_of(" \t") - a + 1);
}

// Keeps the sets that have a valid fit and a time. The tests run in this order, so a REPEAT set
// without a time counts as a fault, not as a repeat. Both counters are added to, so the caller
// sets them to 0 first.
std::vector<FOLLOW_SET> follow_usable(const std::vector<FIT_ROW>& fits, bool drop_repeat, std::string* notes,
                                      int* faults, int* repeats) {
    std::vector<FOLLOW_SET> sets;
    for (const FIT_ROW& f : fits) {
        std::string name = follow_set_name(f) + " (" + f.case_text + "): ";
        long long t;
        if (!f.fitted || !fit_status_usable(f.status)) {
            *notes += name + (f.fitted ? "no valid fit (status 4)" : "not fitted") + "; not used\n";
            ++*faults;
        } else if (!follow_time(f, &t)) {
            *notes += name + "no date and time; not used\n";
            ++*faults;
        } else if (drop_repeat && f.quality == QUALITY_REPEAT) {
            *notes += name + "quality REPEAT; left out\n";
            ++*repeats;
        } else {
            sets.push_back(follow_set_of(f, t));
        }
    }
    // Visits and changes are built from this time order. The stable sort keeps sets of the same
    // second in the order they were read.
    std::stable_sort(sets.begin(), sets.end(),
                     [](const FOLLOW_SET& a, const FOLLOW_SET& b) { return a.seconds < b.seconds; });
    return sets;
}

// With rows of 2024-01-10 and 2024-03-01, a measurement of 2024-02-15 takes the January row; of
// two rows with one date the earlier in the table wins. The result points into rows, which must
// outlive it unchanged.
const SUBJECT_ROW* follow_subject_row(const std::vector<SUBJECT_ROW>& rows, const std::string& id,
                                      const std::string& date, std::string* why) {
    const SUBJECT_ROW* best = nullptr;
    const SUBJECT_ROW* first = nullptr;
    for (const SUBJECT_ROW& r : rows) {
        if (r.id != id) continue;
        // The earliest row serves the message alone: it tells a subject measured too early from
        // one that is not in the table.
        if (!first || r.date < first->date) first = &r;
        // YYYY-MM-DD compares as the days do; "" before every date.
        if (r.date <= date && (!best || r.date > best->date)) best = &r;
    }
    if (!best)
        *why = first ? "measured on " + date + ", before the first row of subject " + id + " (line " +
                           std::to_string(first->line) + ", from " + first->date + ")"
                     : "no row of subject " + id + " in the subjects table";
    return best;
}
