// Leave-one-out validation of the regressed equations of a sheet.
#include "imputil/volume/validate.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "console/dos_bios.h"
#include "imputil/core/run.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/volume_output.h"
#include "imputil/volume/volume_sheet.h"
#include "platform/cp437.h"
#include "platform/workers.h"

// Repeats a sheet's regressions once for each subject left out and measures how well the left-out
// predictions meet their criteria. Validate_Regression copies the sheet globals and hands one task
// per subject to worker processes; leave_out does the work there and sends a LEFT_OUT back as raw
// bytes. The parent turns the replies into points, which Validation_Rows reduces to the rows that
// Validation_See and Validation_Table read. All of it works on globals such as input_sheet,
// predict, subject_state and regress_coeff, so the whole sheet's regression must have ended, and
// still be held, when the validation starts.
COEFF_SEE Validation_See(const VALIDATION& v) {
    COEFF_SEE e;
    for (const VALIDATION_ROW& r : v.rows) {
        // The row over all subjects has gender -1, which would index before the arrays, so it is
        // passed over here. A quantity and gender without a row keeps the state a new COEFF_SEE
        // starts with.
        if (r.gender < 0 || r.gender > 1 || r.quantity < 0 || r.quantity > 2 || r.n < 3) continue;
        e.known[r.quantity][r.gender] = true;
        e.see[r.quantity][r.gender] = r.see_loo;
        e.n[r.quantity][r.gender] = r.n;
    }
    return e;
}

