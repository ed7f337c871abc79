// "imputil trend SUBJECTS FITS... [-o OUT] [--format csv|json]
// [--precision FILE] [--report PAGE.html] [-j N]": every subject's
// measurements over time with the changes beyond their LSC.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "imputil/core/batch_args.h"
#include "imputil/core/run.h"
#include "imputil/follow/follow.h"
#include "imputil/volume/coeff.h"
#include "platform/dosfs.h"
#include "platform/workers.h"

namespace {

void usage(FILE* out) {
    fputs("usage: imputil trend SUBJECTS FITS... [-o OUT] [--format csv|json] [--precision FILE]\n"
          "                     [--report PAGE.html] [-j N]\n"
          "  Follows each subject over time: every measurement in time order with\n"
          "  Recf, Ricf, the body indices, and the volumes of coeff.dat with their\n"
          "  standard errors, the quality, and the change from the first and from\n"
          "  the previous measurement, marked where it exceeds its least significant\n"
          "  change (LSC): the precision table's where one is given, otherwise\n"
          "  1.96 times the standard error of the difference of the two\n"
          "  measurements' own ± (the column lsc_from says which).\n"
          "  SUBJECTS  the table of imputil sheet (id, gender, height, weight), with\n"
          "            an optional date column (YYYY-MM-DD): a subject may have a row\n"
          "            per date, and a measurement takes the row of the latest date not\n"
          "            after its own.\n"
          "  FITS      exports of imputil export (CSV or JSON), or measurement files,\n"
          "            fitted on the way (-j N sets at a time).\n"
          "  Rows: id, file, set, date, time, quality, quantity, unit, value, se,\n"
          "  change_first, lsc_first, beyond_first, change_prev, lsc_prev,\n"
          "  beyond_prev, lsc_from; to OUT or standard output, CSV (the default) or JSON.\n"
          "  --precision FILE  the table of imputil precision\n"
          "  --report PAGE.html  a page with one plot per quantity and subject, the\n"
          "            first measurement's value and its LSC band\n"
          "  Exit status: 0 when every fit and every subject was followed and every\n"
          "  value computed; 1 otherwise (each told with its file and set: a set not\n"
          "  fitted or without date and time, a fit without a subject row, a visit\n"
          "  before the subject's first row, a subject without measurements, no\n"
          "  valid coeff.dat); 2 for a usage error.\n",
          out);
}

}  // namespace

