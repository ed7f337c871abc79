// Subjects, the in-memory input sheet and the prediction equations of the
// fluid volume estimation: Vecf, Vtbw and fat-free mass from gender, height,
// weight, Recf and Ricf, the per-sheet prediction loops and the agreement
// statistics between predictions and criterion values.
#pragma once
#include <cstdint>
#include <string>

enum Sex : int16_t { MALE = 0, FEMALE = 1 };

// One subject. A criterion value (vecf, vtbw, ffm in the input sheet) of
// exactly 0.0 means the subject has none for that quantity.
struct RECORD {
    char* id = nullptr;   // heap copy (new[]) of the case identifier, or null
    int16_t gender = 0;   // 0 male, 1 female
    double height = 0.0;  // cm
    double weight = 0.0;  // kg
    double recf = 0.0;    // ohm
    double ricf = 0.0;    // ohm
    double vecf = 0.0;    // sheet: criterion; single record: predicted
    double vtbw = 0.0;
    double ffm = 0.0;     // kg
    int16_t status = -1;  // fit status of the model result, -1 when none
};

// The predictions for one subject of the input sheet.
struct PREDICT {
    double vecf;
    double vtbw;
    double ffm;      // kg
    double fat;      // kg
    double pct_fat;  // percent
};

struct STATISTIC {
    double pearson;
    double see;
    double offset;
};

constexpr int MAX_SUBJECTS = 256;

// What the sheet knows of a subject beyond its record.
struct SUBJECT_STATE {
    int32_t line;    // line of the input sheet it was read from, 0 when typed in
    uint8_t failed;  // bits 1 Vecf, 2 Vtbw, 4 FFM: last prediction not computed
    bool reported;   // its error has been told in this computation
    // Bits its line set in Type_Vecf and Type_Vtbw (a criterion field read),
    // so that a sheet without this subject has its types too.
    uint8_t type_vecf, type_vtbw;
};

// The input sheet: entry i of the arrays belongs to the same subject.
extern RECORD* input_sheet;  // MAX_SUBJECTS records while a computation runs
extern PREDICT* predict;     // MAX_SUBJECTS predictions
extern SUBJECT_STATE* subject_state;  // MAX_SUBJECTS
extern int16_t subject_count;
extern uint8_t Type_Vecf;  // bit 1: a male carries a Vecf field, bit 2: a female
extern uint8_t Type_Vtbw;  // the same for Vtbw
// The bits of Type_Vecf and Type_Vtbw that lines which were no subject
// record set (a line rejected after its criterion field was read).
extern uint8_t Type_Other_Vecf, Type_Other_Vtbw;

// Allocates both arrays in the new-record state (false when memory ran
// out, nothing then held); Free_Input_Sheet releases them and their ids.
bool Alloc_Input_Sheet();
void Free_Input_Sheet();
// Puts a record into the new-record state, releasing its id.
void Clear_Record(RECORD* rec);

// Shared with the complete computation, which reads its results from here.
extern RECORD inpsheet;

// Set by the complete computation once it has loaded the coefficients;
// Recal_Record predicts only while it is 1.
extern int16_t floadcoeff;

// Sums of the statistics: criteria c and predictions p of one quantity.
extern double SumCriteria, SumCriteria2, SumPredict, SumPredict2, SumCriteria_Predict;
// Subjects with a nonzero Vecf, Vtbw, FFM criterion as last counted.
extern int16_t Vecf_values, Vtbw_values, FFM_values;

// 0 Vecf, 1 Vtbw, 2 FFM; kept from one computation to the next.
extern STATISTIC Stat_Result[3];

extern const char FFMdisclaim[];

// Equations. The male coefficient is used for gender 0, the female one
// otherwise. A zero resistance or a result outside the equations' domain is
// reported (307, 309) and gives 0.0.
double V_ECF_Function(const RECORD* rec, double pECF_male, double pECF_female);
// The sheet's forms (subject i) tell a fault once per subject and
// computation, naming the subject by identifier and line, and mark the
// prediction as not computed; the others report it as it happens.
double Sheet_V_ECF(int16_t i, double pECF_male, double pECF_female);
double V_TBW_Function(int16_t i, double pECF_male, double pECF_female,
                      double pICF_male, double pICF_female);
