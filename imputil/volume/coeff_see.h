// The prediction equations' own error for a coefficient set: the left-out
// standard error of estimate (the validation's see_loo) of Vecf, Vtbw and FFM
// per gender, in a file that goes with the coefficient file and names the
// coefficients it was measured for, so that a changed "coeff.dat" is never
// judged with another set's errors. "coeff.dat" itself stays four lines.
//
// The file: CR LF lines, the first "coefficients" and the eight values as
// the coefficient file holds them ("%.2f", male,female for pECF, pICF, dECF,
// dICF), then one line per quantity and gender with a measured error,
// "Vecf male 0.85" (quantity, gender, left-out SEE in litres or kg, n).
#pragma once
#include <string>

#include "imputil/volume/coeff.h"

extern const char coeff_see_file[];      // "coeff.see": the error of "coeff.dat"
extern const char coeff_new_see_file[];  // "coeffnew.see": of "coeff.new", written beside it
// Said wherever a ± for a new subject is wanted and the coefficients in use
// have no "coeff.see" of their own.
extern const char coeff_see_unknown[];  // "equation error unknown: validate the coefficients"

// The quantities as the file and the validation name them.
extern const char* const Validation_Quantity[3];  // "Vecf", "Vtbw", "FFM"

// The left-out SEE per quantity (0 Vecf, 1 Vtbw, 2 FFM) and gender (0 male,
// 1 female), of n subjects; known false where the validation gave none.
struct COEFF_SEE {
    bool known[3][2] = {};
    double see[3][2] = {};
    int n[3][2] = {};
};

// The file's text for the coefficients c and their errors e (of a
// validation, Validation_See of validate.h).
std::string Coeff_See_Text(const COEFFS& c, const COEFF_SEE& e);
// The errors the text gives for the coefficients c: false when it is no such
// file or names other coefficients.
bool Coeff_See_Parse(const std::string& text, const COEFFS& c, COEFF_SEE* out);
// The errors of the coefficients in use (input_coeff) from "coeff.see":
// false when there is none for them.
bool Load_Coeff_See(const COEFFS& c, COEFF_SEE* out);
// The ± of a prediction of quantity q (0 Vecf, 1 Vtbw, 2 FFM) for a new
// subject of this gender (0 male, any other female), one standard deviation:
// the measurement's standard error and the equation's left-out SEE in
// quadrature. false where the equation's error is not known.
bool Coeff_See_Total(const COEFF_SEE& s, int q, int gender, double measured_se, double* total);
