// imputil volume INPUT [OUTPUT] [--regress]: one multiple-case computation
// without the operator, for scripts. It draws on the headless screen, never
// waits for a key, reports numbered errors and warnings on standard error
// and its progress lines on standard output.
#include "imputil/volume/volume.h"

#include "imputil/core/run.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/coeff_see.h"
#include "imputil/volume/validate.h"
#include "platform/dosfs.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/workers.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs one sheet from the command line and turns the outcome into an exit status. volume_batch
// reads the arguments, refuses a run whose files would overwrite one another, then sets the
// globals that MultipleCase works from and runs it. On request Validation_Run follows while the
// sheet is still held, and prints and writes the table, the equations' error and the page. Usage
// errors end with 2 before any file is written; later failures are told on standard error and end
// with 1.
void usage(FILE* out = stderr) {
    fputs("usage: imputil volume INPUT [OUTPUT] [--regress]\n"
          "                      [--validate [--val FILE] [--report PAGE.html] [-j N]]\n"
          "  Estimates Vecf, Vtbw and FFM for every subject of the input sheet with\n"
          "  the coefficients of coeff.dat and writes the spreadsheet OUTPUT (by\n"
          "  default INPUT with the extension .VOL; never INPUT, coeff.dat or another\n"
          "  file the run writes). --regress first derives new coefficients from\n"
          "  the criterion values and stores them in coeff.new. --validate then\n"
          "  validates each regressed equation by leaving each subject with its\n"
          "  criterion out in turn: per quantity\n"
          "  (Vecf, Vtbw, FFM), for all subjects and each gender with at least 3,\n"
          "  n, in-sample SEE (n - 2), in-sample RMSE (n), left-out SEE (the root\n"
          "  mean square of the left-out errors, to be compared with RMSE), bias,\n"
          "  95% limits of agreement, Lin's concordance and the left-out\n"
          "  predictions whose regression ended with a warning (warned), shown\n"
          "  here and written to FILE (--val; by default INPUT's file name with\n"
          "  .VAL, in INPUT's directory); --report also writes them as a page with\n"
          "  a Bland-Altman plot each. -j N runs N left-out regressions at a time\n"
          "  (default: one per processor the program may run on). The left-out SEE\n"
          "  of each quantity and gender also goes to coeffnew.see, which names the\n"
          "  new coefficients: installed as coeff.see beside coeff.new installed as\n"
          "  coeff.dat, it gives the equations' own error to the volumes' +-.\n"
          "  Each row of OUTPUT ends with +-Vecf, +-Vtbw and +-FFM: one SD of the\n"
          "  prediction for a new subject (the left-out SEE of its gender) where\n"
          "  coeff.see names the coefficients used, otherwise empty (\"equation\n"
          "  error unknown: validate the coefficients\").\n"
          "\n"
          "  Input sheet: one subject per line, fields separated by blanks, TABs or\n"
          "  commas:  ID GENDER HEIGHT WEIGHT RECF RICF [VECF VTBW FFM]\n"
          "  GENDER 0 is male, any other number female; HEIGHT in cm (50-250), WEIGHT\n"
          "  in kg (2-400; a subject outside them is told with its line and not\n"
          "  computed), RECF and RICF in ohm. VECF, VTBW (litres) and FFM (kg) are reference\n"
          "  values, 0 for none; --regress needs them for at least 3 subjects. An ID\n"
          "  with blanks or commas is written in double quotes. Blank lines and the\n"
          "  title lines of a .VOL are skipped; other lines that hold no subject\n"
          "  are skipped and counted.\n"
          "  coeff.dat: four lines pECF, pICF, dECF, dICF, each MALE,FEMALE, all\n"
          "  above 0.\n"
          "\n"
          "  Exit status: 0 when every subject and statistics row was computed (and,\n"
          "  with --regress, every regression derived its coefficients; with\n"
          "  --validate, every left-out prediction was made), 1 otherwise, with the\n"
          "  reason on standard error; 2 for a usage error. Warnings 400, 402, 403\n"
          "  and 405 stop a regression (its coefficients stay as they were: status\n"
          "  1); 401, 404 and 406 end one search at its bound with the values it\n"
          "  reached, which the regression keeps: told, and no failure.\n",
          out);
}

// The copy is made with new[] because Inp_File and Outp_File are released with delete[]; whoever
// takes the pointer owns it.
char* copy_of(const char* text) {
    char* p = new char[strlen(text) + 1];
    strcpy(p, text);
    return p;
}

