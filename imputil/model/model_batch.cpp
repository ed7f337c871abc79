// The batch command "imputil model [-j N] FILE": the modelling run without an
// operator, as the complete computation runs it. Bad data points are reported
// and left in place, every fittable set is fitted and saved, and nothing
// waits for a key. The sets are independent, so worker processes fit them
// side by side; their results are appended in the order of the sets, which
// makes the files the same for any number of workers.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imputil/core/run.h"
#include "imputil/model/impclean.h"
#include "imputil/model/model.h"
#include "imputil/model/model2.h"
#include "imputil/model/model_batch.h"
#include "platform/dosfs.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/workers.h"

namespace {

// What the caller asks of each set besides its fit.
struct BATCH_ASK {
    int asked = BATCH_FITS;
    BATCH_MAKE make = nullptr;
};

// A set's result, fitted and (when asked) assessed and made in the process
// that runs it. The one call into the fitting engine is here.
void fit_one(int set, const BATCH_ASK& ask, BATCH_SET& r) {
    r.fitted = r.assessed = false;
    r.made.clear();
    current_file_entry = int16_t(set);
    if (fit_data_set(set, r.fit) != 0) return;
    r.fitted = true;
    if (ask.asked == BATCH_ASSESSED) {
        r.quality = assess_fit(r.fit);
        r.index = body_index_of(r.fit, r.quality);
        r.assessed = true;
    }
    if (ask.make) r.made = ask.make(r);
}

// One result at a time in the process that fits it, off the stack: the
// structure is large.
BATCH_SET scratch;

// A set's result as its worker hands it back. The one-by-one run takes the
// same bytes, so that every number of workers gives the same results.
std::string set_bytes(int set, const BATCH_ASK& ask) {
    fit_one(set, ask, scratch);
    return batch_set_bytes(scratch);
}

int sets_without_valid_fit = 0;  // fits of the last model_file_batch of status 4

// Records a set's result in the index and appends it to the result files
// or, with sets, keeps it there. Returns 0 when the set has no result; why
// says why (how its worker ended), "" when nothing is known.
int keep_result(int set, const BATCH_SET& r, std::vector<BATCH_SET>* sets,
                const std::string& why = std::string()) {
    if (!r.fitted) {
        std::string text = std::string(file_name) + ": data set " + std::to_string(set) + " (" +
                           file_header_data[set].case_text + ") could not be fitted";
        if (!why.empty()) text += ": " + why;
        run_report(text.c_str(), 10);
        return 0;
    }
    MODEL_RECORD& e = file_header_data[set];
    record_fit(e, r.fit);
    // Kept as the engine gave it, but no fit: the run did not do all it was asked.
    if (r.fit.status >= 4) {
        std::string text = std::string(e.case_text) + ": " + fit_status_text(r.fit.status);
        model_error(text.c_str(), 10);
        sets_without_valid_fit++;
    }
    current_file_entry = int16_t(set);
    if (!sets) {
        FIT_TEXT text;
        format_fit_data(r.fit, e.case_text, text);
        append_fit_data(text);
    }
    return 1;
}

int batch_fits = 0;        // sets the last model_file_batch had to fit
int sets_passed_over = 0;  // ... and the sets it could not fit

// Fits the fittable sets, `jobs` at a time, each kept in sets (in this
// process, one after the other) or, without them, saved. Each set passed
// over is told with its case text and the reason. Returns the number of
// sets that could not be fitted.
int fit_all_sets(int jobs, std::vector<BATCH_SET>* sets, const BATCH_ASK& ask) {
    std::vector<int> todo;
    for (int set = 0; set < number_entries; set++) {
        if (const char* why = unfit_reason(set)) {
            std::string text = std::string(file_name) + ": data set " + std::to_string(set) + " (" +
                               file_header_data[set].case_text + "): " + why;
            model_error(text.c_str(), 10);
            sets_passed_over++;
        } else {
            todo.push_back(set);
        }
    }
    batch_fits = int(todo.size());
    int failed = 0, done = 0;
    const int total = int(todo.size());
    batch_progress(0, total);
    // The result of set todo[task] from its bytes, kept where the caller
    // wants it; why: how a worker ended without it.
    auto take = [&](int task, bool ok, const std::string& bytes, std::string why) {
        int set = todo[size_t(task)];
        BATCH_SET& r = sets ? (*sets)[size_t(set)] : scratch;
        if (ok && bytes.empty())
            why = std::string("its worker could not open ") + file_name;
        else if (ok && !batch_set_from_bytes(bytes, r))
            why = "its worker handed back a result that cannot be read";
        if (!ok || !why.empty()) r.fitted = r.assessed = false;
        if (!keep_result(set, r, sets, why)) failed++;
        batch_progress(++done, total);
    };
    auto one_by_one = [&] {
        for (int task = 0; task < total; task++) take(task, true, set_bytes(todo[size_t(task)], ask), "");
        return failed;
    };
    if (jobs <= 1 || total <= 1) return one_by_one();
    bool ran = run_in_workers(
        jobs, total,
        [] {
            // Each worker reads through a file of its own: an inherited
            // stream would share its position with every other process.
            fptr = dos_fopen(file_name, "rb");
        },
        [&](int task) {
            if (!fptr) return std::string();
            return set_bytes(todo[size_t(task)], ask);
        },
        [&](int task, bool ok, const std::string& bytes) { take(task, ok, bytes, ok ? "" : bytes); });
    if (ran) return failed;
    done = 0;
    return one_by_one();  // no worker could be started
}

}  // namespace

