// The equations' error file "coeff.see", on any bytes, read for a fixed
// coefficient set: every error it gives is finite and not negative, and so is
// every ± made of it.
#include "fuzz/fuzz_support.h"
#include "imputil/core/run.h"
#include "imputil/volume/coeff_see.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_workdir();
    run_context.batch = true;
    fuzz_write_file(coeff_see_file, data, size);
    const COEFFS c = {{40.0, 100.0, 1.0, 1.5}, {35.0, 90.0, 1.2, 1.4}};
    COEFF_SEE see;
    bool any = Load_Coeff_See(c, &see);
    for (int q = 0; q < 3; q++)
        for (int g = 0; g < 2; g++) {
            double total = -1;
            bool known = Coeff_See_Total(see, q, g, 0.25, &total);
            if (known != see.known[q][g] || (known && !any)) abort();
            if (known && !(std::isfinite(see.see[q][g]) && see.see[q][g] >= 0 && std::isfinite(total) && total >= 0.25))
                abort();
        }
    return 0;
}
