// The body indices read from a fitted Cole model without its delay, the
// figures a clinician follows besides the resistances: the phase angle at
// 50 kHz, the ratio of the impedance magnitudes at 200 and 5 kHz and R0/Rinf,
// each with its standard error from the covariance of the fit's parameters
// (the measurement's scatter, as the other standard errors of quality.h).
#pragma once

#include "imputil/model/quality.h"

struct BODY_INDEX {
    bool ok = false;         // the model gives finite indices
    double phase50_deg = 0;  // phase angle at 50 kHz, degrees, positive for a capacitive body
    double z200_z5 = 0;      // |Z(200 kHz)| / |Z(5 kHz)|
    double r0_rinf = 0;      // R0 / Rinf
    bool se_ok = false;      // the standard errors below are held
    double se_phase50_deg = 0, se_z200_z5 = 0, se_r0_rinf = 0;
};

// The indices of a fit, with their standard errors where q has a
// covariance (q.se_ok).
BODY_INDEX body_index(const QUALITY_FIT& fit, const QUALITY& q);
struct FIT_RESULT;
BODY_INDEX body_index_of(const FIT_RESULT& fit, const QUALITY& q);
// The model's impedance without the delay at f kHz, as (resistance,
// reactance), the reactance negative for a capacitive body.
void body_model_z(const QUALITY_FIT& fit, double khz, double* re, double* im);
