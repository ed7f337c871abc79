// A sweep's readings fitted and assessed at once, before they are modelled
// from the file.
#include <algorithm>
#include <cmath>

#include "imputil/core/run.h"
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
    std::vector<float> f, z, ph;
    for (const QUALITY_POINT& p : readings) {
        f.push_back(float(p.khz));
        z.push_back(as_written(p.z));
        ph.push_back(as_written(p.deg));
    }
    load_fit_points(int(readings.size()), f.data(), z.data(), ph.data());
    // Nothing of the fit is drawn over the readings; ESC still stops it.
    BatchRun quiet;
    if (model_data(&fit_escape_only) != 0) return false;
    *q = assess_engine_fit();
    return true;
}