namespace {

// The bit of each quantity, indexed 0 to 2. The same bits mark a criterion in Criterion_Used and a
// quantity in the failed and warned masks of LEFT_OUT, so FFM (2) is bit 4 in each.
const uint8_t kBit[3] = {1, 2, 4};

double criterion_of(const RECORD& r, int q) { return q == 0 ? r.vecf : q == 1 ? r.vtbw : r.ffm; }
double prediction_of(const PREDICT& p, int q) { return q == 0 ? p.vecf : q == 1 ? p.vtbw : p.ffm; }

// The sheet as the regression left it, which every left-out run starts from.
struct SHEET_COPY {
    std::vector<RECORD> records;
    std::vector<PREDICT> predictions;
    std::vector<SUBJECT_STATE> states;
    int16_t count;
    uint8_t type_vecf, type_vtbw;
};

SHEET_COPY copy_sheet() {
    SHEET_COPY c;
    c.count = subject_count;
    // Only the subject_count rows in use are copied; put_sheet likewise leaves array entries
    // beyond that count as they are.
    c.records.assign(input_sheet, input_sheet + subject_count);
    c.predictions.assign(predict, predict + subject_count);
    c.states.assign(subject_state, subject_state + subject_count);
    c.type_vecf = Type_Vecf;
    c.type_vtbw = Type_Vtbw;
    return c;
}

// Overwrites the globals in place and allocates nothing, so the sheet arrays must already have
// room for c.count rows. leave_out calls it twice: to start from the full sheet, and to bring the
// left-out subject back to its own index.
void put_sheet(const SHEET_COPY& c) {
    subject_count = c.count;
    Type_Vecf = c.type_vecf;
    Type_Vtbw = c.type_vtbw;
    std::copy(c.records.begin(), c.records.end(), input_sheet);
    std::copy(c.predictions.begin(), c.predictions.end(), predict);
    std::copy(c.states.begin(), c.states.end(), subject_state);
}

// What one left-out run gives back.
struct LEFT_OUT {
    // Indexed by quantity. The struct crosses from worker to parent through memcpy, so its members
    // must stay plain values: a string or a pointer would mean nothing on the other side.
    double predicted[3];
    uint8_t failed;  // bits 1, 2, 4: that prediction could not be made
    uint8_t warned;  // bits 1, 2, 4: that regression did not end as asked
};

// In a worker: the regressions again on the sheet without subject `out`,
// then its predictions with the coefficients they found. The record ids
// are shared with the copy, never released here: the worker ends without.
LEFT_OUT leave_out(const SHEET_COPY& full, int16_t out) {
    put_sheet(full);
    // Closes the gap by moving each later subject down one place in all three arrays, which must
    // stay in step. With 4 subjects and out = 1, rows 2 and 3 go to 1 and 2 and the count becomes
    // 3; the old row 3 stays behind, beyond the count.
    for (int16_t i = out; i + 1 < full.count; i++) {
        input_sheet[i] = full.records[size_t(i + 1)];
        predict[i] = full.predictions[size_t(i + 1)];
        subject_state[i] = full.states[size_t(i + 1)];
    }
    subject_count = int16_t(full.count - 1);
    // The types the reader would have found in the sheet without its line,
    // from what each line set. A sheet whose lines say nothing of them (one
    // not read from a file) keeps its own.
    uint8_t vecf = Type_Other_Vecf, vtbw = Type_Other_Vtbw, all_vecf = vecf, all_vtbw = vtbw;
    // Two unions are built in one pass: all_vecf and all_vtbw over every line, vecf and vtbw over
    // every line but the left-out one.
    for (int16_t i = 0; i < full.count; i++) {
        all_vecf |= full.states[size_t(i)].type_vecf;
        all_vtbw |= full.states[size_t(i)].type_vtbw;
        if (i == out) continue;
        vecf |= full.states[size_t(i)].type_vecf;
        vtbw |= full.states[size_t(i)].type_vtbw;
    }
    // Only when the union over all lines gives exactly the sheet's own types do the lines account
    // for them. Then a type bit that subject `out` alone had set disappears for this run. If
    // either of the two differs, both types stay as put_sheet set them.
    if (all_vecf == full.type_vecf && all_vtbw == full.type_vtbw) {
        Type_Vecf = vecf;
        Type_Vtbw = vtbw;
    }
    Start_Predictions();
    int16_t not_as_asked = Regress_Sheet();
    const COEFFS c = regress_coeff;

    // The prediction functions take a sheet index, and after the shift `out` named the next
    // subject. The full sheet is put back so that it names the left-out one again, while c still
    // holds the coefficients found without it.
    put_sheet(full);
    SUBJECT_STATE& st = subject_state[out];
    // Cleared so that the bits read back below come from these three predictions and not from the
    // whole sheet's run.
    st.failed = 0;
    st.reported = true;  // told in the worker, which tells nobody
    LEFT_OUT r;
    predict[out].vecf = r.predicted[0] = Sheet_V_ECF(out, c.male.pECF, c.female.pECF);
    predict[out].vtbw = r.predicted[1] =
        V_TBW_Function(out, c.male.pECF, c.female.pECF, c.male.pICF, c.female.pICF);
    r.predicted[2] = LBM_Function(out, c.male.dECF, c.female.dECF, c.male.dICF, c.female.dICF);
    r.failed = st.failed;
    // Keeps the three quantity bits of Regress_Sheet's result and drops anything above them.
    r.warned = uint8_t(not_as_asked & 7);
    return r;
}

// Running sums over pairs, with x the prediction and y the criterion. in_sample_see relies on that
// order when it hands sx over as SumPredict and sy as SumCriteria.
struct MOMENTS {
    int n = 0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    void add(double x, double y) {
        n++;
        sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
    }
};

// The SEE of the statistics rows over in-sample pairs, the sums of the
// sheet put back afterwards.
bool in_sample_see(const MOMENTS& m, double* see) {
    // Steyx_Value takes only the count and the place for its result; the sums reach it through
    // these five globals. They are saved first because they belong to the sheet's own statistics.
    double keep[5] = {SumCriteria, SumCriteria2, SumPredict, SumPredict2, SumCriteria_Predict};
    SumPredict = m.sx, SumPredict2 = m.sxx, SumCriteria = m.sy, SumCriteria2 = m.syy,
    SumCriteria_Predict = m.sxy;
    bool ok = Steyx_Value(int16_t(m.n), see) == 0;
    SumCriteria = keep[0], SumCriteria2 = keep[1], SumPredict = keep[2], SumPredict2 = keep[3],
    SumCriteria_Predict = keep[4];
    return ok;
}

std::string figure(bool ok, double v) {
    if (!ok || !std::isfinite(v)) return "";
    char buf[64];
    snprintf(buf, sizeof buf, "%f", v);
    return buf;
}

}  // namespace

