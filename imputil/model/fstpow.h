// Fast powers f^x of the loaded frequencies for exponents 0.5 to 1.0: a
// table of the exact powers at 126 exponents 0.004 apart, and a straight
// line through each neighbouring pair, so that one multiply and one add give
// the power inside the grid search.
#pragma once

constexpr int POW_EXPONENTS = 126;               // 0.5, 0.504, ... 1.0
constexpr int POW_INTERVALS = POW_EXPONENTS - 1;  // lines between neighbours

// Builds the table for freq[0] .. freq[number_in_set - 1] (imputil/model2.h);
// a point at the frequency its row was last built for keeps that row.
void _initpow();
// The power of loaded frequency i at exponent x. Exponents below 0.5 (alpha
// may go down to 0.45) are computed directly with the library power.
float _pow(int i, float x);