// Reads the tables and fits, attaches each usable set to its subject, computes the volumes and
// then the changes. The notes gathered on the way are printed before the tables are written, so
// they appear even if writing fails.
int trend_batch(int argc, char** argv) {
    BatchRun batch;
    // The names it is given are host paths, each naming that file only.
    HostPathRun host_paths;
    const char *output = nullptr, *precision = nullptr, *page = nullptr;
    bool json = false;
    int jobs = processor_count();
    std::vector<const char*> names;
    for (int a = 0; a < argc; a++) {
        const char* arg = argv[a];
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            usage(stdout);
            return 0;
        }
        if (!strcmp(arg, "-o") || !strcmp(arg, "--precision") || !strcmp(arg, "--report") ||
            !strcmp(arg, "--format") || !strcmp(arg, "-j")) {
            if (a + 1 >= argc || !argv[a + 1][0]) {
                usage(stderr);
                return 2;
            }
            const char* v = argv[++a];
            if (!strcmp(arg, "-o"))
                output = v;
            else if (!strcmp(arg, "--precision"))
                precision = v;
            else if (!strcmp(arg, "--report"))
                page = v;
            else if (!strcmp(arg, "--format")) {
                // strcmp gives 0 for a match, so this is true when the value is neither of the
                // two.
                if (strcmp(v, "csv") && strcmp(v, "json")) {
                    fprintf(stderr, "imputil trend: --format takes csv or json\n");
                    return 2;
                }
                json = !strcmp(v, "json");
            } else if (!(jobs = parse_jobs(v))) {
                usage(stderr);
                return 2;
            }
        } else if (!batch_name_arg("trend", arg, &names)) {
            usage(stderr);
            return 2;
        }
    }
    // The first name is the subjects table and the rest are fits, so at least two are needed.
    if (names.size() < 2) {
        usage(stderr);
        return 2;
    }
    // Nothing the run writes may be one of its inputs, nor the two outputs one file.
    std::vector<const char*> inputs = names;
    if (precision) inputs.push_back(precision);
    inputs.push_back(coeff_file);
    // Checked before anything is read, so a mistaken name costs no fitting run and no input.
    if (batch_output_is_input("trend", {output, page}, inputs)) return 1;
    if (output && page && dos_same_target(output, page)) {
        fprintf(stderr, "imputil trend: the table and the page cannot both be %s\n", output);
        return 2;
    }

    TREND t;
    std::string text, faults;
    if (!follow_slurp("trend", names[0], &text)) return 1;
    std::vector<SUBJECT_ROW> subjects;
    if (!read_subjects(text, &subjects, &faults, true)) {
        follow_tell("trend", std::string(names[0]) + ": " + faults);
        return 1;
    }
    if (precision) {
        if (!follow_slurp("trend", precision, &text)) return 1;
        // Fills the limits that trend_changes passes to follow_change; a quantity the table leaves
        // open is judged by its standard errors.
        if (!read_precision(text, t.lsc, &faults)) {
            fprintf(stderr, "imputil trend: %s: %s\n", precision, faults.c_str());
            return 1;
        }
    }
    int status = 0;
    // Missing coefficients do not end the run here: the resistances and indices are still
    // followed, the volume columns are dropped and the exit status becomes 1.
    bool volumes = Load_Coeff() == 1;
    if (!volumes) {
        fprintf(stderr, "imputil trend: no volumes without a valid coeff.dat\n");
        status = 1;
    }
    std::vector<FIT_ROW> fits;
    // Skips the first name, which is the subjects table.
    if (!follow_read_fits("trend", std::vector<const char*>(names.begin() + 1, names.end()), jobs, &fits, &status))
        return 1;
    std::string notes;
    int bad = 0, repeats = 0;
    // REPEAT sets are kept in a trend, where the quality column shows them, so repeats stays 0.
    std::vector<FOLLOW_SET> sets = follow_usable(fits, false, &notes, &bad, &repeats);

    std::map<std::string, size_t> index;
    // A subject may have several dated rows but gets one place, that of the first: rows A, A, B
    // give the ids A, B with indices 0 and 1. emplace tells through second whether the id was new.
    for (const SUBJECT_ROW& s : subjects)
        if (index.emplace(s.id, t.ids.size()).second) t.ids.push_back(s.id);
    // Sized once all ids are known, so a subject without measurements has an empty list that the
    // check below can find.
    t.of_id.resize(t.ids.size());
    for (FOLLOW_SET& s : sets) {
        std::string id = follow_id(s.fit), why;
        auto it = index.find(id);
        // A set whose subject is not in the table has no list to join and is left out altogether.
        // One that merely predates its subject's first row goes on below without volumes.
        if (it == index.end()) {
            notes += follow_set_name(s.fit) + " (" + s.fit.case_text + "): no row of subject " + id + " in " +
                     names[0] + "\n";
            bad++;
            continue;
        }
        const SUBJECT_ROW* row = follow_subject_row(subjects, id, s.fit.date, &why);
        if (!row) {
            notes += follow_set_name(s.fit) + ": " + why + "; no volumes\n";
            bad++;
        } else if (volumes && !follow_volumes(s, *row)) {
            notes += follow_set_name(s.fit) + " (" + id + "): the equations gave no volumes\n";
            bad++;
        }
        // The index is taken before the set is added, so it is the place the set is about to get.
        // Indices stay valid while t.sets grows, where pointers would not. As sets is sorted by
        // time, each list is too, as trend_changes requires.
        t.of_id[it->second].push_back(t.sets.size());
        // The set is copied here, so follow_volumes has to have filled it before this point.
        t.sets.push_back(s);
    }
    for (size_t i = 0; i < t.ids.size(); i++) {
        // A subject without measurements is a fault; one measured once is just noted, since its
        // values are still listed.
        if (t.of_id[i].empty()) {
            notes += "subject " + t.ids[i] + ": no measurement\n";
            bad++;
        } else if (t.of_id[i].size() == 1) {
            notes += "subject " + t.ids[i] + ": measured once (" + follow_set_name(t.sets[t.of_id[i][0]].fit) +
                     "); no change\n";
        }
    }
    for (int q = 0; q < FQ_COUNT; q++) {
        // Recf and Ricf are shown in any case and the volumes whenever coefficients were loaded,
        // even if single sets lack them. The loop below adds an index as soon as one set has a
        // finite value. trend_changes skips what is not shown, so this comes first.
        t.shown[q] = q <= FQ_RICF || (q >= FQ_VECF && volumes);
        for (const FOLLOW_SET& s : t.sets) t.shown[q] = t.shown[q] || (q < FQ_VECF && std::isfinite(s.value[q]));
    }
    trend_changes(t);
    follow_tell("trend", notes);

    std::string table = json ? trend_json(t) : trend_csv(t);
    if (write_output("trend", output, table) != 0) return 1;
    // The page is written after the table succeeded; if it fails, the table stays and the run
    // returns 1.
    if (page && write_output("trend", page, trend_page(t, names[0])) != 0) return 1;
    int beyond = 0;
    // Each true adds 1. The count is of rows, so one measurement with three quantities beyond
    // their limits adds 3.
    for (const TREND_ROW& r : t.rows) beyond += r.first.beyond;
    fprintf(stderr, "imputil trend: %d subjects, %d measurements; %d changes from the first beyond their LSC%s%s\n",
            int(t.ids.size()), int(t.sets.size()), beyond, page ? "; page " : "", page ? page : "");
    // status holds faults of fitting and coefficients, bad those of sets and subjects; either one
    // gives 1.
    return status || bad ? 1 : 0;
}