void Validation_Rows(const std::vector<VALIDATION_POINT>& points,
                     const std::vector<double>& in_sample, const double see_all[3],
                     std::vector<VALIDATION_ROW>* rows) {
    rows->clear();
    // The loops fix the order of the rows: for each quantity all subjects, then male, then female.
    // A quantity that was not regressed has no points, so n is 0 and it gets no row.
    for (int q = 0; q < 3; q++)
        for (int g = -1; g <= 1; g++) {
            MOMENTS loo, fit;
            double sd2 = 0, sdd = 0, sff = 0;
            int warned = 0;
            for (size_t k = 0; k < points.size(); k++) {
                const VALIDATION_POINT& p = points[k];
                if (p.quantity != q || (g >= 0 && p.gender != g)) continue;
                loo.add(p.predicted, p.criterion);
                // in_sample runs parallel to points: entry k is the prediction for the same
                // subject and quantity from the regression over the whole sheet.
                fit.add(in_sample[k], p.criterion);
                // Prediction minus criterion, so a positive bias means that the equation predicts
                // too high.
                double d = p.predicted - p.criterion;
                sd2 += d, sdd += d * d;
                double e = in_sample[k] - p.criterion;
                sff += e * e;
                warned += p.warned ? 1 : 0;
            }
            int n = loo.n;
            if (n < 3) continue;  // a gender with fewer has no row; all has at least 3
            VALIDATION_ROW r{};
            r.quantity = q;
            r.gender = g;
            r.n = n;
            // The SEE over all subjects is the one the regression's statistics already hold. Those
            // cover no single gender, so a gender's SEE is worked out from its own pairs.
            if (g < 0) {
                r.see = see_all[q];
                r.see_ok = true;
            } else {
                r.see_ok = in_sample_see(fit, &r.see);
            }
            // Left-out errors of 1, -1 and 3 give sd2 = 3 and sdd = 11, so the bias is 1 and
            // see_loo is sqrt(11 / 3) = 1.91. The variance is (11 - 3) / 2 = 4, the SD 2, and the
            // limits are 1 - 3.92 = -2.92 and 1 + 3.92 = 4.92.
            r.bias = sd2 / n;
            r.rmse = std::sqrt(sff / n);
            r.see_loo = std::sqrt(sdd / n);
            r.warned = warned;
            double var = (sdd - n * r.bias * r.bias) / (n - 1);
            // When the errors are all nearly alike, rounding can bring the variance just below
            // zero, and its root would then be no number.
            double sd = std::sqrt(var > 0 ? var : 0);
            r.loa_low = r.bias - 1.96 * sd;
            r.loa_high = r.bias + 1.96 * sd;
            double mx = loo.sx / n, my = loo.sy / n;
            double vx = loo.sxx / n - mx * mx, vy = loo.syy / n - my * my;
            double cxy = loo.sxy / n - mx * my;
            // These variances divide by n, unlike the one for the limits. Predictions 1, 2, 3
            // against criteria 2, 3, 4 give vx = vy = cxy = 2/3 and means 1 apart, so ccc = (4/3)
            // / (7/3) = 0.571: a constant offset lowers it although the correlation is perfect.
            // den is 0 when all predictions and criteria are one and the same value.
            double den = vx + vy + (mx - my) * (mx - my);
            r.ccc_ok = den > 0;
            r.ccc = r.ccc_ok ? 2 * cxy / den : 0;
            rows->push_back(r);
        }
}

