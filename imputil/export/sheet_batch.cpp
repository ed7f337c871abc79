// "imputil sheet SUBJECTS FITS... [-o INPUT.TXT]": the input sheet of the
// volume estimation from a subjects table and the fits, written whole or not
// at all.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sys/stat.h>

#include "imputil/core/batch_args.h"
#include "imputil/export/export.h"
#include "imputil/model/quality.h"
#include "imputil/volume/coeff.h"
#include "platform/dosfs.h"
#include "platform/workers.h"

namespace {

void usage(FILE* out) {
    fputs("usage: imputil sheet SUBJECTS FITS... [-o INPUT.TXT] [-j N] [--min-quality Q]\n"
          "  Makes the input sheet of imputil volume from a table of subjects and\n"
          "  their fits, joined on the case identifier, and writes it to INPUT.TXT\n"
          "  or standard output (never one of the inputs, nor coeff.dat).\n"
          "  SUBJECTS  CSV (',', or ';' with decimal commas), or TAB-separated, with\n"
          "            a header row naming id, gender, height, weight and optionally\n"
          "            vecf, vtbw, ffm (any order and case); gender 0/1 or M/F,\n"
          "            height in cm (50-250), weight in kg (2-400), the criteria in\n"
          "            litres, litres and kg (empty for none).\n"
          "  FITS      exports of imputil export (CSV or JSON, also as pandas or R\n"
          "            save them again), or measurement files,\n"
          "            fitted on the way as imputil model fits them (-j N sets at a\n"
          "            time). The id is matched with the case text of the fits.\n"
          "  A subject measured more than once takes its fit of the best status,\n"
          "  then of the best quality (GOOD, CHECK, REPEAT), then the latest; fits\n"
          "  of status 4 are not used. Each subject\n"
          "  without a fit, each fit without a subject and each choice among\n"
          "  several fits is told on standard error.\n"
          "  --min-quality Q  leave out the fits whose quality is below Q: CHECK\n"
          "            leaves out REPEAT, GOOD keeps only GOOD (each one told).\n"
          "  Exit status: 0 when every subject and every fit was joined and the\n"
          "  sheet written; 1 otherwise (a table that cannot be read writes\n"
          "  nothing); 2 for a usage error.\n",
          out);
}

// Opens an input of the command: a regular file or a pipe that ends. Told
// and nullptr when it cannot be one.
FILE* open_input(const char* name) {
    std::string refused;
    FILE* f = dos_open_input(name, "rb", true, &refused);
    if (!f)
        fprintf(stderr, "imputil sheet: cannot read %s: %s\n", name,
                refused.empty() ? strerror(errno) : refused.c_str());
    return f;
}

// Reads up to max bytes more of f into *text; false on a read error.
bool read_some(FILE* f, std::string* text, size_t max) {
    char buf[65536];
    while (max > 0) {
        size_t n = fread(buf, 1, std::min(max, sizeof buf), f);
        if (n == 0) break;
        text->append(buf, n);
        max -= n;
    }
    if (ferror(f)) errno = EIO;
    return !ferror(f);
}

// An export is told by its first bytes.
constexpr size_t kHead = 65536;

// Each line of the text on standard error, after the command and the file.
void tell(const char* file, const std::string& faults) {
    size_t at = 0;
    while (at < faults.size()) {
        size_t end = faults.find('\n', at);
        // The last line may come without a newline, as the errors of csv_rows and read_export do.
        if (end == std::string::npos) end = faults.size();
        if (file)
            fprintf(stderr, "imputil sheet: %s: %.*s\n", file, int(end - at), faults.data() + at);
        else
            fprintf(stderr, "imputil sheet: %.*s\n", int(end - at), faults.data() + at);
        at = end + 1;
    }
}

const int kSheetLine = 255;   // the longest line the volume estimation reads whole
const int kSheetSubjects = 256;  // the most subjects it takes

}  // namespace

