// The batch command "imputil model FILE": the modelling run without an
// operator, as the complete computation runs it. Bad data points are reported
// and left in place, every fittable set is fitted and saved, and nothing
// waits for a key.
#include <cstdio>
#include <cstring>

#include "imputil/core/run.h"
#include "imputil/model/impclean.h"
#include "imputil/model/model.h"
#include "imputil/model/model2.h"
#include "platform/dosfs.h"
#include "platform/headless.h"
#include "platform/keyboard.h"

void (*fit_done_hook)(int set) = nullptr;

int model_file_batch(const char* name, void (*fitted)(int set)) {
    if (strlen(name) >= sizeof file_name) {
        fprintf(stderr, "INVALID FILENAME\n");
        return 1;
    }
    headless_reset();
    // Nothing may wait for a key: should any prompt still read one, it gets ESC.
    headless_on_idle([] { return int(KEY_CODE_ESC); });
    if (!file_header_data) file_header_data = new MODEL_RECORD[NUM_DATA_SETS];
    BatchRun batch;
    fit_done_hook = fitted;

    int status = 0;
    strcpy(file_name, name);
    check_imp_data(file_name);
    fptr = dos_fopen(file_name, "rb");
    if (!fptr) {
        fprintf(stderr, "INVALID FILENAME\n");
        status = 1;
    } else {
        new_file = 1;
        number_entries = 0;
        fetch_file_headers();
        if (fetch_file_entry(1) < 0) status = 1;
        fclose(fptr);
        fptr = nullptr;
    }
    fflush(stdout);
    fit_done_hook = nullptr;
    return status;
}

namespace {

void usage(FILE* out) {
    fputs("usage: imputil model FILE\n"
          "  Fits the Cole-Cole model to every data set of the measurement file FILE\n"
          "  and adds the results to the files of its name with the extensions .mod\n"
          "  (one summary line per set, also printed here) and .mdl (the fit\n"
          "  report) beside it. Bad data points are reported on standard error and\n"
          "  left in place.\n"
          "  Exit status: 0 when done, 1 when FILE cannot be read or modelled, 2 for\n"
          "  a usage error.\n",
          out);
}

}  // namespace

int model_batch(int argc, char** argv) {
    if (argc == 1 && argv[0] && (!strcmp(argv[0], "--help") || !strcmp(argv[0], "-h"))) {
        usage(stdout);
        return 0;
    }
    if (argc != 1 || !argv[0] || !argv[0][0]) {
        usage(stderr);
        return 2;
    }
    return model_file_batch(argv[0], nullptr);
}
