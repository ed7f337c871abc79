// "imputil precision [-o OUT] [--within MIN] [--subjects SUBJECTS] FITS...":
// the precision of repeated measurements of subjects within one visit.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "imputil/core/batch_args.h"
#include "imputil/core/run.h"
#include "imputil/follow/follow.h"
#include "imputil/volume/coeff.h"
#include "platform/dosfs.h"
#include "platform/workers.h"

namespace {

void usage(FILE* out) {
    fputs("usage: imputil precision [-o OUT] [--within MIN] [--subjects SUBJECTS] [-j N] FITS...\n"
          "  The precision of repeated measurements: from the subjects measured more\n"
          "  than once within one visit (the same case text, sets within MIN minutes\n"
          "  of the visit's first, default 30), per quantity the subjects, visits and\n"
          "  sets used, the mean, the within-subject SD, CV %, the intraclass\n"
          "  correlation and the least significant change LSC = 1.96 * sqrt(2) * SD.\n"
          "  The quantities: Recf, Ricf, the phase angle at 50 kHz, |Z200|/|Z5|,\n"
          "  R0/Rinf, and with --subjects also Vecf, Vtbw, FFM and Vecf/Vtbw.\n"
          "  The table (TAB-separated) goes to standard output and to OUT, in the\n"
          "  form imputil trend --precision reads.\n"
          "  FITS      exports of imputil export (CSV or JSON), or measurement files,\n"
          "            fitted on the way (-j N sets at a time).\n"
          "  --subjects SUBJECTS  the table of imputil sheet (id, gender, height,\n"
          "            weight, optionally date), for the volumes with coeff.dat.\n"
          "  Sets of quality REPEAT are left out and counted; a set measured once in\n"
          "  its visit is told and not used.\n"
          "  Exit status: 0 when every set could be used or was left out by these\n"
          "  rules and every quantity's SD computed; 1 otherwise (each fault told\n"
          "  with its file and set); 2 for a usage error.\n",
          out);
}

}  // namespace

