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
#include "platform/dosfs.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/workers.h"

namespace {

// What the fit of one data set gives back to the run.
struct SET_RESULT {
    int16_t fitted = 0;  // 0: no result (the fit was aborted or its worker failed)
    FIT_RESULT fit;
};

void fit_one(int set, SET_RESULT& r) {
    r.fitted = 0;
    current_file_entry = int16_t(set);
    if (fit_data_set(set, r.fit) != 0) return;
    r.fitted = 1;
}

// A result as bytes from a worker, and back.
// The structure is plain data of a fixed size, sent as its bytes; a set
// without a result sends one byte, which reads back as none.
std::string to_bytes(const SET_RESULT& r) {
    if (!r.fitted) return std::string(1, '\0');
    return std::string(reinterpret_cast<const char*>(&r.fit), sizeof r.fit);
}

bool from_bytes(const std::string& in, SET_RESULT& r) {
    r.fitted = 0;
    if (in.size() != sizeof r.fit) return false;
    memcpy(&r.fit, in.data(), sizeof r.fit);
    // Counts out of range would index beyond the arrays.
    if (r.fit.points < 0 || r.fit.points > MAX_POINTS || r.fit.stages < 1 ||
        r.fit.stages > MAX_HISTORY)
        return false;
    r.fitted = 1;
    return true;
}

int sets_without_valid_fit = 0;  // fits of the last model_file_batch of status 4

// Records a set's result in the index and appends it to the result files,
// or hands it to fitted. Returns 0 when the set has no result; why says
// why (how its worker ended), "" when nothing is known.
int keep_result(int set, const SET_RESULT& r, void (*fitted)(int set, const FIT_RESULT& fit),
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
    if (fitted) {
        fitted(set, r.fit);
    } else {
        FIT_TEXT text;
        format_fit_data(r.fit, e.case_text, text);
        append_fit_data(text);
    }
    return 1;
}

int batch_fits = 0;        // sets the last model_file_batch had to fit
int sets_passed_over = 0;  // ... and the sets it could not fit

// Fits the fittable sets, `jobs` at a time, each handed to fitted (in this
// process, one after the other) or, without it, saved. Each set passed over
// is told with its case text and the reason. Returns the number of sets that
// could not be fitted.
int fit_all_sets(int jobs, void (*fitted)(int set, const FIT_RESULT& fit)) {
    std::vector<int> sets;
    for (int set = 0; set < number_entries; set++) {
        if (const char* why = unfit_reason(set)) {
            std::string text = std::string(file_name) + ": data set " + std::to_string(set) + " (" +
                               file_header_data[set].case_text + "): " + why;
            model_error(text.c_str(), 10);
            sets_passed_over++;
        } else {
            sets.push_back(set);
        }
    }
    batch_fits = int(sets.size());
    int failed = 0, done = 0;
    const int total = int(sets.size());
    batch_progress(0, total);
    // One result at a time, off the stack: the structure is large.
    static SET_RESULT r;
    auto one_by_one = [&] {
        for (int set : sets) {
            fit_one(set, r);
            if (!keep_result(set, r, fitted)) failed++;
            batch_progress(++done, total);
        }
        return failed;
    };
    if (jobs <= 1 || sets.size() <= 1) return one_by_one();
    bool ran = run_in_workers(
        jobs, int(sets.size()),
        [] {
            // Each worker reads through a file of its own: an inherited
            // stream would share its position with every other process.
            fptr = dos_fopen(file_name, "rb");
        },
        [&](int task) {
            if (!fptr) return std::string();
            fit_one(sets[task], r);
            return to_bytes(r);
        },
        [&](int task, bool ok, const std::string& bytes) {
            std::string why;
            if (!ok)
                why = bytes;
            else if (bytes.empty())
                why = std::string("its worker could not open ") + file_name;
            if (!ok || !from_bytes(bytes, r)) r.fitted = 0;
            if (!keep_result(sets[task], r, fitted, why)) failed++;
            batch_progress(++done, total);
        });
    if (ran) return failed;
    done = 0;
    return one_by_one();  // no worker could be started
}

}  // namespace

bool model_batch_did_all() {
    return batch_fits > 0 && sets_passed_over == 0 && !sets_left_out && unreadable_lines == 0 &&
           sets_without_valid_fit == 0;
}

int model_file_batch(const char* name, void (*fitted)(int set, const FIT_RESULT& fit), int jobs) {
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
        if (!fitted) lock_result_files("imputil model");
        new_file = 1;
        auto_mode = 1;
        fetch_file_headers();
        if (count_index_entries() == 0) {
            // Several files may be asked for: the message says which.
            model_error(("INVALID FILE - NO DATA: " + std::string(name)).c_str(), 10);
            status = 1;
        } else if (fit_all_sets(jobs, fitted) != 0 || fits_not_saved > 0) {
            status = 1;
        }
        if (!fitted) unlock_result_files();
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
    int status = model_file_batch(argv[a], nullptr, jobs);
    return status == 0 && !model_batch_did_all() ? 1 : status;
}
