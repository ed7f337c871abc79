// The engine's door: one set in, its fit out.
#include "imputil/model/model2.h"

int fit_set(FIT_ENGINE& e, int n, const float* f, const float* z, const float* ph, FIT_RESULT& fit,
            const FIT_PROGRESS* progress) {
    load_fit_points(e, n, f, z, ph);
    // Leaving before the copy is what keeps the caller's fit untouched after an abort.
    if (model_data(e, progress) != 0) return 1;
    get_fit_result(e, fit);
    return 0;
}

const char* fit_status_text(int status) {
    // Indexed by status, so the order must follow FIT_EXCELLENT (0) to FIT_INVALID (4).
    static const char* const text[FIT_INVALID + 1] = {
        "Excellent Fit",
        "Good Fit",
        "Marginal fit",
        "Questionable fit - USE WITH CAUTION",
        "COULD NOT OBTAIN A VALID FIT - DO NOT USE RESULTS",
    };
    // Status -1, before any fit, fails the check and never indexes the table.
    return fit_status_known(status) ? text[status] : "";
}
