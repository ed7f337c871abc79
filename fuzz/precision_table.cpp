// The precision table that "imputil trend --precision" reads, on any bytes:
// a table it takes gives each quantity no LSC or one finite and above 0, and
// the table the precision run writes reads back to its own LSCs.
#include <cmath>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "imputil/follow/follow.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    double lsc[FQ_COUNT];
    std::string error;
    if (!read_precision(text, lsc, &error)) {
        if (error.empty()) abort();  // a refusal always says why
        return 0;
    }
    for (double v : lsc)
        if (!std::isnan(v) && !(std::isfinite(v) && v > 0)) abort();
    // The LSCs taken as the SDs of a table written anew: they read back.
    PRECISION_ROW rows[FQ_COUNT];
    bool shown[FQ_COUNT];
    for (int q = 0; q < FQ_COUNT; q++) {
        shown[q] = true;
        if (std::isnan(lsc[q])) continue;
        rows[q].ok = true;
        rows[q].sd_within = lsc[q];
        rows[q].lsc = lsc[q];
    }
    double back[FQ_COUNT];
    if (!read_precision(precision_text(rows, shown), back, &error)) abort();
    for (int q = 0; q < FQ_COUNT; q++)
        if (std::isnan(lsc[q]) != std::isnan(back[q]) ||
            (!std::isnan(back[q]) && std::fabs(back[q] - lsc[q]) > 1e-5 * lsc[q]))
            abort();
    return 0;
}