double V_TBW_Function2(const RECORD* rec, double pECF_male, double pECF_female,
                       double pICF_male, double pICF_female);
double LBM_Function(int16_t i, double dECF_male, double dECF_female,
                    double dICF_male, double dICF_female);
double LBM_Function2(const RECORD* rec, double dECF_male, double dECF_female,
                     double dICF_male, double dICF_female);

// True when every prediction of sheet subject i was computed.
bool Subject_Computed(int16_t i);
// True when sheet subject i has a criterion for the quantity of bit (1
// Vecf, 2 Vtbw, 4 FFM) to compare with its prediction: a nonzero value and
// a prediction that was computed. The sums, counts and statistics use these
// subjects only.
bool Criterion_Used(int16_t i, uint8_t bit);
// Sheet subjects with a prediction that could not be computed.
int16_t Subjects_Not_Computed();
// Clears the failure and report marks of every subject, as a computation
// starts.
void Reset_Subject_States();

// Why a height (cm) and weight (kg) are none a person can have, naming the
// likely unit mistake (metres, millimetres, grams, pounds); empty when they
// are 50-250 cm and 2-400 kg.
std::string Body_Size_Fault(double height, double weight);

// Percent fat of a subject: (weight - ffm) / weight * 100; a weight of 0 is
// reported (307) and gives 0.0.
double Pct_Fat_Function(double weight, double ffm);

// Sheet loops: predictions of every subject, sums over those with a
// criterion. Predict_V_TBW uses the Vecf predictions already made.
void Predict_V_ECF(double pECF_male, double pECF_female);
void Predict_V_TBW(double pECF_male, double pECF_female, double pICF_male, double pICF_female);
void Sum_ECF_Criteria();
void Sum_TBW_Criteria();
void Sum_LBM_Criteria();
// FFM predictions of every subject with the four coefficients, from the
// Vecf and Vtbw predictions already made; sums over those with an FFM
// criterion.
void Predict_LBM(double dECF_male, double dECF_female, double dICF_male, double dICF_female);
// The regression's form: FFM predictions of every subject with one pair for
// both genders; sums over the subjects of gender sex with an FFM criterion.
void New_LBM(double dECF, double dICF, Sex sex);
// SumCriteria, SumCriteria2 over the FFM criteria of gender sex; their number.
int16_t Sum_LBM_Criteria_Gender(Sex sex);
int16_t Count_Vecf();
int16_t Count_Vtbw();
int16_t Count_FFM();

// Statistics over n pairs from the sums. An undefined result is reported
// and gives 0.0.
double Pearson_Function(int16_t n);
double Steyx_Function(int16_t n);
// The SEE of Steyx_Function without reporting: 0 with the value in *see, or
// the error it would report (VOL_ERR_DIV_ZERO, VOL_ERR_DOMAIN), *see 0.0.
int16_t Steyx_Value(int16_t n, double* see);
// The Pearson value without reporting: false when it is undefined (r 0.0).
bool Pearson_Value(int16_t n, double* r);
// Stat_Result[index] (0 Vecf, 1 Vtbw, 2 FFM) from the sums of the last
// prediction over n pairs: Pearson, SEE and the mean offset of prediction
// from criterion. A value that cannot be computed is 0.0.
void Set_Statistic(int16_t index, int16_t n);
// Per row of Stat_Result: its last Set_Statistic told an error (undefined
// arithmetic), so the row holds zeros, not the sheet's statistics.
extern bool Stat_Failed[3];
// The mean offset of prediction from criterion over n pairs from the sums;
// 0.0 when n is 0.
double Mean_Offset(int16_t n);

// Single subjects, with input_coeff. Both return -1.
int16_t Recal_Predicted();           // input_sheet[0] into predict[0]
int16_t Recal_Record(RECORD* rec);   // into rec->vecf, vtbw, ffm
