// The prediction equations of the volume estimation, the input sheet's
// prediction loops and the agreement statistics.
#include "imputil/volume/predict.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "imputil/core/run.h"
#include "platform/xmath.h"
#include "imputil/volume/coeff.h"

RECORD* input_sheet = nullptr;
PREDICT* predict = nullptr;
SUBJECT_STATE* subject_state = nullptr;
int16_t subject_count = 0;
uint8_t Type_Vecf = 0;
uint8_t Type_Vtbw = 0;
uint8_t Type_Other_Vecf = 0, Type_Other_Vtbw = 0;
RECORD inpsheet;
int16_t floadcoeff = 0;

double SumCriteria = 0.0, SumCriteria2 = 0.0, SumPredict = 0.0, SumPredict2 = 0.0,
       SumCriteria_Predict = 0.0;
int16_t Vecf_values = 0, Vtbw_values = 0, FFM_values = 0;
STATISTIC Stat_Result[3] = {};

const char FFMdisclaim[] =
    "Computation of FFM and %fat assumes a fixed percentage water\n"
    "in the FFM. A disturbed water status can significantly reduce\n"
    "the accuracies of these predictions.";

namespace {

// The constants of the equations, exactly as the equations were fitted
// with them: the double nearest 1/1025 and the twelve-digit 2/3.
const double K = 1.0 / 1025.0;
const double E = 0.666666666667;
const double MINUS_E = -0.666666666667;

double by_gender(int16_t gender, double male, double female) { return gender == 0 ? male : female; }

// What an equation could not compute: the error code and the name its
// message takes; NO_VECF when the subject has no Vecf to start from (its
// own error has been told); NO_VOLUME for a Vecf of zero.
struct EQ_FAULT {
    int16_t code;
    const char* name;
};
const int16_t NO_VECF = -1;
const int16_t NO_VOLUME = -2;

// Vecf into *v; the fault, code 0 when there is none. A Vecf of zero (a
// height, weight or pECF of zero) is no volume: a single record keeps it
// as 0.0, a subject of a sheet is not computed (outside the domain).
EQ_FAULT ecf(const RECORD* rec, double pm, double pf, double* v) {
    *v = 0.0;
    if (rec->recf == 0.0) return {VOL_ERR_DIV_ZERO, nullptr};
    double p = by_gender(rec->gender, pm, pf);
    double H = rec->height, W = rec->weight, R = rec->recf;
    double H2 = H * H;
    double a = K * p * H2 * std::sqrt(W);
    double r = xmath::pow(a, E) * xmath::pow(R, MINUS_E);
    if (!std::isfinite(r)) return {VOL_ERR_DOMAIN, "V_ECF_Function"};
    if (r == 0.0) return {NO_VOLUME, "V_ECF_Function"};
    *v = r;
    return {0, nullptr};
}

EQ_FAULT tbw(const RECORD* rec, double Ve, double pEm, double pEf, double pIm, double pIf,
             double* v) {
    *v = 0.0;
    double pE = by_gender(rec->gender, pEm, pEf);
    double pI = by_gender(rec->gender, pIm, pIf);
    double Re = rec->recf, Ri = rec->ricf, S = Re + Ri;
    // Vtbw is proportional to Vecf: a subject without one has no Vtbw either.
    if (Ve == 0.0) return {NO_VECF, nullptr};
    if (S == 0.0 || Ri * pE == 0.0) return {VOL_ERR_DIV_ZERO, nullptr};
    double A = xmath::pow(Ri, E) * xmath::pow(S, MINUS_E) * (pI - pE);
    double r = xmath::pow(pI - A, E) * xmath::pow(Ri * pE, MINUS_E) * Ve * xmath::pow(S, E);
    if (!std::isfinite(r)) return {VOL_ERR_DOMAIN, "V_TBW_Function"};
    *v = r;
    return {0, nullptr};
}

// A single subject's fault goes to the error reporter.
double reported(EQ_FAULT fault, double v) {
    if (fault.code > 0) Error_Handler(fault.code, fault.name);
    return v;
}

// A sheet subject's fault marks the prediction (bit) as not computed and
// is told once per subject and computation, naming the subject.
double noted(int16_t i, uint8_t bit, EQ_FAULT fault, double v) {
    SUBJECT_STATE& s = subject_state[i];
    if (fault.code == 0) {
        s.failed &= uint8_t(~bit);
        return v;
    }
    s.failed |= bit;
    if (fault.code == NO_VOLUME) fault.code = VOL_ERR_DOMAIN;
    if (fault.code > 0 && !s.reported) {
        s.reported = true;
        char text[400];
        Error_Text(fault.code, fault.name, text, sizeof text);
        // The identifier last: a box too narrow for it cuts only its end.
        const char* id = input_sheet[i].id ? input_sheet[i].id : "";
        size_t n = std::strlen(text);
        if (s.line > 0) n += std::snprintf(text + n, sizeof text - n, " at line %ld", long(s.line));
        if (*id && n < sizeof text) std::snprintf(text + n, sizeof text - n, ", subject %s", id);
        run_report(text, 10);
    }
    return 0.0;
}

double lbm(int16_t gender, double Ve, double Vt, double dEm, double dEf, double dIm, double dIf) {
    double dE = by_gender(gender, dEm, dEf);
    double dI = by_gender(gender, dIm, dIf);
    return (Vt - Ve) * dI + Ve * dE;
}

void zero_predict_sums() { SumPredict = SumPredict2 = SumCriteria_Predict = 0.0; }

void add_pair(double p, double c) {
    SumPredict += p;
    SumPredict2 += p * p;
    SumCriteria_Predict += p * c;
}

uint8_t bit_of(double RECORD::*field) {
    return field == &RECORD::vecf ? 1 : field == &RECORD::vtbw ? 2 : 4;
}

// Every subject, or only those of one gender.
constexpr int ANY_GENDER = -1;

bool of_gender(const RECORD& rec, int gender) {
    return gender == ANY_GENDER || (gender == MALE ? rec.gender == 0 : rec.gender != 0);
}

// SumCriteria, SumCriteria2 over the subjects of gender whose criterion in
// field is used; their number.
int16_t sum_criteria(double RECORD::*field, int gender = ANY_GENDER) {
    SumCriteria = SumCriteria2 = 0.0;
    int16_t n = 0;
    for (int16_t i = 0; i < subject_count; ++i) {
        double c = input_sheet[i].*field;
        if (of_gender(input_sheet[i], gender) && Criterion_Used(i, bit_of(field))) {
            SumCriteria += c;
            SumCriteria2 += c * c;
            ++n;
        }
    }
    return n;
}

int16_t count_criteria(double RECORD::*field) {
    int16_t n = 0;
    for (int16_t i = 0; i < subject_count; ++i)
        if (Criterion_Used(i, bit_of(field))) ++n;
    return n;
}

}  // namespace

