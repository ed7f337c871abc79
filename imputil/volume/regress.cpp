// Regression of new coefficients from the criterion values of the input
// sheet: pECF, then pICF, then dECF/dICF per gender.
#include "imputil/volume/regress.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "console/dos_bios.h"
#include "imputil/core/run.h"
#include "platform/xmath.h"
#include "imputil/volume/coeff.h"
#include "platform/teletype.h"

const char ProgMess[] = "Stop, no new %s coefficients produced.";
int Regress_Steps = 0;
const char* Regress_Why = nullptr;
const char* Regress_What = nullptr;

namespace {

const double STEP_DOWN = 0.9995;
const double STEP_UP = 1.0005;
const double BALANCE_EXP = 1.5;
const double BALANCE_STEP[11] = {0.5,   0.05,  0.005, 0.0005, 5e-05, 5e-06,
                                 5e-07, 5e-08, 5e-09, 5e-10,  5e-11};
const double BALANCE_LO = 0.99999999995;
const double BALANCE_HI = 1.00000000005;
const double DICF_MIN = 1.0;
const double DICF_MAX = 2.0;
// Steps of the pICF balance before it gives up: a sound sheet balances in
// a few dozen; a mistyped criterion would otherwise step for ever.
const int BALANCE_LIMIT = 10000;

// Set by the warnings that stop a regression (400, 402, 403, 405). A search
// that ends at its bound (401, 404, 406) keeps the values it reached: the
// regression still derives its coefficients.
bool warned = false;

bool ends_search(int16_t code) {
    return code == VOL_WARN_PECF_FEMALE || code == VOL_WARN_PICF_FEMALE || code == VOL_WARN_DICF_RANGE;
}

const char WHY_WARNING_STOP[] = "a warning stopped it";
const char WHY_NO_CORRELATION[] = "the predictions show no correlation with the criteria";

// What a regression that did not stop ends with: true, or false with why.
bool ended(bool stopped) {
    if (!stopped && warned) Regress_Why = WHY_WARNING_STOP;
    return !stopped && !warned;
}

// A title in attribute 7; in a batch run a line on standard output.
void show_title(int row, int col, const char* text) { run_show(row, col, text, ATTR_NORMAL); }

// Formatted output at a position through the console output; in a batch run
// on standard output, ending its line.
void show_at(int row, int col, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
void show_at(int row, int col, const char* fmt, ...) {
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    run_show(row, col, text);
}

void show_stop(int row, const char* what) { show_at(row, 21, ProgMess, what); }

bool within(double v, double centre, double lo, double hi) { return v >= lo * centre && v <= hi * centre; }

// The convergence test: done when either value moved by no more than
// 0.05 percent during the iteration.
bool settled(double a, double old_a, double b, double old_b) {
    return within(a, old_a, STEP_DOWN, STEP_UP) || within(b, old_b, STEP_DOWN, STEP_UP);
}

// Pearson value of the last prediction; 0.0 where it is undefined, which
// the final statistics report.
double pearson_quiet(int16_t n) {
    double r;
    Pearson_Value(n, &r);
    return r;
}

// Index of the largest R, the lowest index winning ties.
int best_of(const double R[3]) {
    int k = 0;
    if (R[1] > R[k]) k = 1;
    if (R[2] > R[k]) k = 2;
    return k;
}

// The factor that brings the prediction sum to the criterion sum; a zero
// prediction sum leaves nothing to scale and gives 0.0.
double sum_ratio(double power) {
    if (SumPredict == 0.0) {
        Error_Handler(VOL_ERR_DIV_ZERO);
        return 0.0;
    }
    double f = xmath::pow(SumPredict, -power) * xmath::pow(SumCriteria, power);
    if (!std::isfinite(f)) {
        Error_Handler(VOL_ERR_DOMAIN, "Regression");
        return 0.0;
    }
    return f;
}

GENDER_COEFFS& working(Sex sex) { return sex == MALE ? regress_coeff.male : regress_coeff.female; }
const GENDER_COEFFS& original(Sex sex) { return sex == MALE ? input_coeff.male : input_coeff.female; }

enum SearchEnd { END_CENTRE, END_BOUND, END_STOP };

// The three-point search over one coefficient while another is held fixed:
// the female pECF or pICF with the male value fixed, or a gender's dICF with
// its dECF fixed. What differs between the three lives in the hooks.
struct Search {
    double fixed;  // the male value, or the dECF
    Sex sex;       // dICF: the gender searched
    int16_t n;     // dICF: that gender's number of FFM criteria
    double orig;   // the original value of the searched coefficient
    double orig2;  // pICF: the gender's original pECF

    // Pearson value of the prediction with the searched value p; sets
    // *offset when it is given.
    double (*pearson)(const Search&, double p, double* offset);
    // The progress line for the searched value p.
    void (*display)(const Search&, double p, double r, double offset);
    // A value that ends the search where it stands: true when p is beyond
    // the bound, which bound_code then reports.
    bool (*beyond)(const Search&, double p);
    int16_t bound_code;
    const char* bound_name;
    // The warning that stops the whole regression for p, 0 when plausible.
    int16_t (*implausible)(const Search&, double p);
    // dICF: the bound is checked on the end point before it is stepped, and
    // the progress line shows each new point (also one that stops the
    // regression) instead of the centre.
    bool dicf;

    double P[3];
    double R[3];
    double offset;      // of the last prediction shown
    double found;       // END_CENTRE, END_BOUND: the value the search ended with
    double stop_value;  // END_STOP: the value that stopped it
    int16_t stop_code;
};

// One step of the three-point search in direction down (k 0) or up (k 2):
// the points move one place and the freed end gets the new point; its index.
int step(Search& s, int k) {
    if (k == 0) {
        s.R[2] = s.R[1], s.R[1] = s.R[0];
        s.P[2] = s.P[1], s.P[1] = s.P[0];
        s.P[0] = s.P[0] * STEP_DOWN;
        return 0;
    }
    s.R[0] = s.R[1], s.R[1] = s.R[2];
    s.P[0] = s.P[1], s.P[1] = s.P[2];
    s.P[2] = s.P[2] * STEP_UP;
    return 2;
}

// Runs the search from the centre P[1], whose R[1] and offset the caller
// has computed: the two neighbours, then steps towards the best of the
// three until the centre is best.
SearchEnd three_point_search(Search& s) {
    s.P[0] = STEP_DOWN * s.P[1];
    s.P[2] = STEP_UP * s.P[1];
    s.R[0] = s.pearson(s, s.P[0], nullptr);
    s.R[2] = s.pearson(s, s.P[2], nullptr);
    if (s.dicf) s.display(s, s.P[1], s.R[1], s.offset);
    int k = best_of(s.R);
    while (k != 1) {
        if (s.dicf) {
            double end = k == 0 ? s.P[0] : s.P[2];
            if (s.beyond(s, end)) {
                // Told once for the whole iteration, by its caller.
                s.found = end;
                return END_BOUND;
            }
        }
        int j = step(s, k);
        double p = s.P[j];
        if (!s.dicf && s.beyond(s, p)) {
            Warning_Handler(p, s.bound_code, s.bound_name);
            s.found = p;
            return END_BOUND;
        }
        if (int16_t code = s.implausible(s, p)) {
            if (s.dicf) s.display(s, p, s.R[j], s.offset);
            s.stop_value = p;
            s.stop_code = code;
            return END_STOP;
        }
        s.R[j] = s.pearson(s, p, &s.offset);
        if (s.dicf)
            s.display(s, p, s.R[j], s.offset);
        else
            s.display(s, s.P[1], s.R[1], s.offset);
        k = best_of(s.R);
    }
    s.found = s.P[1];
    return END_CENTRE;
}

// A female value more than 20 percent from the male one.
bool beyond_male(const Search& s, double p) { return !within(p, s.fixed, 0.8, 1.2); }

// ---- pECF -------------------------------------------------------------------

double pecf_pearson(double m, double f, double* offset) {
    Predict_V_ECF(m, f);
    if (offset) *offset = Mean_Offset(Vecf_values);
    return pearson_quiet(Vecf_values);
}

double pecf_search_pearson(const Search& s, double p, double* offset) {
    return pecf_pearson(s.fixed, p, offset);
}

void pecf_display(const Search& s, double p, double r, double offset) {
    Display_Pecf_Parameters(s.fixed, p, r, offset);
}

int16_t pecf_implausible(const Search& s, double p) {
    return within(p, s.orig, 0.5, 1.5) ? 0 : VOL_WARN_PECF_ORIGINAL;
}

// ---- pICF -------------------------------------------------------------------

double picf_pearson(double m, double f, double* offset) {
    Predict_V_TBW(regress_coeff.male.pECF, regress_coeff.female.pECF, m, f);
    if (offset) *offset = Mean_Offset(Vtbw_values);
    return pearson_quiet(Vtbw_values);
}

double picf_search_pearson(const Search& s, double p, double* offset) {
    return picf_pearson(s.fixed, p, offset);
}

void picf_display(const Search& s, double p, double r, double offset) {
    Display_Picf_Parameters(s.fixed, p, r, offset);
}

// 0 when the value is plausible for the gender, else the warning that stops
// the regression.
int16_t picf_implausible(double v, double orig_picf, double orig_pecf) {
    if (!within(v, orig_picf, 0.5, 1.5)) return VOL_WARN_PICF_ORIGINAL;
    if (!within(v, orig_pecf, 2.0, 6.0)) return VOL_WARN_PICF_PECF;
    return 0;
}

int16_t picf_search_implausible(const Search& s, double p) {
    return picf_implausible(p, s.orig, s.orig2);
}

// ---- dECF / dICF ----------------------------------------------------------------

double lbm_pearson(double dE, double dI, Sex sex, int16_t n, double* offset) {
    New_LBM(dE, dI, sex);
    if (offset) *offset = Mean_Offset(n);
    return pearson_quiet(n);
}

double lbm_search_pearson(const Search& s, double p, double* offset) {
    return lbm_pearson(s.fixed, p, s.sex, s.n, offset);
}

void display_lbm(Sex sex, double dE, double dI, double r, double offset) {
    if (sex == MALE)
        Display_Decf_Dicf_Parameters(dE, 0.0, dI, 0.0, r, offset);
    else
        Display_Decf_Dicf_Parameters(0.0, dE, 0.0, dI, r, offset);
}

void lbm_display(const Search& s, double p, double r, double offset) {
    display_lbm(s.sex, s.fixed, p, r, offset);
}

bool beyond_dicf_range(const Search&, double p) { return p < DICF_MIN || p > DICF_MAX; }

int16_t dicf_implausible(const Search& s, double p) {
    return within(p, s.orig, 0.5, 1.5) ? 0 : VOL_WARN_LBM_ORIGINAL;
}

// A round of the pECF or pICF iteration that stopped: both genders' values
// of coefficient c go back to the original ones, and the stop is shown.
void stop_round(double GENDER_COEFFS::*c, int row, const char* what) {
    regress_coeff.male.*c = input_coeff.male.*c;
    regress_coeff.female.*c = input_coeff.female.*c;
    show_stop(row, what);
}

// A round that ended with values: they are taken; true when they settled.
bool take_round(double GENDER_COEFFS::*c, double male, double female, double old_male,
                double old_female) {
    regress_coeff.male.*c = male;
    regress_coeff.female.*c = female;
    return settled(male, old_male, female, old_female);
}

void restore_lbm(Sex sex) {
    working(sex).dECF = original(sex).dECF;
    working(sex).dICF = original(sex).dICF;
}

// One step of a search on the screen, below its heading, which the first
// step of the program run draws. The steps are the screen's to watch; a
// batch run reports only what each regression ends with.
void progress_line(bool& first, const char* heading, const char* values) {
    Regress_Steps++;
    if (run_context.batch) return;
    if (first) {
        Vertical_Scroll(0, 10, 0, 14, 79, 0, ATTR_NORMAL);
        locate(15, 0);
        tty_write(heading);
        first = false;
    }
    locate(16, 0);
    tty_write(values);
}

// First-call marks of the screen's headings.
bool first_pecf = true, first_picf = true, first_lbm = true;

}  // namespace

bool Pecf_Regression() {
    Regress_Steps = 0;
    Regress_Why = nullptr;
    show_title(8, 0, "Pecf Regression ...");
    const double m0 = input_coeff.male.pECF, f0 = input_coeff.female.pECF;
    if (Type_Vecf == 0) {
        Regress_Why = "no subject has a Vecf criterion";
        return false;
    }

    warned = false;
    bool stopped = false;
    Sum_ECF_Criteria();
    if (Type_Vecf != 3) {
        // One gender only: both values scaled alike, nothing to search.
        Predict_V_ECF(m0, f0);
        double F = sum_ratio(BALANCE_EXP);
        if (F == 0.0) {
            // No factor (reported): the coefficients stay as they were.
            stopped = true;
            Regress_Why = "no factor brings the predictions to the criteria";
            show_stop(8, "Pecf");
        } else {
            regress_coeff.male.pECF *= F;
            regress_coeff.female.pECF *= F;
        }
    } else {
        for (;;) {
            double om = regress_coeff.male.pECF, of = regress_coeff.female.pECF;
            Predict_V_ECF(om, of);
            double F = sum_ratio(BALANCE_EXP);
            double cm = F * om, cf = F * of;
            const char* stop_name = nullptr;
            double stop_value = 0.0;
            SearchEnd end = END_STOP;
            Search s = {};
            s.fixed = cm, s.orig = f0;
            s.pearson = pecf_search_pearson, s.display = pecf_display;
            s.beyond = beyond_male, s.bound_code = VOL_WARN_PECF_FEMALE;
            s.implausible = pecf_implausible;
            s.P[1] = cf;
            if (!within(cm, m0, 0.5, 1.5)) {
                stop_name = "Male", stop_value = cm;
            } else {
                s.R[1] = pecf_pearson(cm, cf, &s.offset);
                Display_Pecf_Parameters(cm, cf, s.R[1], s.offset);
                double r;
                if (!Pearson_Value(Vecf_values, &r)) {
                    // Nothing to maximise: the final statistics report why.
                    end = END_STOP;
                } else {
                    end = three_point_search(s);
                    if (end == END_STOP) stop_name = "Female", stop_value = s.stop_value;
                }
            }
            if (end == END_STOP) {
                if (stop_name) Warning_Handler(stop_value, VOL_WARN_PECF_ORIGINAL, stop_name);
                Regress_Why = stop_name ? WHY_WARNING_STOP : WHY_NO_CORRELATION;
                stop_round(&GENDER_COEFFS::pECF, 8, "Pecf");
                stopped = true;
                break;
            }
            if (take_round(&GENDER_COEFFS::pECF, cm, s.found, om, of)) break;
        }
    }

    Predict_V_ECF(regress_coeff.male.pECF, regress_coeff.female.pECF);
    Set_Statistic(0, Vecf_values);
    show_at(8, 0, "New Pecf: %5.1f, %5.1f  -  Pearson = %f, SEE = %f, OFFSET = %f",
            regress_coeff.male.pECF, regress_coeff.female.pECF, Stat_Result[0].pearson,
            Stat_Result[0].see, Stat_Result[0].offset);
    return ended(stopped);
}

double Balance_Criteria_Predict() {
    const double pm = regress_coeff.male.pICF, pf = regress_coeff.female.pICF;
    const double em = regress_coeff.male.pECF, ef = regress_coeff.female.pECF;
    Sum_TBW_Criteria();
    Predict_V_TBW(em, ef, pm, pf);
    const double hi = BALANCE_HI * SumCriteria, lo = BALANCE_LO * SumCriteria;
    if (screen_run()) show_title(9, 22, "Multiplication factor: ");
    if (SumPredict == 0.0) {
        // The factor would not change the sum: no balance to be found.
        Error_Handler(VOL_ERR_DIV_ZERO);
        return 0.0;
    }
    double k = 1.0, delta = 0.0;
    int i = 0, dir = 0;  // -1 down, +1 up
    for (int steps = 0; SumPredict < lo || SumPredict > hi; ++steps) {
        if (steps == BALANCE_LIMIT) {
            Error_Handler(VOL_ERR_BALANCE);
            return 0.0;
        }
        if (SumPredict > SumCriteria) {
            if (dir != -1) {
                delta = -BALANCE_STEP[i] * k;
                if (i < 10) ++i;
                dir = -1;
            }
        } else if (dir != 1) {
            delta = BALANCE_STEP[i] * k;
            if (i < 10) ++i;
            dir = 1;
        }
        k += delta;
        if (k <= 0.0) {
            Error_Handler(VOL_ERR_BALANCE);
            return 0.0;
        }
        if (screen_run()) show_at(9, 45, "%f  ", k);
        double before = SumPredict;
        Predict_V_TBW(em, ef, pm * k, pf * k);
        if (SumPredict == before) {
            // The factor does not move the sum (a zero pICF): no balance
            // can be found, and stepping on would never end.
            Error_Handler(VOL_ERR_BALANCE);
            return 0.0;
        }
    }
    return k;
}

bool Picf_Regression() {
    Regress_Steps = 0;
    Regress_Why = nullptr;
    show_title(9, 0, "Picf Regression ...");
    const double m0 = input_coeff.male.pICF, f0 = input_coeff.female.pICF;
    const double em = input_coeff.male.pECF, ef = input_coeff.female.pECF;
    if (Type_Vecf == 0 && Type_Vtbw == 0) {
        Regress_Why = "no subject has a Vecf or Vtbw criterion";
        return false;
    }

    warned = false;
    bool stopped = false;
    if (Type_Vecf != 3 || Type_Vtbw != 3) {
        double k = Balance_Criteria_Predict();
        if (k == 0.0) {
            // No factor (reported): the coefficients stay as they were.
            stopped = true;
            Regress_Why = "no factor balances the Vtbw predictions against the criteria";
            show_stop(9, "Picf");
        } else {
            regress_coeff.male.pICF = m0 * k;
            regress_coeff.female.pICF = f0 * k;
        }
    } else {
        for (;;) {
            double om = regress_coeff.male.pICF, of = regress_coeff.female.pICF;
            double k = Balance_Criteria_Predict();
            double cm = om * k, cf = of * k;
            Search s = {};
            s.fixed = cm, s.orig = f0, s.orig2 = ef;
            s.pearson = picf_search_pearson, s.display = picf_display;
            s.beyond = beyond_male, s.bound_code = VOL_WARN_PICF_FEMALE;
            s.implausible = picf_search_implausible;
            s.P[1] = cf;
            s.R[1] = picf_pearson(cm, cf, &s.offset);
            Display_Picf_Parameters(cm, cf, s.R[1], s.offset);
            int16_t stop_code = picf_implausible(cm, m0, em);
            const char* stop_name = stop_code ? "Male" : nullptr;
            double stop_value = cm;
            SearchEnd end = END_STOP;
            double r;
            if (!stop_code && Pearson_Value(Vtbw_values, &r)) {
                end = three_point_search(s);
                if (end == END_STOP)
                    stop_name = "Female", stop_value = s.stop_value, stop_code = s.stop_code;
            }
            if (end == END_STOP) {
                if (stop_code) Warning_Handler(stop_value, stop_code, stop_name);
                Regress_Why = stop_code ? WHY_WARNING_STOP : WHY_NO_CORRELATION;
                stop_round(&GENDER_COEFFS::pICF, 9, "Picf");
                stopped = true;
                break;
            }
            if (take_round(&GENDER_COEFFS::pICF, cm, s.found, om, of)) break;
        }
    }

    Predict_V_TBW(regress_coeff.male.pECF, regress_coeff.female.pECF, regress_coeff.male.pICF,
                  regress_coeff.female.pICF);
    Set_Statistic(1, Vtbw_values);
    show_at(9, 0, "New Picf: %5.1f, %5.1f  -  Pearson = %f, SEE = %f, OFFSET = %f",
            regress_coeff.male.pICF, regress_coeff.female.pICF, Stat_Result[1].pearson,
            Stat_Result[1].see, Stat_Result[1].offset);
    return ended(stopped);
}

bool Adjust_Dicf(Sex sex, int16_t n) {
    // Each round's search may end at the bound again: told once, with the
    // value the gender's dICF was left at, when the values stand.
    bool at_bound = false;
    double reached = 0.0;
    const double E0 = original(sex).dECF, I0 = original(sex).dICF;
    GENDER_COEFFS& w = working(sex);
    for (;;) {
        const double oE = w.dECF, oI = w.dICF;
        New_LBM(oE, oI, sex);
        double cE = 0.0, cI = 0.0;
        if (SumPredict == 0.0)
            Error_Handler(VOL_ERR_DIV_ZERO);
        else
            cE = oE / SumPredict * SumCriteria, cI = oI / SumPredict * SumCriteria;
        if (!within(cE, E0, 0.5, 1.5)) {
            restore_lbm(sex);
            Warning_Handler(cE, VOL_WARN_LBM_ORIGINAL, "Decf");
            show_at(10, 30, ProgMess, "Decf or Dicf");
            return false;
        }
        Search s = {};
        s.fixed = cE, s.sex = sex, s.n = n, s.orig = I0;
        s.pearson = lbm_search_pearson, s.display = lbm_display;
        s.beyond = beyond_dicf_range, s.bound_code = VOL_WARN_DICF_RANGE, s.bound_name = "Dicf";
        s.implausible = dicf_implausible;
        s.dicf = true;
        s.P[1] = cI;
        s.R[1] = lbm_pearson(cE, cI, sex, n, &s.offset);
        double r;
        if (!Pearson_Value(n, &r)) {
            // Nothing to maximise: the final statistics report why.
            restore_lbm(sex);
            show_at(10, 30, ProgMess, "Decf or Dicf");
            return false;
        }
        SearchEnd end = three_point_search(s);
        if (end == END_BOUND) at_bound = true, reached = s.found;
        if (end == END_STOP) {
            restore_lbm(sex);
            Warning_Handler(s.stop_value, s.stop_code, "Dicf");
            show_at(10, 30, ProgMess, "Dicf");
            return false;
        }
        w.dECF = cE;
        w.dICF = s.found;
        // After a bound the convergence test takes the balanced value.
        if (end == END_CENTRE) cI = s.found;
        if (settled(cE, oE, cI, oI)) {
            if (at_bound) Warning_Handler(reached, VOL_WARN_DICF_RANGE, "Dicf");
            return true;
        }
    }
}

bool Decf_Dicf_Regression() {
    Regress_Steps = 0;
    Regress_Why = nullptr;
    show_title(10, 0, "Decf and Dicf Regression ...");
    const GENDER_COEFFS& m = regress_coeff.male;
    const GENDER_COEFFS& f = regress_coeff.female;
    for (int16_t i = 0; i < subject_count; ++i) {
        predict[i].vecf = Sheet_V_ECF(i, m.pECF, f.pECF);
        predict[i].vtbw = V_TBW_Function(i, m.pECF, f.pECF, m.pICF, f.pICF);
    }
    Regress_What = nullptr;
    warned = false;
    int16_t males = Sum_LBM_Criteria_Gender(MALE);
    bool male_ok = males >= 3 ? Adjust_Dicf(MALE, males) : false;
    bool male_warned = warned;
    int16_t females = Sum_LBM_Criteria_Gender(FEMALE);
    bool female_ok = females >= 3 ? Adjust_Dicf(FEMALE, females) : false;
    // Success needs the female iteration to have had its three criteria,
    // and no gender's stopped by a warning.
    bool result = females >= 3 && (male_ok || female_ok) && !warned;
    if (females < 3) {
        Regress_Why = "fewer than 3 female subjects have an FFM criterion";
    } else if (!result && (male_ok || female_ok)) {
        // One gender's values are new, the other's stay as they were.
        Regress_What = male_ok ? "female Decf and Dicf" : "male Decf and Dicf";
        Regress_Why = male_ok ? "a warning stopped their search (the male ones are new)"
                              : male_warned ? "a warning stopped their search (the female ones are new)"
                                            : "no correlation to maximise (the female ones are new)";
    } else if (!result) {
        Regress_Why = warned ? WHY_WARNING_STOP : WHY_NO_CORRELATION;
    }

    // The line is shorter than a stop message at column 30: its tail would
    // read on as "... coefficients produced."
    if (screen_run()) lineclr(10, 0, 80);
    show_at(10, 0, "New Decf, Dicf:  (%4.2f, %4.2f), (%4.2f, %4.2f)\n", m.dECF, f.dECF, m.dICF,
            f.dICF);

    Sum_LBM_Criteria();
    Predict_LBM(m.dECF, f.dECF, m.dICF, f.dICF);
    Set_Statistic(2, FFM_values);
    char stats[160];
    std::snprintf(stats, sizeof stats, "\tPearson = %f, SEE = %f, OFFSET = %f",
                  Stat_Result[2].pearson, Stat_Result[2].see, Stat_Result[2].offset);
    run_show(-1, 0, stats);
    return result;
}

bool Warning_Unseen = false;

void Warning_Handler(double value, int16_t code, const char* name) {
    if (!ends_search(code)) warned = true;
    if (!name) name = "";
    char text[320] = "";
    switch (code) {
        case VOL_WARN_PECF_ORIGINAL:
            std::snprintf(text, sizeof text,
                          "%6.2f, %s Pecf figure is more than 30%% from the original value.\n\n",
                          value, name);
            break;
        case VOL_WARN_PECF_FEMALE:
            std::snprintf(text, sizeof text,
                          "%6.2f, Female Pecf figure differs more than 20%% from the male Pecf "
                          "figure.\n\n",
                          value);
            break;
        case VOL_WARN_PICF_ORIGINAL:
            std::snprintf(text, sizeof text,
                          "%6.2f, %s Picf figure is more than 50%% from the original figure.\n\n",
                          value, name);
            break;
        case VOL_WARN_PICF_PECF:
            std::snprintf(text, sizeof text,
                          "%6.2f, %s Picf figure is less than 2, or more than 6, times\n\tthe "
                          "corresponding Pecf figure.\n\n",
                          value, name);
            break;
        case VOL_WARN_PICF_FEMALE:
            std::snprintf(text, sizeof text,
                          "%6.2f, Female Picf figure differs more than 20%% from the male Picf "
                          "figure.\n\n",
                          value);
            break;
        case VOL_WARN_LBM_ORIGINAL:
            std::snprintf(text, sizeof text,
                          "%6.2f, %s is more than 50%% from the original value.\n\n", value, name);
            break;
        case VOL_WARN_DICF_RANGE:
            // The bound the search reached, and that the values stand.
            std::snprintf(text, sizeof text, "%6.2f, %s is %s than %3.1f: its search ended at that bound.\n\n",
                          value, name, value < DICF_MIN ? "less" : "more", value < DICF_MIN ? DICF_MIN : DICF_MAX);
            break;
        default: break;
    }
    if (run_context.batch) {
        size_t n = std::strlen(text);
        while (n > 0 && text[n - 1] == '\n') --n;
        std::fprintf(stderr, "WARNING %d: %.*s\n", code, int(n), text);
        // Which search stopped where, and that its values stand.
        if (code == VOL_WARN_PECF_FEMALE || code == VOL_WARN_PICF_FEMALE)
            std::fprintf(stderr,
                         "\tthe female %s search ended at that bound (0.8 to 1.2 times the male "
                         "figure): the values it reached stand.\n",
                         code == VOL_WARN_PECF_FEMALE ? "Pecf" : "Picf");
        return;
    }
    Vertical_Scroll(5, 19, 0, 5, 79, 0, ATTR_NORMAL);
    locate(19, 0);
    tty_printf("WARNING %d: ", code);
    tty_write(text);
    Warning_Unseen = code == VOL_WARN_DICF_RANGE;
    if (code != VOL_WARN_DICF_RANGE) {
        tty_write("Press any key ...");
        readkey();
    }
}

void Display_Pecf_Parameters(double m, double f, double r, double offset) {
    char values[160];
    std::snprintf(values, sizeof values, "%f     %f     %f     %f    ", m, f, r, offset);
    progress_line(first_pecf, "Pecf-male     Pecf-female     Pearson        OFFSET", values);
}

void Display_Picf_Parameters(double m, double f, double r, double offset) {
    char values[160];
    std::snprintf(values, sizeof values, "%f     %f     %f     %f    ", m, f, r, offset);
    progress_line(first_picf, "Picf-male     Picf-female     Pearson       OFFSET", values);
}

void Display_Decf_Dicf_Parameters(double dECF_m, double dECF_f, double dICF_m, double dICF_f,
                                  double r, double offset) {
    char values[160];
    std::snprintf(values, sizeof values, "%5.3f   %5.3f   %5.3f   %5.3f   %f  %f  ", dECF_m,
                  dECF_f, dICF_m, dICF_f, r, offset);
    progress_line(first_lbm, "Decf_m  Decf_f  Dicf_m  Dicf_f  Pearson      OFFSET", values);
}
