// The one way a data set goes into the engine.
#include "imputil/model/fstpow.h"
#include "imputil/model/model2.h"

void load_fit_points(int n, const float* f, const float* z, const float* ph) {
    if (n < 0) n = 0;
    if (n > MAX_POINTS - 1) n = MAX_POINTS - 1;
    for (int i = 0; i < MAX_POINTS; i++) in_use[i] = 0;
    number_in_set = int16_t(n);
    for (int i = 0; i < n; i++) {
        freq[i] = f[i];
        impedance[i] = z[i];
        phase[i] = ph[i];
        in_use[i] = 1;
    }
    testing_flag = 0;
    deleted = 0;
    number_being_fitted = number_in_set;
    line_number = 10;
    _initpow();
}