bool model_batch_did_all() {
    return batch_fits > 0 && sets_passed_over == 0 && !sets_left_out && unreadable_lines == 0 &&
           sets_without_valid_fit == 0;
}

int model_file_batch(const char* name, int jobs, std::vector<BATCH_SET>* sets, int asked,
                     BATCH_MAKE make) {
    if (strlen(name) >= sizeof file_name) {
        fprintf(stderr, "INVALID FILENAME: %s: %s\n", name, strerror(ENAMETOOLONG));
        return 1;
    }
    // A measurement file is read more than once (checked, indexed, then
    // each set): a device or a pipe would never end or be read only once.
    if (dos_is_device(name)) {
        fprintf(stderr, "INVALID FILENAME: %s: not a regular file (a measurement file is read more than once)\n",
                name);
        return 1;
    }
    headless_reset();
    // Nothing may wait for a key: should any prompt still read one, it gets ESC.
    headless_on_idle([] { return int(KEY_CODE_ESC); });
    if (!file_header_data) file_header_data = new MODEL_RECORD[NUM_DATA_SETS];
    BatchRun batch;

    int status = 0;
    if (sets) sets->clear();
    strcpy(file_name, name);
    fits_not_saved = 0;
    batch_fits = 0;
    sets_passed_over = 0;
    sets_without_valid_fit = 0;
    check_imp_data(file_name);
    errno = 0;
    fptr = open_measurement_file(file_name);
    if (!fptr) {
        // The reason too: a missing file, a directory or one the user may not read.
        int why = dos_is_directory(file_name) ? EISDIR : errno ? errno : ENOENT;
        fprintf(stderr, "INVALID FILENAME: %s: %s\n", name, strerror(why));
        status = 1;
    } else {
        if (!sets) lock_result_files("imputil model");
        new_file = 1;
        auto_mode = 1;
        fetch_file_headers();
        if (count_index_entries() == 0) {
            // Several files may be asked for: the message says which.
            model_error(("INVALID FILE - NO DATA: " + std::string(name)).c_str(), 10);
            status = 1;
        } else {
            if (sets) sets->assign(size_t(number_entries), BATCH_SET());
            BATCH_ASK ask;
            ask.asked = asked;
            ask.make = sets ? make : nullptr;
            if (fit_all_sets(jobs, sets, ask) != 0 || fits_not_saved > 0) status = 1;
        }
        if (!sets) unlock_result_files();
        fclose(fptr);
        fptr = nullptr;
    }
    fflush(stdout);
    return status;
}

namespace {

void usage(FILE* out) {
    fputs("usage: imputil model [-j N] FILE\n"
          "  Fits the Cole-Cole model to every data set of the measurement file FILE\n"
          "  and adds the results to the files of its name with the extensions .mod\n"
          "  (one summary line per set, also printed here) and .mdl (the fit\n"
          "  report) beside it. Bad data points are reported on standard error and\n"
          "  left in place.\n"
          "  -j N  fit N data sets at a time (default: one per processor); the\n"
          "        results are the same and in the same order for every N.\n"
          "  Exit status: 0 when every data set was fitted and saved; 1 when FILE\n"
          "  cannot be read, a set cannot be fitted (told with the reason) or its\n"
          "  fit not saved, or FILE holds more than 256 data sets (only the first\n"
          "  256 are fitted); 2 for a usage error.\n",
          out);
}

}  // namespace

int batch_jobs_option(int argc, char** argv, int* a) {
    if (!(*a < argc && argv[*a] && strncmp(argv[*a], "-j", 2) == 0)) return processor_count();
    const char* n = argv[*a][2] ? argv[*a] + 2 : *a + 1 < argc ? argv[++*a] : "";
    ++*a;
    return parse_jobs(n);
}

int model_batch(int argc, char** argv) {
    // The names it is given are host paths, each naming that file only.
    HostPathRun host_paths;
    if (argc == 1 && argv[0] && (!strcmp(argv[0], "--help") || !strcmp(argv[0], "-h"))) {
        usage(stdout);
        return 0;
    }
    int a = 0;
    int jobs = batch_jobs_option(argc, argv, &a);
    if (jobs == 0) {
        usage(stderr);
        return 2;
    }
    if (argc - a != 1 || !argv[a] || !argv[a][0]) {
        usage(stderr);
        return 2;
    }
    // Done only when every set was fitted and (by model_file_batch) saved.
    int status = model_file_batch(argv[a], jobs);
    return status == 0 && !model_batch_did_all() ? 1 : status;
}
