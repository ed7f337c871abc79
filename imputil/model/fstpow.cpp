// Power table of the loaded frequencies.
#include "imputil/model/fstpow.h"

#include <cstdint>
#include <cstring>

#include "imputil/model/model2.h"
#include "imputil/model/model2_math.h"

using namespace kvmath;

// Line y = m x + b of each interval between neighbouring exponents, per point.
static float pow_m[MAX_POINTS][POW_INTERVALS];
static float pow_b[MAX_POINTS][POW_INTERVALS];
// The frequency each row was built for, as bits; a set measured at the
// frequencies of the one before keeps its rows (a file's sets mostly are).
static uint32_t row_freq[MAX_POINTS];
static bool row_built[MAX_POINTS];

void _initpow() {
    float x[POW_EXPONENTS];
    x[0] = 0.5f;
    for (int a = 0; a + 1 < POW_EXPONENTS; a++) x[a + 1] = x[a] + 0.004f;

    int n = number_in_set;
    if (n > MAX_POINTS) n = MAX_POINTS;
    for (int i = 0; i < n; i++) {
        uint32_t bits;
        memcpy(&bits, &freq[i], sizeof bits);
        if (row_built[i] && row_freq[i] == bits) continue;
        row_built[i] = true;
        row_freq[i] = bits;
        float P[POW_EXPONENTS];
        for (int a = 0; a < POW_EXPONENTS; a++) P[a] = float(dpow(freq[i], x[a]));
        for (int a = 1; a < POW_EXPONENTS; a++) {
            float b = (P[a - 1] * x[a] - P[a] * x[a - 1]) / (x[a] - x[a - 1]);
            float m = (P[a - 1] - b) / x[a - 1];
            pow_b[i][a - 1] = b;
            pow_m[i][a - 1] = m;
        }
    }
}

float _pow(int i, float x) {
    // The table covers 0.5 to 1.0. alpha may sink to its bound 0.45, where a
    // straight line extended past the table would bend the model; such
    // exponents are rare (only at the lower bound), so the exact power costs
    // little there.
    if (!(x >= 0.5f && x <= 1.0f)) return float(dpow(freq[i], x));
    int n = int(x * 1000);
    int k = (n - 500) / 4;
    if (k > POW_INTERVALS - 1) k = POW_INTERVALS - 1;  // 1.0 falls on the last line
    return pow_m[i][k] * x + pow_b[i][k];
}