// Options, subjects and coefficients are checked before the fits are read, since fitting
// measurement files is the long part. Faults in single sets are gathered in notes and the run goes
// on; what makes the whole run impossible returns at once.
int precision_batch(int argc, char** argv) {
    BatchRun batch;
    // The names it is given are host paths, each naming that file only.
    HostPathRun host_paths;
    const char* output = nullptr;
    const char* subjects_file = nullptr;
    double within = 30;
    int jobs = processor_count();
    std::vector<const char*> names;
    for (int a = 0; a < argc; a++) {
        const char* arg = argv[a];
        char* end;
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            usage(stdout);
            return 0;
        }
        if (!strcmp(arg, "-o") || !strcmp(arg, "--subjects") || !strcmp(arg, "--within") || !strcmp(arg, "-j")) {
            // An empty value counts as a missing one. The index is tested first, so argv is not
            // read past its end.
            if (a + 1 >= argc || !argv[a + 1][0]) {
                usage(stderr);
                return 2;
            }
            const char* v = argv[++a];
            if (!strcmp(arg, "-o")) {
                output = v;
            } else if (!strcmp(arg, "--subjects")) {
                subjects_file = v;
            } else if (!strcmp(arg, "--within")) {
                within = strtod(v, &end);
                // *end refuses text after the number, as in "30m". The negated comparison also
                // refuses NaN, and the upper limit refuses infinity.
                if (*end || !(within > 0) || within > 1e6) {
                    fprintf(stderr, "imputil precision: --within takes minutes above 0\n");
                    return 2;
                }
            } else if (!(jobs = parse_jobs(v))) {
                usage(stderr);
                return 2;
            }
        } else if (!batch_name_arg("precision", arg, &names)) {
            usage(stderr);
            return 2;
        }
    }
    if (names.empty()) {
        usage(stderr);
        return 2;
    }
    // The table is never written over an input or the coefficients.
    std::vector<const char*> inputs = names;
    if (subjects_file) inputs.push_back(subjects_file);
    // The coefficients' file is protected even when no volumes are asked for.
    inputs.push_back(coeff_file);
    if (batch_output_is_input("precision", {output}, inputs)) return 1;

    std::vector<SUBJECT_ROW> subjects;
    if (subjects_file) {
        std::string text, faults;
        if (!follow_slurp("precision", subjects_file, &text)) return 1;
        if (!read_subjects(text, &subjects, &faults, true)) {
            follow_tell("precision", std::string(subjects_file) + ": " + faults);
            return 1;
        }
        // follow_volumes relies on the coefficients loaded here. As the volumes were asked for
        // explicitly, the run stops without them.
        if (Load_Coeff() != 1) {
            fprintf(stderr, "imputil precision: no volumes without a valid coeff.dat\n");
            return 1;
        }
    }

    int status = 0;
    std::vector<FIT_ROW> fits;
    // A fitting fault leaves its mark in status, which the exit code takes up at the end.
    if (!follow_read_fits("precision", names, jobs, &fits, &status)) return 1;
    std::string notes;
    int faults = 0, repeats = 0, once = 0;
    // REPEAT sets are dropped here and counted apart from the faults. From now on the vector must
    // not grow or be reordered: by_subject and visits hold pointers to its elements.
    std::vector<FOLLOW_SET> sets = follow_usable(fits, true, &notes, &faults, &repeats);

    // Each subject's sets in time order, then its visits.
    std::map<std::string, std::vector<const FOLLOW_SET*>> by_subject;
    // Keeps the ids in order of their first set in time, because the map would give them sorted by
    // name.
    std::vector<std::string> order;
    for (FOLLOW_SET& s : sets) {
        std::string id = follow_id(s.fit);
        if (subjects_file) {
            std::string why;
            const SUBJECT_ROW* row = follow_subject_row(subjects, id, s.fit.date, &why);
            // A set without a subject row, or without volumes, is still grouped below, so its
            // resistances and indices count. The fault makes the exit status 1.
            if (!row) {
                notes += follow_set_name(s.fit) + ": " + why + "; no volumes\n";
                faults++;
            } else if (!follow_volumes(s, *row)) {
                notes += follow_set_name(s.fit) + " (" + id + "): the equations gave no volumes\n";
                faults++;
            }
        }
        // Has to come before by_subject[id], which creates the entry and would make every id look
        // known.
        if (!by_subject.count(id)) order.push_back(id);
        by_subject[id].push_back(&s);
    }
    std::vector<std::vector<const FOLLOW_SET*>> visits;
    std::vector<std::string> visit_subject;
    for (const std::string& id : order) {
        const std::vector<const FOLLOW_SET*>& list = by_subject[id];
        // A visit's window runs from its first set, not from set to set. With 30 minutes, sets at
        // 0, 20 and 40 minutes give a visit of the first two, and the third begins a new one. The
        // loop advances through i = j at its end.
        for (size_t i = 0; i < list.size();) {
            size_t j = i + 1;
            while (j < list.size() && double(list[j]->seconds - list[i]->seconds) <= within * 60) j++;
            // A lone set is told and counted in once, which does not affect the exit status.
            if (j - i < 2) {
                notes += follow_set_name(list[i]->fit) + " (" + id + "): measured once in its visit; not used\n";
                once++;
            } else {
                visits.emplace_back(list.begin() + long(i), list.begin() + long(j));
                // Runs parallel to visits: entry v names the subject of visit v, so the two must
                // grow together.
                visit_subject.push_back(id);
            }
            i = j;
        }
    }

    PRECISION_ROW rows[FQ_COUNT];
    bool shown[FQ_COUNT] = {};
    for (int q = 0; q < FQ_COUNT; q++) {
        std::vector<std::vector<double>> values;
        std::set<std::string> who;
        for (size_t v = 0; v < visits.size(); v++) {
            std::vector<double> x;
            for (const FOLLOW_SET* s : visits[v])
                if (std::isfinite(s->value[q])) x.push_back(s->value[q]);
            // One finite value is enough to show an index, even if no SD can follow from it; the
            // test of rows[q].ok below then reports that.
            if (!x.empty()) shown[q] = q < FQ_VECF;
            // Counts the subjects that contribute to this quantity's SD, under the same rule of
            // two values that precision_of applies.
            if (x.size() >= 2) who.insert(visit_subject[v]);
            values.push_back(x);
        }
        // Recf and Ricf always, the indices where the fits carry them, the
        // volumes when they were asked for.
        if (q <= FQ_RICF || (q >= FQ_VECF && subjects_file)) shown[q] = true;
        rows[q] = precision_of(values);
        // Must follow the assignment of the whole row, which would overwrite it; precision_of
        // knows visits but not whose they are.
        rows[q].subjects = int(who.size());
        // A run in which nobody was measured twice in a visit therefore still prints its table,
        // with empty cells, and exits with 1.
        if (shown[q] && !rows[q].ok) {
            notes += std::string("no within-subject SD of ") + follow_quantities[q].name +
                     ": no visit with two measurements of it\n";
            faults++;
        }
    }
    // Notes go to standard error and the table to standard output, so the table can be redirected
    // by itself.
    follow_tell("precision", notes);
    std::string table = precision_text(rows, shown);
    fputs(table.c_str(), stdout);
    fflush(stdout);
    if (output && write_output("precision", output, dos_text_bytes(table)) != 0) return 1;
    // The set built from visit_subject counts a subject with several visits once.
    fprintf(stderr, "imputil precision: %zu visits of %zu subjects; %d sets of quality REPEAT left out, %d measured once in their visit%s%s\n",
            visits.size(), std::set<std::string>(visit_subject.begin(), visit_subject.end()).size(), repeats, once,
            output ? "; written to " : "", output ? output : "");
    // Repeats and sets measured once do not count as faults, so they leave the status at 0.
    return status || faults ? 1 : 0;
}
