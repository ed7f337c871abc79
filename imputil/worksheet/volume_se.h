// The share of the measurement in the uncertainty of a subject's predicted
// volumes and mass: the fit's covariance of Recf and Ricf carried through
// the prediction equations. The equations' own error is not in it.
#pragma once

struct QUALITY;
struct RECORD;

// Standard errors of Vecf, Vtbw (litres) and FFM (kg) of `rec` with the
// coefficients in use (the predictions must be computable: `floadcoeff`
// set). false when the fit has no covariance or a prediction failed.
bool volume_se(const QUALITY& q, const RECORD& rec, double se[3]);
