// The uncertainty of a subject's predicted volumes and mass: the share of
// the measurement (the fit's covariance of Recf and Ricf carried through the
// prediction equations) and, where the coefficients in use were validated,
// the total for a new subject, with the equations' own error.
#pragma once
#include <string>

struct COEFF_SEE;
struct QUALITY;
struct RECORD;

// Standard errors of Vecf, Vtbw (litres) and FFM (kg) of `rec` with the
// coefficients in use (the predictions must be computable: `floadcoeff`
// set). false when the fit has no covariance or a prediction failed.
bool volume_se(const QUALITY& q, const RECORD& rec, double se[3]);

// The worksheet's ± columns beside its predictions (rows 15-17, the FFM's
// only with `ffm`, under a heading on row 14, columns 32-43): the
// measurement's and the total, or "±?" where `see` is null (the equations'
// error unknown). Gives the line that explains them for the row under the
// quality panel, or why there is no ±. Clearing is the caller's.
std::string show_volume_pm(const QUALITY& q, const RECORD& rec, const COEFF_SEE* see, bool ffm);
