// "imputil report FILE [OUTPUT.html]": the fits of the batch modelling run,
// kept instead of saved, and the page written whole or not at all.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "imputil/model/model2.h"
#include "imputil/model/model_batch.h"
#include "imputil/report/report.h"
#include "platform/dosfs.h"

namespace {

// The date and time lines of each set, as they stand, for its heading.
void read_dates(const char* name, std::vector<REPORT_SET>& sets) {
    std::vector<int32_t> first_lines;
    for (const REPORT_SET& s : sets) first_lines.push_back(s.entry.first_line);
    each_set_text_line(name, first_lines, [&](size_t i, const char* line) {
        std::string& when = sets[i].when;
        if (!when.empty()) when += ' ';
        when += line + strspn(line, " ");
    });
}

// The measured points of every set that has no plotted fit, read again from
// the file, so that the page can show what the fit could not use.
void read_measured(const char* name, std::vector<REPORT_SET>& sets) {
    fptr = open_measurement_file(name);
    if (!fptr) return;
    static SET_POINTS points;  // some 7 kB
    for (REPORT_SET& s : sets) {
        if (s.plotted() || s.entry.num_points == 0) continue;
        load_data_set(s.entry, points);
        for (int i = 0; i < points.n; i++) {
            FIT_POINT p{};
            p.freq = points.freq[i], p.impedance = points.impedance[i], p.phase = points.phase[i], p.in_use = 1;
            s.measured.push_back(p);
        }
    }
    fclose(fptr);
    fptr = nullptr;
}

// A set of the batch run as the page holds it.
REPORT_SET report_set_of(int set, const BATCH_SET& r) {
    REPORT_SET s;
    s.index = set;
    s.fitted = r.fitted;
    s.fit = r.fit;
    s.quality = r.quality;
    s.body = r.index;
    return s;
}

// The plots of a set with a plotted fit, made by the worker that fitted it:
// they are most of the page's making.
std::string plots_of(const BATCH_SET& r) {
    if (!r.fitted || !fit_status_usable(r.fit.status)) return std::string();
    return report_set_plots(report_set_of(0, r));
}

}  // namespace

int report_collect(const char* name, std::vector<REPORT_SET>* sets, int jobs) {
    // Each set assessed, and its plots made, by the worker that fitted it.
    std::vector<BATCH_SET> results;
    int status = model_file_batch(name, jobs, &results, BATCH_ASSESSED, plots_of);
    sets->clear();
    if (status != 0) return status;
    for (size_t i = 0; i < results.size(); i++) {
        REPORT_SET s = report_set_of(int(i), results[i]);
        s.entry = file_header_data[i];
        s.fittable = valid_data_check(int(i), 0) != 0;
        s.plots = std::move(results[i].made);
        sets->push_back(std::move(s));
    }
    read_dates(name, *sets);
    read_measured(name, *sets);
    return 0;
}

namespace {

void usage(FILE* out) {
    fputs("usage: imputil report [-j N] FILE [OUTPUT.html]\n"
          "  Fits every data set of the measurement file FILE as \"imputil model\" does,\n"
          "  without writing its .mod and .mdl files, and writes one HTML page\n"
          "  (OUTPUT.html, by default FILE's name with .html) with a summary of all\n"
          "  sets and, for each fitted set, its Cole plot and its impedance and phase\n"
          "  against frequency. The page needs no network and no script.\n"
          "  -j N  fit N data sets at a time (default: one per processor); the\n"
          "        page is the same for every N.\n"
          "  Exit status: 0 when the page was written and every set fitted; 1 when\n"
          "  FILE cannot be read or modelled or the page cannot be written, and (the\n"
          "  page written all the same) when a set cannot be fitted or FILE holds more\n"
          "  than 256 data sets (only the first 256 are on the page); 2 for a usage\n"
          "  error.\n",
          out);
}

}  // namespace

int report_batch(int argc, char** argv) {
    // The names it is given are host paths, each naming that file only.
    HostPathRun host_paths;
    if (argc == 1 && argv[0] && (!strcmp(argv[0], "--help") || !strcmp(argv[0], "-h"))) {
        usage(stdout);
        return 0;
    }
    int a = 0;
    int jobs = batch_jobs_option(argc, argv, &a);
    argc -= a;
    argv += a;
    if (jobs == 0 || argc < 1 || argc > 2 || !argv[0][0] || (argc == 2 && !argv[1][0])) {
        usage(stderr);
        return 2;
    }
    std::vector<REPORT_SET> sets;
    if (report_collect(argv[0], &sets, jobs) != 0) return 1;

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
    if (dos_same_target(output.c_str(), argv[0])) {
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
