// The one way a data set goes into the engine.
#include "imputil/model/fstpow.h"
#include "imputil/model/model2.h"

// Loads at most 549 points and resets the stage counters. The in_use flags are cleared over the
// whole table first, or points of a longer earlier set would stay in use.
void load_fit_points(FIT_ENGINE& e, int n, const float* f, const float* z, const float* ph) {
    if (n < 0) n = 0;
    if (n > MAX_POINTS - 1) n = MAX_POINTS - 1;
    for (int i = 0; i < MAX_POINTS; i++) e.in_use[i] = 0;
    e.number_in_set = int16_t(n);
    for (int i = 0; i < n; i++) {
        e.freq[i] = f[i];
        e.impedance[i] = z[i];
        e.phase[i] = ph[i];
        e.in_use[i] = 1;
    }
    e.testing_flag = 0;
    e.deleted = 0;
    e.number_being_fitted = e.number_in_set;
    e.line_number = 10;
    _initpow(e.pow, e.number_in_set, e.freq);
}
