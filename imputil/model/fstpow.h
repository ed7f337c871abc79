// Fast powers f^x of the loaded frequencies for exponents 0.5 to 1.0: a
// table of the exact powers at 126 exponents 0.004 apart, and a straight
// line through each neighbouring pair, so that one multiply and one add give
// the power inside the grid search.
#pragma once
#include <cstdint>

#include "imputil/model/model2_sizes.h"

constexpr int POW_EXPONENTS = 126;               // 0.5, 0.504, ... 1.0
constexpr int POW_INTERVALS = POW_EXPONENTS - 1;  // lines between neighbours

// One engine's table (FIT_ENGINE::pow).
struct POW_TABLE {
    // Line y = m x + b of each interval between neighbouring exponents, per point.
    float pow_m[MAX_POINTS][POW_INTERVALS];
    float pow_b[MAX_POINTS][POW_INTERVALS];
    // The frequency each row was built for, as bits; a set measured at the
    // frequencies of the one before keeps its rows (a file's sets mostly are).
    uint32_t row_freq[MAX_POINTS];
    bool row_built[MAX_POINTS] = {};
};

// Builds the table for the n loaded frequencies freq[0 .. n-1]; a point at
// the frequency its row was last built for keeps that row.
void _initpow(POW_TABLE& t, int n, const float* freq);
// The power of loaded frequency i at exponent x. Exponents below 0.5 (alpha
// may go down to 0.45) are computed directly with the library power.
float _pow(const POW_TABLE& t, int i, float x);
