// "imputil export [-j N] [--format csv|json] [-o OUTPUT] FILE...": the fits of
// measurement files as one table, written whole or not at all.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "imputil/export/export.h"
#include "platform/dosfs.h"
#include "platform/workers.h"

namespace {

// Turns a command line into one table of fits and, on request, a JSON note of the inputs behind
// it. The arguments are parsed first, then the output names are checked against the inputs and
// each other, and only then does the fitting start, so a refused command costs no fits. Each
// file's records are appended to one vector, which is formatted as a single text and handed to
// write_output; the meta text goes the same way afterwards. A failed file or set is remembered in
// the exit status without stopping the rest, while a failed write ends the run.
void usage(FILE* out) {
    fputs("usage: imputil export [-j N] [--format csv|json] [-o OUTPUT] [--meta META] FILE...\n"
          "  Fits every data set of each measurement file exactly as imputil model\n"
          "  does (no .mod or .mdl is written) and writes one record per set, in\n"
          "  file order and set order, to OUTPUT or standard output:\n"
          "    file, set (from 0), case, date (YYYY-MM-DD), time (HH:MM:SS), points,\n"
          "    points_used, removed_khz (the removed frequencies: joined by ; in CSV,\n"
          "    an array in JSON),\n"
          "    r0_ohm, rinf_ohm, recf_ohm, ricf_ohm, alpha, fc_khz, td_ns, cm_nf,\n"
          "    da_deg, fit_r, fit_error, status (0-4), status_text,\n"
          "    se_r0_ohm, se_rinf_ohm, se_recf_ohm, se_ricf_ohm, se_alpha, se_fc_khz,\n"
          "    se_td_ns (standard errors from the measurement, not the equations'),\n"
          "    kk_rms_pct, kk_max_pct (the lin-KK test's residuals), fit_rms_pct\n"
          "    (the fit's; per cent of |Z|), quality (GOOD, CHECK or REPEAT) and\n"
          "    quality_reasons (joined by ; in CSV, an array in JSON),\n"
          "    phase50_deg, se_phase50_deg (the phase angle at 50 kHz), z200_z5,\n"
          "    se_z200_z5 (|Z| at 200 kHz over |Z| at 5 kHz), r0_rinf, se_r0_rinf\n"
          "    (R0 over R-infinity; the indices of the model without its delay),\n"
          "    stray_pf, se_stray_pf (the capacitance across the leads fitted beside\n"
          "    the fit), recf_no_stray_ohm, ricf_no_stray_ohm (Recf and Ricf without\n"
          "    it), corr_recf_ricf (the correlation of Recf and Ricf from the\n"
          "    measurement), f_min_khz, f_max_khz (the set's frequency range),\n"
          "    n_params (the number of the model's parameters the fit adjusted)\n"
          "  Values are the engine's own, not rounded; a value that was not\n"
          "  computed (a set that could not be fitted) is empty in CSV and null in\n"
          "  JSON, with the reason in status_text.\n"
          "  --format csv   RFC 4180 CSV in UTF-8 with one header row (the default)\n"
          "  --format json  one JSON array of objects\n"
          "  In CSV a text that begins with =, +, - or @ and is not a number is\n"
          "  written with a leading ' so that a spreadsheet does not evaluate it\n"
          "  (imputil sheet takes it off again); JSON holds every text exactly.\n"
          "  --meta META    also write META, a JSON object naming the program and its\n"
          "                 version, the format, and each input file's size in bytes\n"
          "                 and time of last change\n"
          "  -j N           fit N data sets at a time (default: one per processor)\n"
          "  -o OUTPUT      write to OUTPUT, whole or not at all; never an input;\n"
          "                 \"N sets written to OUTPUT\" on standard output\n"
          "  Exit status: 0 when every set of every file was fitted and written;\n"
          "  1 when a file could not be read or modelled, a set could not be\n"
          "  fitted, a file holds more than 256 data sets, or OUTPUT or META could\n"
          "  not be written (it is then left as it was); 2 for a usage error.\n",
          out);
}

// Seconds since the epoch as YYYY-MM-DDTHH:MM:SS in UTC (the civil
// calendar counted from the days, no time zone of the host involved).
std::string utc_text(int64_t seconds) {
    // Integer division truncates toward zero, so times before 1970 are rounded down by hand to
    // keep rest within 0 to 86399. For -1 second, days is -1 and rest is 86399, which gives
    // 23:59:59 on 1969-12-31.
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;
    // Shifts the day count to start at 0000-03-01 and splits it into eras of 400 years, 146097
    // days each, after which the Gregorian calendar repeats. Day 0 gives z = 719468 and era = 4.
    int64_t z = days + 719468, era = (z >= 0 ? z : z - 146096) / 146097;
    // The day within the era, then the year within it: the leap days are taken out before dividing
    // by 365. Day 0 gives doe = 135080 and yoe = 369.
    int64_t doe = z - era * 146097, yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Years here begin in March, so a leap day falls at the very end and does not shift the months
    // before it. Day 0 gives doy = 306 and mp = 10, with March as 0.
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
    // Back to ordinary months; January and February belong to the next calendar year, hence the
    // last term. For day 0 this ends in d = 1, m = 1 and y = 369 + 1600 + 1 = 1970.
    int64_t d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9, y = yoe + era * 400 + (m <= 2);
    char out[128];  // room for any int64_t fields, so nothing is cut
    snprintf(out, sizeof out, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", (long long)y, (long long)m,
             (long long)d, (long long)(rest / 3600), (long long)(rest / 60 % 60), (long long)(rest % 60));
    return out;
}

// What an analysis records beside the table: the program that made it and
// the state of each input it read. False (told) for an input that cannot be
// examined.
bool meta_text(const std::vector<const char*>& files, bool json, std::string* text) {
    // The ordered kind keeps keys as they are inserted, so the assignments below fix their order
    // in the file.
    nlohmann::ordered_json m = nlohmann::ordered_json::object();
    m["program"] = "imputil";
    m["version"] = KV_VERSION;
    m["format"] = json ? "json" : "csv";
    nlohmann::ordered_json inputs = nlohmann::ordered_json::array();
    for (const char* f : files) {
        int64_t seconds = 0;
        long ns = 0;
        // Cleared for each file, so that the message below cannot report an error left over from
        // an earlier call.
        errno = 0;
        long size = dos_filesize(f);
        if (size < 0 || !dos_filetime(f, &seconds, &ns)) {
            fprintf(stderr, "imputil export: cannot examine %s for the meta file: %s\n", f,
                    errno ? strerror(errno) : "no such file");
            // One input that cannot be examined gives up the whole object; *text is left
            // untouched.
            return false;
        }
        nlohmann::ordered_json i = nlohmann::ordered_json::object();
        i["file"] = host_text(f);
        i["size"] = size;
        i["modified"] = utc_text(seconds);
        i["modified_ns"] = ns;
        inputs.push_back(i);
    }
    // The dump that follows replaces invalid UTF-8 instead of throwing, so an odd byte in a name
    // cannot end the run.
    m["inputs"] = inputs;
    *text = m.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    return true;
}

}  // namespace

