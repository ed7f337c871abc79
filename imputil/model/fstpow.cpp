// Power table of the loaded frequencies.
#include "imputil/model/fstpow.h"

#include <cstdint>
#include <cstring>

#include "imputil/model/model2_math.h"

using namespace kvmath;

void _initpow(POW_TABLE& t, int n, const float* freq) {
    float x[POW_EXPONENTS];
    x[0] = 0.5f;
    for (int a = 0; a + 1 < POW_EXPONENTS; a++) x[a + 1] = x[a] + 0.004f;

    if (n > MAX_POINTS) n = MAX_POINTS;
    for (int i = 0; i < n; i++) {
        uint32_t bits;
        memcpy(&bits, &freq[i], sizeof bits);
        if (t.row_built[i] && t.row_freq[i] == bits) continue;
        t.row_built[i] = true;
        t.row_freq[i] = bits;
        float P[POW_EXPONENTS];
        for (int a = 0; a < POW_EXPONENTS; a++) P[a] = float(dpow(freq[i], x[a]));
        for (int a = 1; a < POW_EXPONENTS; a++) {
            float b = (P[a - 1] * x[a] - P[a] * x[a - 1]) / (x[a] - x[a - 1]);
            float m = (P[a - 1] - b) / x[a - 1];
            t.pow_b[i][a - 1] = b;
            t.pow_m[i][a - 1] = m;
        }
    }
}

float _pow(const POW_TABLE& t, int i, float x) {
    // The table covers 0.5 to 1.0. alpha may sink to its bound 0.45, where a
    // straight line extended past the table would bend the model; such
    // exponents are rare (only at the lower bound), so the exact power costs
    // little there.
    if (!(x >= 0.5f && x <= 1.0f)) {
        float f;  // the frequency the row was built for, as it was loaded
        memcpy(&f, &t.row_freq[i], sizeof f);
        return float(dpow(f, x));
    }
    int n = int(x * 1000);
    int k = (n - 500) / 4;
    if (k > POW_INTERVALS - 1) k = POW_INTERVALS - 1;  // 1.0 falls on the last line
    return t.pow_m[i][k] * x + t.pow_b[i][k];
}
