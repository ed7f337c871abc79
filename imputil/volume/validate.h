// Leave-one-out validation of a regression: after a multiple-case run with
// regression, each regressed equation's coefficients derived again without
// each subject that carries its criterion (the same regressions, the same
// bounds), and that subject's left-out prediction compared with its
// criterion. Reported per quantity for all subjects and for each gender
// with at least 3, as a TAB-separated table (".VAL") and an HTML page with
// a Bland-Altman plot per quantity.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imputil/volume/coeff_see.h"

// One left-out prediction.
struct VALIDATION_POINT {
    int quantity;     // 0 Vecf, 1 Vtbw, 2 FFM
    int16_t subject;  // index in the sheet
    int16_t gender;   // 0 male, 1 female
    double criterion, predicted;
    bool warned;      // its left-out regression did not end as asked (a warning, too few criteria)
};

// One row of the table: a quantity over all subjects (gender -1) or one
// gender. The *_ok flags are false where a figure is undefined (all
// predictions alike).
struct VALIDATION_ROW {
    int quantity;
    int gender;
    int n;
    double see, rmse, see_loo, bias, loa_low, loa_high, ccc;
    int warned;  // left-out predictions whose regression did not end as asked
    bool see_ok, ccc_ok;
};

struct VALIDATION {
    std::vector<VALIDATION_POINT> points;
    std::vector<VALIDATION_ROW> rows;
    int not_computed = 0;  // left-out runs or predictions that could not be made
    std::string faults;    // one line for each of them
};

// The left-out SEE of each quantity and gender with at least 3 subjects:
// the equations' own error that "coeffnew.see" keeps (coeff_see.h).
COEFF_SEE Validation_See(const VALIDATION& v);

// The validation of the sheet held (input_sheet, predict, the statistics
// and regress_coeff as the regression left them). The left-out runs take
// place in worker processes, so nothing of what this process holds changes.
// False when no equation was regressed (fewer than 3 criteria of each).
// The left-out runs take up to `jobs` workers at a time.
bool Validate_Regression(VALIDATION* v, int jobs);

// The rows from the points: n, in-sample SEE (the statistics rows' formula
// over the sheet's own predictions, given per point in in_sample, with
// n - 2), the in-sample root mean square error (rmse, with n, which is what
// the left-out SEE is to be compared with), the left-out SEE (a root mean
// square of the left-out errors), bias, limits of agreement, Lin's
// concordance and the number of left-out predictions whose regression did
// not end as asked.
void Validation_Rows(const std::vector<VALIDATION_POINT>& points,
                     const std::vector<double>& in_sample, const double see_all[3],
                     std::vector<VALIDATION_ROW>* rows);

// The left-out predictions whose regression did not end as asked, over
// every quantity.
int Validation_Warned(const VALIDATION& v);

// The ".VAL" table: a header row (quantity, gender, n, see, rmse, see_loo,
// bias, loa_low, loa_high, ccc, warned) and one row per VALIDATION_ROW,
// TAB-separated, an undefined figure empty.
std::string Validation_Table(const VALIDATION& v);
// The name of the table for an input sheet: INPUT's file name up to its
// last '.', with ".VAL", in INPUT's directory (a dot in a directory's name
// is no extension).
std::string Validation_File_Name(const char* input);
// A self-contained page: the table and a Bland-Altman plot per quantity.
std::string Validation_Page(const char* input, const VALIDATION& v);
