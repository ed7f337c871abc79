// Regression of new coefficients from the criterion values of an input
// sheet: pECF from Vecf, pICF from Vtbw, dECF/dICF from FFM. Each scales its
// coefficients so that the prediction sum meets the criterion sum, then
// moves the female (or dICF) value to the best Pearson correlation, until
// the values settle. Works on regress_coeff; input_coeff gives the original
// values of the plausibility checks and those restored when one stops.
#pragma once
#include <cstdint>
#include "imputil/volume/predict.h"

extern const char ProgMess[];  // "Stop, no new %s coefficients produced."
// Why the last regression did not end as asked ("a warning stopped it",
// ...), nullptr when it did.
extern const char* Regress_Why;
// The coefficients Regress_Why speaks of when they are only part of the
// regression's ("male Decf and Dicf"), nullptr for all of them.
extern const char* Regress_What;
// Steps the searches of the last regression took (each one line of values
// on the screen).
extern int Regress_Steps;

// Each true when it ended as asked: false when it had no criteria, stopped
// (its coefficients then restored), or saw a warning or an error. The
// statistics of the final predictions are in Stat_Result either way.
bool Pecf_Regression();
bool Picf_Regression();
bool Decf_Dicf_Regression();

// The multiplication factor for both pICF values that balances the Vtbw
// prediction sum against the criterion sum; 0.0 (reported, 1000) when none
// is found, also after a bounded number of steps.
double Balance_Criteria_Predict();

// The dECF/dICF iteration of one gender with n FFM criteria: true when it
// settled, false when it stopped.
bool Adjust_Dicf(Sex sex, int16_t n);

// Warnings 400-406 below the progress lines; all but 406 wait for a key
// (in batch mode one line on standard error, no wait).
void Warning_Handler(double value, int16_t code, const char* name = nullptr);
// The last warning on the screen waited for no key (406): the screen after
// the run keeps it.
extern bool Warning_Unseen;

// The steps of each search, below their heading on the screen; a batch run
// leaves them out and prints only the regressions' results.
void Display_Pecf_Parameters(double m, double f, double r, double offset);
void Display_Picf_Parameters(double m, double f, double r, double offset);
void Display_Decf_Dicf_Parameters(double dECF_m, double dECF_f, double dICF_m, double dICF_f,
                                  double r, double offset);
