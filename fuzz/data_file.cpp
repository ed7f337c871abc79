// A measurement data file: the modeller's line reader, the data-point
// parser and the scan into data sets, on any bytes.
#include "fuzz/fuzz_support.h"
#include "imputil/core/run.h"
#include "imputil/model/model.h"
#include "platform/dosfs.h"
#include "platform/headless.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MODEL_RECORD* index = [] {
        headless_reset();
        run_context.batch = true;  // errors on standard error, no box waiting for a key
        return new MODEL_RECORD[NUM_DATA_SETS];
    }();
    file_header_data = index;
    fuzz_enter_workdir();
    fuzz_write_file("FUZZ.DAT", data, size);
    // Opened as the modelling run opens it.
    FILE* f = dos_fopen("FUZZ.DAT", "rb");
    if (!f) abort();
    fptr = f;
    fetch_file_headers();
    int sets = 0;
    while (sets < MAX_DATA_SETS && index[sets].first_line != 0) {
        const MODEL_RECORD& r = index[sets];
        if (r.num_points < 0 || strlen(r.case_text) >= sizeof r.case_text) abort();
        valid_data_check(sets, 0);
        sets++;
    }
    // Every line again, through the parser alone.
    rewind(f);
    char line[MODEL_LINE_SIZE];
    while (read_model_line(f, line)) {
        if (strlen(line) >= MODEL_LINE_SIZE) abort();
        // A line is read as data, or told as unreadable data, never both,
        // and what is read is a reading.
        _data_point* d = parse_data(line);
        if (d && unreadable_data(line)) abort();
        if (d && !(std::isfinite(d->frequency) && std::isfinite(d->resistance) && std::isfinite(d->reactance) &&
                   std::isfinite(d->impedance) && std::isfinite(d->phase)))
            abort();
        istext(line);
    }
    fclose(f);
    fptr = nullptr;
    return 0;
}
