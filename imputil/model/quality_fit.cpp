// A sweep's readings fitted and assessed at once, before they are modelled
// from the file.
#include <algorithm>
#include <cmath>
#include <memory>

#include "imputil/core/run.h"
#include "imputil/model/model.h"
#include "imputil/model/model2.h"
#include "imputil/model/quality.h"

namespace {

// A value as the data file writes it ("%5.1f").
float as_written(double v) { return float(std::round(v * 10) / 10); }

}  // namespace

bool fit_readings(const std::vector<QUALITY_POINT>& readings, QUALITY* q, std::string* why, FIT_RESULT* fit) {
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
    // An engine of its own, for a sweep is fitted once (it is too large for
    // the stack), and the fit off the stack too (some 15 kB).
    auto engine = std::make_unique<FIT_ENGINE>();
    std::unique_ptr<FIT_RESULT> own;
    if (!fit) fit = (own = std::make_unique<FIT_RESULT>()).get();
    // Nothing of the fit is drawn over the readings; ESC still stops it.
    BatchRun quiet;
    if (fit_set(*engine, int(readings.size()), f.data(), z.data(), ph.data(), *fit, &fit_escape_only) != 0)
        return false;
    *q = assess_fit(*fit);
    return true;
}