bool Validate_Regression(VALIDATION* v, int jobs) {
    *v = VALIDATION();
    bool regressed[3];
    int16_t counts[3] = {Count_Vecf(), Count_Vtbw(), Count_FFM()};
    bool any = false;
    // Does two things at once: it records for each quantity whether it had enough criteria, and
    // gathers in any whether at least one did.
    for (int q = 0; q < 3; q++) any |= regressed[q] = counts[q] >= 3;
    if (!any) return false;

    // Each subject with a criterion of a regressed equation is left out once.
    std::vector<int16_t> subjects;
    for (int16_t i = 0; i < subject_count; i++)
        for (int q = 0; q < 3; q++)
            if (regressed[q] && Criterion_Used(i, kBit[q])) {
                // One left-out run covers all three quantities, so a subject with several criteria
                // is listed once.
                subjects.push_back(i);
                break;
            }
    SHEET_COPY full = copy_sheet();
    // put_sheet does not cover regress_coeff, so it is kept separately and assigned back after the
    // runs.
    COEFFS regressed_coeff = regress_coeff;
    std::vector<LEFT_OUT> results(subjects.size());
    // Stays 0 for a task without a complete reply, whose entry in results then holds nothing to be
    // used.
    std::vector<char> ok(subjects.size(), 0);
    bool ran = run_in_workers(
        jobs >= 1 ? jobs : processor_count(), int(subjects.size()),
        [] {
            // The left-out runs show and ask nothing: their progress lines,
            // warnings and errors belong to no one.
            run_context.batch = true;
            worker_silence_output();
        },
        [&](int task) {
            LEFT_OUT r = leave_out(full, subjects[size_t(task)]);
            return std::string(reinterpret_cast<const char*>(&r), sizeof r);
        },
        [&](int task, bool done, const std::string& bytes) {
            // The reply counts only at its exact size; a shorter one must not be copied into a
            // LEFT_OUT.
            if (done && bytes.size() == sizeof(LEFT_OUT)) {
                memcpy(&results[size_t(task)], bytes.data(), sizeof(LEFT_OUT));
                ok[size_t(task)] = 1;
            }
        });
    regress_coeff = regressed_coeff;

    std::vector<double> in_sample;
    for (size_t k = 0; k < subjects.size(); k++) {
        int16_t i = subjects[k];
        const RECORD& rec = input_sheet[i];
        const char* id = rec.id ? rec.id : "";
        for (int q = 0; q < 3; q++) {
            if (!regressed[q] || !Criterion_Used(i, kBit[q])) continue;
            // The first two causes lose every quantity of the subject, the failed bit only its
            // own. Each missing prediction is counted and told separately, so one lost run with
            // three criteria adds 3 to not_computed.
            if (!ran || !ok[k] || (results[k].failed & kBit[q])) {
                v->not_computed++;
                char line[400];
                snprintf(line, sizeof line, "%s of subject %s (line %ld) left out: %s\n",
                         Validation_Quantity[q], id, long(subject_state[i].line),
                         !ran || !ok[k] ? "its run could not be made"
                                        : "no prediction with the coefficients found without it");
                v->faults += line;
                continue;
            }
            // Any gender code other than 0 becomes 1, so that the rows need to compare with 0 and
            // 1 only.
            v->points.push_back({q, i, rec.gender == 0 ? int16_t(0) : int16_t(1), criterion_of(rec, q),
                                 results[k].predicted[q], (results[k].warned & kBit[q]) != 0});
            // Pushed together with its point and skipped together with it, which keeps the two
            // vectors at the same index for Validation_Rows.
            in_sample.push_back(prediction_of(predict[i], q));
        }
    }
    double see_all[3] = {Stat_Result[0].see, Stat_Result[1].see, Stat_Result[2].see};
    Validation_Rows(v->points, in_sample, see_all, &v->rows);
    return true;
}

int Validation_Warned(const VALIDATION& v) {
    int n = 0;
    // Counted from the points and not from the rows, where a prediction can appear both under all
    // subjects and under its gender.
    for (const VALIDATION_POINT& p : v.points) n += p.warned ? 1 : 0;
    return n;
}

std::string Validation_Table(const VALIDATION& v) {
    std::string out =
        "quantity\tgender\tn\tsee\trmse\tsee_loo\tbias\tloa_low\tloa_high\tccc\twarned\n";
    for (const VALIDATION_ROW& r : v.rows) {
        out += Validation_Quantity[r.quantity];
        out += r.gender < 0 ? "\tall" : r.gender == 0 ? "\tmale" : "\tfemale";
        // The order must follow the header line above. An undefined figure leaves its field empty
        // between two TABs, so later columns keep their place.
        out += "\t" + std::to_string(r.n) + "\t" + figure(r.see_ok, r.see) + "\t" +
               figure(true, r.rmse) + "\t" + figure(true, r.see_loo) + "\t" +
               figure(true, r.bias) + "\t" + figure(true, r.loa_low) + "\t" +
               figure(true, r.loa_high) + "\t" + figure(r.ccc_ok, r.ccc) + "\t" +
               std::to_string(r.warned) + "\n";
    }
    return out;
}

std::string Validation_File_Name(const char* input) {
    std::string out(input ? input : "");
    // Only the file's own name has an extension: "run.1/SHEET" is SHEET of
    // the directory run.1, whose table is run.1/SHEET.VAL.
    size_t base = out.find_last_of("/\\:");
    base = base == std::string::npos ? 0 : base + 1;
    size_t dot = out.rfind('.');
    // A dot that begins the file name is no extension either: "a.b.txt" becomes "a.b.VAL", but
    // "dir/.sheet" becomes "dir/.sheet.VAL". With no dot at all the name is simply extended.
    if (dot != std::string::npos && dot > base) out.erase(dot);
    return out + ".VAL";
}