int sheet_batch(int argc, char** argv) {
    // The names it is given are host paths, each naming that file only.
    HostPathRun host_paths;
    const char* output = nullptr;
    int jobs = processor_count();
    int min_quality = -1;
    std::vector<const char*> names;
    for (int a = 0; a < argc; a++) {
        const char* arg = argv[a];
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            usage(stdout);
            return 0;
        }
        if (!strcmp(arg, "-o")) {
            if (a + 1 >= argc || !argv[a + 1][0]) {
                usage(stderr);
                return 2;
            }
            output = argv[++a];
        } else if (!strcmp(arg, "--min-quality")) {
            if (a + 1 >= argc || (min_quality = quality_from_text(argv[a + 1])) < 0) {
                if (a + 1 < argc) fprintf(stderr, "imputil sheet: --min-quality takes GOOD, CHECK or REPEAT\n");
                usage(stderr);
                return 2;
            }
            a++;
        } else if (!strncmp(arg, "-j", 2)) {
            const char* n = arg[2] ? arg + 2 : a + 1 < argc ? argv[++a] : "";
            if (!(jobs = parse_jobs(n))) {
                usage(stderr);
                return 2;
            }
        } else if (!batch_name_arg("sheet", arg, &names)) {
            usage(stderr);
            return 2;
        }
    }
    if (names.size() < 2) {
        usage(stderr);
        return 2;
    }
    if (batch_output_is_input("sheet", {output}, names)) return 1;
    // The sheet is made for the volume estimation, which reads its
    // coefficients from "coeff.dat" beside it.
    if (output && dos_same_target(output, coeff_file)) {
        fprintf(stderr, "imputil sheet: cannot write %s: it is the coefficient file %s\n", output, coeff_file);
        return 1;
    }

    std::string text, faults;
    FILE* table = open_input(names[0]);
    if (!table) return 1;
    bool read = read_some(table, &text, SIZE_MAX);
    fclose(table);
    if (!read) {
        fprintf(stderr, "imputil sheet: cannot read %s: %s\n", names[0], strerror(errno));
        return 1;
    }
    std::vector<SUBJECT_ROW> subjects;
    if (!read_subjects(text, &subjects, &faults)) {
        tell(names[0], faults);
        return 1;
    }
    std::set<std::string> ids;
    for (const SUBJECT_ROW& s : subjects) ids.insert(s.id);

    // The fits are read a block at a time and only those of a subject are
    // kept: one without a subject is told at once, so a fits file of any
    // size is read in bounded memory.
    int status = 0;
    std::vector<FIT_ROW> fits;
    int order = 0;
    auto take = [&](FIT_ROW& f) {
        f.order = order++;
        size_t a = f.case_text.find_first_not_of(" \t\r\n");
        size_t b = f.case_text.find_last_not_of(" \t\r\n");
        if (ids.count(a == std::string::npos ? std::string() : f.case_text.substr(a, b - a + 1))) {
            fits.push_back(std::move(f));
            return;
        }
        std::string notes;
        std::vector<FIT_ROW> one{f};
        if (min_quality >= 0) drop_below_quality(&one, min_quality, &notes);
        notes += "no subject for " + f.file + " set " + std::to_string(f.set) + " (" + f.case_text + ")\n";
        tell(nullptr, notes);
        status = 1;
    };
    for (size_t k = 1; k < names.size(); k++) {
        const char* name = names[k];
        FILE* f = open_input(name);
        if (!f) return 1;
        std::string head;
        if (!read_some(f, &head, kHead)) {
            fprintf(stderr, "imputil sheet: cannot read %s: %s\n", name, strerror(errno));
            fclose(f);
            return 1;
        }
        if (looks_like_export(head)) {
            bool ok = read_export_stream(head, f, take, &faults);
            bool failed = ferror(f);
            fclose(f);
            if (failed) {
                fprintf(stderr, "imputil sheet: cannot read %s: %s\n", name, strerror(EIO));
                return 1;
            }
            if (!ok) {
                tell(name, faults);
                return 1;
            }
            continue;
        }
        struct stat st;
        bool pipe = fstat(fileno(f), &st) == 0 && S_ISFIFO(st.st_mode);
        fclose(f);
        // A measurement file is read more than once, as "imputil model" reads it.
        if (pipe) {
            fprintf(stderr, "imputil sheet: cannot read %s: a measurement file from a pipe (it is read more than once; give it as a file)\n",
                    name);
            return 1;
        }
        std::vector<EXPORT_RECORD> records;
        if (export_collect(name, jobs, &records) != 0) status = 1;
        for (const EXPORT_RECORD& r : records) {
            FIT_ROW row = fit_row_of(r);
            take(row);
        }
    }

    std::vector<SHEET_LINE> lines;
    std::string notes;
    if (min_quality >= 0) drop_below_quality(&fits, min_quality, &notes);
    if (join_subjects(subjects, fits, &lines, &notes) != 0) status = 1;
    tell(nullptr, notes);
    if (int(lines.size()) > kSheetSubjects) {
        fprintf(stderr, "imputil sheet: %d subjects joined; the volume estimation takes at most %d\n",
                int(lines.size()), kSheetSubjects);
        return 1;
    }
    std::string sheet = sheet_text(lines);
    for (size_t at = 0, line = 1; at < sheet.size(); line++) {
        size_t end = sheet.find('\n', at);
        if (end - at > size_t(kSheetLine)) {
            fprintf(stderr, "imputil sheet: line %zu of the sheet is longer than %d characters (its id is too long)\n",
                    line, kSheetLine);
            return 1;
        }
        at = end + 1;
    }
    if (write_output("sheet", output, output ? dos_text_bytes(sheet) : sheet) != 0) return 1;
    if (output)
        fprintf(stderr, "imputil sheet: %d subjects written to %s\n", int(lines.size()), output);
    return status;
}