// Writes text whole to output (standard output for none), or tells why not.
int write_output(const char* command, const char* output, const std::string& text) {
    if (!output) {
        // The flush is part of the test: fwrite may only fill the buffer, and a full disk or
        // closed pipe can first show when it is emptied.
        if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0) {
            fprintf(stderr, "imputil %s: cannot write to standard output: %s\n", command,
                    strerror(errno));
            return 1;
        }
        return 0;
    }
    errno = 0;
    if (dos_write_file_atomic(output, text.data(), text.size()) != 0) {
        fprintf(stderr, "imputil %s: cannot write %s: %s\n", command, output,
                errno ? strerror(errno) : "write failed");
        return 1;
    }
    return 0;
}

// Returns 2 for a usage error, 1 when something failed, 0 otherwise. When an option is repeated,
// the last one counts.
int export_batch(int argc, char** argv) {
    // The names it is given are host paths, each naming that file only.
    HostPathRun host_paths;
    int jobs = processor_count();
    bool json = false;
    const char* output = nullptr;
    const char* meta = nullptr;
    std::vector<const char*> files;
    for (int a = 0; a < argc; a++) {
        const char* arg = argv[a];
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) {
            usage(stdout);
            return 0;
        }
        if (!strncmp(arg, "-j", 2)) {
            // Takes both "-j4" and "-j 4"; a missing number becomes an empty text for parse_jobs,
            // whose 0 means refused.
            const char* n = arg[2] ? arg + 2 : a + 1 < argc ? argv[++a] : "";
            if (!(jobs = parse_jobs(n))) {
                usage(stderr);
                return 2;
            }
        } else if (!strcmp(arg, "--format") || !strncmp(arg, "--format=", 9)) {
            // "--format" is 8 characters long, so arg[8] is '=' in the joined form and the
            // terminating NUL in the separate one.
            const char* f = arg[8] == '=' ? arg + 9 : a + 1 < argc ? argv[++a] : "";
            if (!strcmp(f, "json")) {
                json = true;
            } else if (!strcmp(f, "csv")) {
                json = false;
            } else {
                fprintf(stderr, "imputil export: unknown format '%s' (csv or json)\n", f);
                return 2;
            }
        } else if (!strcmp(arg, "-o")) {
            if (a + 1 >= argc || !argv[a + 1][0]) {
                usage(stderr);
                return 2;
            }
            output = argv[++a];
        } else if (!strcmp(arg, "--meta")) {
            if (a + 1 >= argc || !argv[a + 1][0]) {
                usage(stderr);
                return 2;
            }
            meta = argv[++a];
        } else if (arg[0] == '-' && arg[1]) {
            fprintf(stderr, "imputil export: unknown option '%s'\n", arg);
            usage(stderr);
            return 2;
        } else if (!arg[0]) {
            usage(stderr);
            return 2;
        } else {
            // A lone "-" also arrives here, as a file name, because the option test above wants a
            // second character.
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        usage(stderr);
        return 2;
    }
    // A table written over a measurement file would lose its data.
    if (output)
        for (const char* f : files)
            if (dos_same_target(output, f)) {
                fprintf(stderr, "imputil export: cannot write %s: it is the measurement file %s\n",
                        output, f);
                return 1;
            }
    if (meta) {
        for (const char* f : files)
            if (dos_same_target(meta, f)) {
                fprintf(stderr, "imputil export: cannot write %s: it is the measurement file %s\n", meta,
                        f);
                return 1;
            }
        // Both are written by replacing the whole file, so with one target the meta text would
        // take the table's place.
        if (output && dos_same_target(meta, output)) {
            fprintf(stderr, "imputil export: cannot write %s: it is the output as well\n", meta);
            return 1;
        }
    }

    std::vector<EXPORT_RECORD> records;
    int status = 0;
    for (const char* f : files) {
        // The count before the call shows whether this file added any record; export_collect
        // appends and leaves earlier files' records in place.
        size_t before = records.size();
        if (export_collect(f, jobs, &records) != 0) status = 1;
        if (records.size() == before) fprintf(stderr, "imputil export: nothing exported from %s\n", f);
    }
    std::string text = json ? export_json(records) : export_csv(records);
    // Reached with status 1 as well: sets that could not be fitted have records too, so the table
    // is written with what was collected.
    if (write_output("export", output, text) != 0) return 1;
    // Said only for a file, and on standard error when that file is standard
    // output itself: the export to standard output stays the table alone.
    if (output)
        fprintf(dos_same_target(output, "/dev/stdout") ? stderr : stdout, "%zu sets written to %s\n",
                records.size(), output);
    if (meta) {
        std::string m;
        // By now the table is in place and stays there if the meta text cannot be made or written;
        // the exit status alone turns to 1.
        if (!meta_text(files, json, &m) || write_output("export", meta, m) != 0) return 1;
    }
    return status;
}