bool Alloc_Input_Sheet() {
    Free_Input_Sheet();
    input_sheet = new (std::nothrow) RECORD[MAX_SUBJECTS];
    predict = new (std::nothrow) PREDICT[MAX_SUBJECTS]();
    subject_state = new (std::nothrow) SUBJECT_STATE[MAX_SUBJECTS]();
    if (!input_sheet || !predict || !subject_state) {
        Free_Input_Sheet();
        return false;
    }
    subject_count = 0;
    return true;
}

void Free_Input_Sheet() {
    if (input_sheet) {
        for (int i = 0; i < MAX_SUBJECTS; ++i) delete[] input_sheet[i].id;
    }
    delete[] input_sheet;
    delete[] predict;
    delete[] subject_state;
    input_sheet = nullptr;
    predict = nullptr;
    subject_state = nullptr;
    subject_count = 0;
}

void Clear_Record(RECORD* rec) {
    delete[] rec->id;
    *rec = RECORD();
}

double V_ECF_Function(const RECORD* rec, double pECF_male, double pECF_female) {
    double v;
    EQ_FAULT f = ecf(rec, pECF_male, pECF_female, &v);
    return reported(f, v);
}

double Sheet_V_ECF(int16_t i, double pECF_male, double pECF_female) {
    double v;
    EQ_FAULT f = ecf(&input_sheet[i], pECF_male, pECF_female, &v);
    return noted(i, 1, f, v);
}

double V_TBW_Function(int16_t i, double pECF_male, double pECF_female, double pICF_male,
                      double pICF_female) {
    double v;
    EQ_FAULT f = (subject_state[i].failed & 1)
                     ? EQ_FAULT{NO_VECF, nullptr}
                     : tbw(&input_sheet[i], predict[i].vecf, pECF_male, pECF_female, pICF_male,
                           pICF_female, &v);
    if (f.code) v = 0.0;
    return noted(i, 2, f, v);
}

double V_TBW_Function2(const RECORD* rec, double pECF_male, double pECF_female, double pICF_male,
                       double pICF_female) {
    double v;
    EQ_FAULT f = tbw(rec, rec->vecf, pECF_male, pECF_female, pICF_male, pICF_female, &v);
    return reported(f, v);
}

