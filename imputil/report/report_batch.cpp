// "imputil report FILE [OUTPUT.html]": the fits of the batch modelling run,
// kept instead of saved, and the page written whole or not at all.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "imputil/model/model2.h"
#include "imputil/report/report.h"
#include "platform/dosfs.h"

namespace {

// The fits of the run in progress, by set.
std::vector<REPORT_SET>* fits = nullptr;

// A completed fit of set: kept whole for the page.
void keep_fit(int set, const FIT_RESULT& fit) {
    REPORT_SET& s = (*fits)[size_t(set)];
    s.fitted = true;
    s.fit = fit;
}

// The date and time lines that follow each set's header line, read by the
// modeller's rules so that the line numbers agree with the index.
void read_dates(const char* name, std::vector<REPORT_SET>& sets) {
    FILE* f = dos_fopen(name, "rb");
    if (!f) return;
    char line[MODEL_LINE_SIZE];
    size_t next = 0;             // next set whose header is to come
    REPORT_SET* open = nullptr;  // set whose date and time lines are being read
    for (int32_t n = 1; next < sets.size() || open; n++) {
        if (!read_model_line(f, line)) break;
        if (next < sets.size() && n == sets[next].entry.first_line) {
            open = &sets[next++];
            continue;
        }
        if (!open) continue;
        if (!istext(line)) {
            open = nullptr;
            continue;
        }
        const char* text = line + strspn(line, " ");
        if (!open->when.empty()) open->when += ' ';
        open->when += text;
    }
    fclose(f);
}

}  // namespace

int report_collect(const char* name, std::vector<REPORT_SET>* sets) {
    std::vector<REPORT_SET> by_set(NUM_DATA_SETS);
    fits = &by_set;
    int status = model_file_batch(name, keep_fit);
    fits = nullptr;
    sets->clear();
    if (status != 0) return status;
    for (int i = 0; i < number_entries; i++) {
        REPORT_SET& s = by_set[size_t(i)];
        s.index = i;
        s.entry = file_header_data[i];
        s.fittable = valid_data_check(i, 0) != 0;
        sets->push_back(std::move(s));
    }
    read_dates(name, *sets);
    return 0;
}

int report_batch(int argc, char** argv) {
    if (argc < 1 || argc > 2 || !argv[0][0] || (argc == 2 && !argv[1][0])) {
        fprintf(stderr, "usage: imputil report FILE [OUTPUT.html]\n");
        return 2;
    }
    std::vector<REPORT_SET> sets;
    if (report_collect(argv[0], &sets) != 0) return 1;

    std::string output;
    if (argc == 2) {
        output = argv[1];
    } else {
        char name[sizeof file_name + 8];
        result_file_name(name, sizeof name, ".html");
        output = name;
    }
    // A page written over the measurement file would lose its data: the file
    // named x.html, or an output that is the file under another name.
    if (dos_same_file(output.c_str(), argv[0])) {
        fprintf(stderr, "imputil report: cannot write %s: it is the measurement file %s\n",
                output.c_str(), argv[0]);
        return 1;
    }
    std::string page = report_page(argv[0], sets);
    errno = 0;
    if (dos_write_file_atomic(output.c_str(), page.data(), page.size()) != 0) {
        fprintf(stderr, "imputil report: cannot write %s: %s\n", output.c_str(),
                errno ? strerror(errno) : "write failed");
        return 1;
    }
    int plotted = 0;
    for (const REPORT_SET& s : sets) plotted += s.plotted();
    printf("Report of %d data sets (%d plotted) written to %s\n", int(sets.size()), plotted,
           output.c_str());
    // The page shows every set, but a set that could not be fitted (or one
    // beyond the 256 the index holds) is not all that was asked.
    return model_batch_did_all() ? 0 : 1;
}