// The validation of the regression just run, shown on standard output and
// written to the ".VAL" table (and the page): true when every left-out
// prediction was made and everything was written.
bool Validation_Run(const char* input, const std::string& name, const char* page, int jobs) {
    VALIDATION v;
    if (!Validate_Regression(&v, jobs)) {
        fprintf(stderr, "imputil volume: nothing to validate: no equation was regressed\n");
        return false;
    }
    // Each left-out prediction that could not be made is told before the table. It makes the
    // result false, but the files are still written from those that were made.
    fputs(v.faults.c_str(), stderr);
    std::string table = Validation_Table(v);
    bool ok = v.not_computed == 0;
    printf("Leave-one-out validation:\n%s", table.c_str());
    if (int warned = Validation_Warned(v))
        printf("%d left-out prediction%s come from a regression that did not end as asked "
               "(a warning, or too few criteria without the subject; column warned)\n",
               warned, warned == 1 ? "" : "s");
    // The table must not take the place of the sheet it validates.
    if (dos_same_target(name.c_str(), input)) {
        // Leaves at once, unlike a failed write: neither the equations' error nor the page is
        // written after this.
        fprintf(stderr, "imputil volume: cannot write %s: it is the input sheet\n", name.c_str());
        return false;
    }
    // Reset so that the message cannot quote an error left from an earlier call. If it is still 0
    // after a failure there is no system reason to quote, and the text falls back to "write
    // failed".
    errno = 0;
    if (!Write_Text_File(name.c_str(), table, false)) {
        fprintf(stderr, "imputil volume: cannot write %s: %s\n", name.c_str(),
                errno ? strerror(errno) : "write failed");
        ok = false;
    } else {
        printf("Validation written to %s\n", name.c_str());
    }
    // The new coefficients' own error goes beside them, naming them.
    errno = 0;
    // The text pairs the left-out errors with regress_coeff. That must still be the result over
    // the whole sheet, which Validate_Regression puts back after its runs.
    if (!Write_Text_File(coeff_new_see_file, Coeff_See_Text(regress_coeff, Validation_See(v)), false)) {
        fprintf(stderr, "imputil volume: cannot write %s: %s\n", coeff_new_see_file,
                errno ? strerror(errno) : "write failed");
        ok = false;
    } else {
        printf("The equations' error of the new coefficients written to %s\n", coeff_new_see_file);
    }
    if (page) {
        if (dos_same_target(page, input)) {
            fprintf(stderr, "imputil volume: cannot write %s: it is the input sheet\n", page);
            return false;
        }
        // Built from the same validation as the table, so the page and the ".VAL" file show the
        // same rows.
        std::string html = Validation_Page(input, v);
        errno = 0;
        if (dos_write_file_atomic(page, html.data(), html.size()) != 0) {
            fprintf(stderr, "imputil volume: cannot write %s: %s\n", page,
                    errno ? strerror(errno) : "write failed");
            ok = false;
        } else {
            printf("Validation page written to %s\n", page);
        }
    }
    fflush(stdout);
    return ok;
}

// Every file the run writes is one of its own: none may take the place of
// the sheet, of "coeff.dat" or of another output (the page written over the
// ".VOL" would lose it). False, told, when one would.
bool outputs_apart(const char* input, const std::string& output, bool regress, bool validate,
                   const std::string& table, const char* page) {
    // Only borrows the names: the strings behind them must outlive the vector, which they do as
    // arguments of this call.
    struct NAMED {
        const char* name;
        const char* what;
    };
    // The two files the run reads come first, and the check below starts at index 2, so they are
    // not compared with each other. The second text of each entry completes the message "it is
    // ...".
    std::vector<NAMED> files = {{input, "the input sheet"},
                                {coeff_file, "the coefficient file"},
                                {output.c_str(), "the spreadsheet"}};
    if (regress) files.push_back({coeff_new_file, "the new coefficients"});
    if (validate) files.push_back({table.c_str(), "the validation table"});
    if (validate) files.push_back({coeff_new_see_file, "the new coefficients' error"});
    if (page) files.push_back({page, "the validation page"});
    // Each output is compared with everything listed before it, so each pair is met once. With a
    // validation and a page there are 7 files and 2 + 3 + 4 + 5 + 6 = 20 pairs, less the one left
    // to the multiple case.
    for (size_t i = 2; i < files.size(); i++)
        for (size_t j = 0; j < i; j++) {
            // The spreadsheet over the sheet is the multiple case's own refusal.
            if (i == 2 && j == 0) continue;
            if (dos_same_target(files[i].name, files[j].name)) {
                fprintf(stderr, "imputil volume: cannot write %s: it is %s %s\n", files[i].name,
                        files[j].what, files[j].name);
                return false;
            }
        }
    return true;
}

}  // namespace