double LBM_Function(int16_t i, double dECF_male, double dECF_female, double dICF_male,
                    double dICF_female) {
    // Fat-free mass needs both volumes; without them it is not computed.
    if (subject_state[i].failed & 3) return noted(i, 4, {NO_VECF, nullptr}, 0.0);
    double v = lbm(input_sheet[i].gender, predict[i].vecf, predict[i].vtbw, dECF_male, dECF_female,
                   dICF_male, dICF_female);
    return noted(i, 4, {0, nullptr}, v);
}

bool Subject_Computed(int16_t i) { return subject_state[i].failed == 0; }

bool Criterion_Used(int16_t i, uint8_t bit) {
    const RECORD& r = input_sheet[i];
    double c = bit == 1 ? r.vecf : bit == 2 ? r.vtbw : r.ffm;
    return c != 0.0 && !(subject_state[i].failed & bit);
}

int16_t Subjects_Not_Computed() {
    int16_t n = 0;
    for (int16_t i = 0; i < subject_count; ++i) n += subject_state[i].failed != 0;
    return n;
}

void Reset_Subject_States() {
    for (int i = 0; i < MAX_SUBJECTS; ++i) {
        subject_state[i].failed = 0;
        subject_state[i].reported = false;
    }
}

double LBM_Function2(const RECORD* rec, double dECF_male, double dECF_female, double dICF_male,
                     double dICF_female) {
    return lbm(rec->gender, rec->vecf, rec->vtbw, dECF_male, dECF_female, dICF_male, dICF_female);
}

std::string Body_Size_Fault(double height, double weight) {
    auto in = [](double v, double low, double high) { return v >= low && v <= high; };
    char text[160];
    const char* unit = "";
    if (!in(height, 50, 250)) {
        if (in(height * 100, 50, 250)) unit = " (metres for centimetres?)";
        else if (in(height / 10, 50, 250)) unit = " (millimetres for centimetres?)";
        snprintf(text, sizeof text, "height %g is not 50-250 cm%s", height, unit);
        return text;
    }
    if (!in(weight, 2, 400)) {
        if (in(weight / 1000, 2, 400)) unit = " (grams for kilograms?)";
        else if (in(weight * 0.45359237, 2, 400)) unit = " (pounds for kilograms?)";
        snprintf(text, sizeof text, "weight %g is not 2-400 kg%s", weight, unit);
        return text;
    }
    return "";
}

double Pct_Fat_Function(double weight, double ffm) {
    if (weight == 0.0) {
        Error_Handler(VOL_ERR_DIV_ZERO);
        return 0.0;
    }
    return (weight - ffm) / weight * 100.0;
}

void Predict_V_ECF(double pECF_male, double pECF_female) {
    zero_predict_sums();
    for (int i = 0; i < subject_count; ++i) {
        double p = Sheet_V_ECF(int16_t(i), pECF_male, pECF_female);
        predict[i].vecf = p;
        if (Criterion_Used(int16_t(i), 1)) add_pair(p, input_sheet[i].vecf);
    }
}

void Predict_V_TBW(double pECF_male, double pECF_female, double pICF_male, double pICF_female) {
    zero_predict_sums();
    for (int16_t i = 0; i < subject_count; ++i) {
        double p = V_TBW_Function(i, pECF_male, pECF_female, pICF_male, pICF_female);
        predict[i].vtbw = p;
        if (Criterion_Used(int16_t(i), 2)) add_pair(p, input_sheet[i].vtbw);
    }
}

namespace {

void predict_lbm(double dECF_male, double dECF_female, double dICF_male, double dICF_female,
                 int gender) {
    zero_predict_sums();
    for (int16_t i = 0; i < subject_count; ++i) {
        double p = LBM_Function(i, dECF_male, dECF_female, dICF_male, dICF_female);
        predict[i].ffm = p;
        if (of_gender(input_sheet[i], gender) && Criterion_Used(i, 4)) add_pair(p, input_sheet[i].ffm);
    }
}

}  // namespace

void Predict_LBM(double dECF_male, double dECF_female, double dICF_male, double dICF_female) {
    predict_lbm(dECF_male, dECF_female, dICF_male, dICF_female, ANY_GENDER);
}

void New_LBM(double dECF, double dICF, Sex sex) { predict_lbm(dECF, dECF, dICF, dICF, sex); }

int16_t Sum_LBM_Criteria_Gender(Sex sex) { return sum_criteria(&RECORD::ffm, sex); }

