// A sweep's readings fitted and assessed at once, before they are modelled
// from the file.
#include <algorithm>
#include <cmath>

#include "imputil/core/run.h"
#include "imputil/model/fstpow.h"
#include "imputil/model/model.h"
#include "imputil/model/model2.h"
#include "imputil/model/quality.h"

namespace {

// A value as the data file writes it ("%5.1f").
float as_written(double v) { return float(std::round(v * 10) / 10); }

}  // namespace

bool fit_readings(const std::vector<QUALITY_POINT>& readings, QUALITY* q, std::string* why) {
    why->clear();
    float lo = 1e30f, hi = 0;
    for (const QUALITY_POINT& p : readings) lo = std::min(lo, float(p.khz)), hi = std::max(hi, float(p.khz));
    MODEL_RECORD set{};
    set.num_points = int16_t(readings.size());
    set.freq_min = lo;
    set.freq_max = hi;
    if (const char* reason = unfit_reason_of(set)) {
        *why = reason;
        return false;
    }
    for (int i = 0; i < MAX_POINTS; i++) in_use[i] = 0;
    number_in_set = int16_t(readings.size());
    for (size_t i = 0; i < readings.size(); i++) {
        freq[i] = float(readings[i].khz);
        impedance[i] = as_written(readings[i].z);
        phase[i] = as_written(readings[i].deg);
        in_use[i] = 1;
    }
    testing_flag = 0;
    deleted = 0;
    number_being_fitted = number_in_set;
    line_number = 10;
    _initpow();
    BatchRun quiet;  // nothing of the fit is drawn over the readings
    if (model_data() != 0) return false;
    *q = assess_engine_fit();
    return true;
}