int volume_batch(int argc, char** argv) {
    // The names it is given are host paths, each naming that file only.
    HostPathRun host_paths;
    const char* names[2] = {nullptr, nullptr};
    int n_names = 0;
    bool regress = false;
    bool validate = false;
    const char* page = nullptr;
    const char* val = nullptr;
    int jobs = 0;
    // Options and names may come in any order. The first two arguments that are no option become
    // the input and the output.
    for (int i = 0; i < argc; i++) {
        if (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h")) {
            usage(stdout);
            return 0;
        }
        if (!strcmp(argv[i], "--regress")) {
            regress = true;
        } else if (!strcmp(argv[i], "--validate")) {
            validate = true;
        } else if (!strcmp(argv[i], "--report")) {
            if (i + 1 >= argc || !argv[i + 1][0]) {
                usage();
                return 2;
            }
            page = argv[++i];
        } else if (!strcmp(argv[i], "--val")) {
            if (i + 1 >= argc || !argv[i + 1][0]) {
                usage();
                return 2;
            }
            val = argv[++i];
        } else if (!strncmp(argv[i], "-j", 2)) {
            // Takes the number from the same argument or from the next: "-j4" and "-j 4" both give
            // "4", and a final "-j" gives an empty text.
            const char* n = argv[i][2] ? argv[i] + 2 : i + 1 < argc ? argv[++i] : "";
            // A result of 0 means refused. A count that was accepted is therefore never 0, and the
            // check on jobs below can take 0 to mean that -j was not given.
            if (!(jobs = parse_jobs(n))) {
                usage();
                return 2;
            }
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            // Reached only by an unknown argument with two dashes; one with a single dash, other
            // than -h and -j, is taken as a file name.
            fprintf(stderr, "imputil volume: unknown option '%s'\n", argv[i]);
            usage();
            return 2;
        } else if (n_names < 2) {
            names[n_names++] = argv[i];
        } else {
            fprintf(stderr, "imputil volume: too many arguments\n");
            usage();
            return 2;
        }
    }
    // An empty name is refused as well as a missing one, for the output too when it is given.
    if (n_names == 0 || !names[0][0] || (n_names == 2 && !names[1][0])) {
        usage();
        return 2;
    }
    if ((validate && !regress) || ((page || val || jobs) && !validate)) {
        fprintf(stderr,
                "imputil volume: --validate needs --regress; --report, --val and -j need --validate\n");
        usage();
        return 2;
    }
    // Both default names come from the input's name. They are held as strings here because
    // outputs_apart, the run and the validation all use them.
    std::string output = n_names == 2 ? std::string(names[1]) : outpfile_name(names[0]);
    std::string table = val ? std::string(val) : Validation_File_Name(names[0]);
    // Checked before the sheet is even allocated, so a refused run has written nothing.
    if (!outputs_apart(names[0], output, regress, validate, table, page)) return 1;

    // Nothing here may wait for the operator.
    headless_on_idle([] { return int(KEY_CODE_ESC); });
    // Lives until the function returns, so it spans the computation and the validation alike.
    BatchRun batch;
    if (!Alloc_Input_Sheet()) {
        fprintf(stderr, "imputil volume: Out of Memory...\n");
        return 1;
    }
    // Names left from an earlier run are released before the copies take their place; deleting a
    // null pointer does nothing.
    delete[] Inp_File;
    delete[] Outp_File;
    Inp_File = copy_of(names[0]);
    Outp_File = copy_of(output.c_str());
    // Has to be set before MultipleCase, which takes no argument for the regression.
    Produce_New_Coeff = regress ? 1 : 0;

    int16_t result = MultipleCase(1);
    // Done only when every subject and every statistics row was computed and
    // any regression ended as asked; each that was not has been told on
    // standard error.
    bool stats_ok = !Stat_Failed[0] && !Stat_Failed[1] && !Stat_Failed[2];
    // A result of 1 alone is not enough: a subject not computed, a size refused, a failed
    // statistics row or, with --regress, a failed regression each make the status 1.
    bool done = result == 1 && Subjects_Not_Computed() == 0 && Size_Refused_Count == 0 && stats_ok && (!regress || Regress_Failed == 0);
    // The validation still runs when some subjects or statistics failed, and is left out only
    // after -1. It can turn the status into a failure but never back into a success.
    if (validate && result != -1 && !Validation_Run(names[0], table, page, jobs)) done = false;
    // Comes after the validation, which reads the sheet and its predictions.
    Free_Input_Sheet();
    return done ? 0 : 1;
}