void Sum_ECF_Criteria() { sum_criteria(&RECORD::vecf); }
void Sum_TBW_Criteria() { sum_criteria(&RECORD::vtbw); }
void Sum_LBM_Criteria() { sum_criteria(&RECORD::ffm); }
int16_t Count_Vecf() { return count_criteria(&RECORD::vecf); }
int16_t Count_Vtbw() { return count_criteria(&RECORD::vtbw); }
int16_t Count_FFM() { return count_criteria(&RECORD::ffm); }

bool Pearson_Value(int16_t n, double* r) {
    double num = n * SumCriteria_Predict - SumPredict * SumCriteria;
    double den = (n * SumPredict2 - SumPredict * SumPredict) *
                 (n * SumCriteria2 - SumCriteria * SumCriteria);
    *r = 0.0;
    // All predictions or all criteria equal: no correlation to speak of.
    if (!(den > 0.0)) return false;
    double v = num / std::sqrt(den);
    if (!std::isfinite(v)) return false;
    *r = v;
    return true;
}

double Pearson_Function(int16_t n) {
    double r;
    if (!Pearson_Value(n, &r)) Error_Handler(VOL_ERR_DIV_ZERO);
    return r;
}

int16_t Steyx_Value(int16_t n, double* see) {
    *see = 0.0;
    if (n < 3) return VOL_ERR_DIV_ZERO;
    double B = n * SumPredict2 - SumPredict * SumPredict;
    if (B == 0.0) return VOL_ERR_DIV_ZERO;
    double cross = n * SumCriteria_Predict - SumPredict * SumCriteria;
    double spread = n * SumCriteria2 - SumCriteria * SumCriteria;
    double explained = cross * cross / B;
    double Q = (spread - explained) / (double(n) * (n - 2));
    // Q is a residual variance. Where the predictions meet the criteria
    // exactly it comes out a rounding below zero, and the error is 0; further
    // below, the sums are not those of any sheet.
    bool rounding = !(Q < 0.0) || spread - explained >= -1e-9 * std::fabs(explained);
    if (!std::isfinite(Q) || !rounding) return VOL_ERR_DOMAIN;
    *see = Q > 0.0 ? std::sqrt(Q) : 0.0;
    return 0;
}

double Steyx_Function(int16_t n) {
    double see;
    int16_t code = Steyx_Value(n, &see);
    if (code == VOL_ERR_DOMAIN)
        Error_Handler(VOL_ERR_DOMAIN, "Steyx_Function");
    else if (code)
        Error_Handler(code);
    return see;
}

bool Stat_Failed[3];

void Set_Statistic(int16_t index, int16_t n) {
    auto or_zero = [](double v) { return std::isfinite(v) ? v : 0.0; };
    STATISTIC& s = Stat_Result[index];
    int told = Vol_Errors_Told;
    s.pearson = or_zero(Pearson_Function(n));
    s.see = or_zero(Steyx_Function(n));
    s.offset = or_zero(Mean_Offset(n));
    // A row written as 0 after an error is not a statistic of the sheet.
    Stat_Failed[index] = Vol_Errors_Told != told;
}

double Mean_Offset(int16_t n) { return n > 0 ? (SumPredict - SumCriteria) / n : 0.0; }

int16_t Recal_Predicted() {
    const COEFFS& c = input_coeff;
    PREDICT& p = predict[0];
    // Each computation of the typed subject tells its own error.
    subject_state[0].failed = 0;
    subject_state[0].reported = false;
    p.vecf = Sheet_V_ECF(0, c.male.pECF, c.female.pECF);
    p.vtbw = V_TBW_Function(0, c.male.pECF, c.female.pECF, c.male.pICF, c.female.pICF);
    p.ffm = LBM_Function(0, c.male.dECF, c.female.dECF, c.male.dICF, c.female.dICF);
    if (!Subject_Computed(0)) {
        p = PREDICT{};
        return -1;
    }
    p.fat = input_sheet[0].weight - p.ffm;
    p.pct_fat = Pct_Fat_Function(input_sheet[0].weight, p.ffm);
    return -1;
}

int16_t Recal_Record(RECORD* rec) {
    if (floadcoeff == 0) {
        rec->vecf = rec->vtbw = rec->ffm = 0.0;
        return -1;
    }
    const COEFFS& c = input_coeff;
    rec->vecf = V_ECF_Function(rec, c.male.pECF, c.female.pECF);
    rec->vtbw = V_TBW_Function2(rec, c.male.pECF, c.female.pECF, c.male.pICF, c.female.pICF);
    rec->ffm = LBM_Function2(rec, c.male.dECF, c.female.dECF, c.male.dICF, c.female.dICF);
    return -1;
}
