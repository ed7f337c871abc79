// imputil: the operator's program. Without arguments it runs the menus in
// this terminal; the batch commands run the computations without a screen.
#include "imputil/export/export.h"
#include "imputil/follow/follow.h"
#include "imputil/model/model.h"
#include "imputil/model/model2.h"
#include "imputil/report/report.h"
#include "imputil/shell/program.h"
#include "imputil/volume/volume.h"
#include "platform/headless.h"
#include "platform/screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns the command line into one run and its exit status. The grid search copy is settled first,
// and a refused choice ends the run before any command is looked at. With arguments, the first one
// alone picks a help text or a batch handler, whose return value becomes the exit status. Without
// arguments the terminal screen is opened, imputil_run works on it, and its last rows are printed
// once it is closed. Where main itself turns a run down, the status is 2.
const char kVersion[] = "imputil " KV_VERSION;

// The caller picks the stream: stdout when help was asked for, stderr after a bad command. The
// text is itself the format string, so a percent sign added to it must be doubled.
void usage(FILE* out) {
    fprintf(out,
            "usage: imputil                 run the operator's program in this terminal\n"
            "       imputil model [-j N] FILE\n"
            "                               fit every data set of a measurement file,\n"
            "                               N sets at a time (default: one per processor)\n"
            "       imputil report [-j N] FILE [OUTPUT.html]\n"
            "                               fit them and write a page with their Cole plots\n"
            "       imputil export [-j N] [--format csv|json] [-o OUTPUT] [--meta META] FILE...\n"
            "                               fit them and write one record per set\n"
            "       imputil sheet SUBJECTS FITS... [-o INPUT.TXT] [-j N] [--min-quality Q]\n"
            "                               make an input sheet from subjects and fits\n"
            "       imputil precision [-o OUT] [--within MIN] [--subjects SUBJECTS] [-j N] FITS...\n"
            "                               the within-subject SD, CV, ICC and least\n"
            "                               significant change of repeated measurements\n"
            "       imputil trend SUBJECTS FITS... [-o OUT] [--format csv|json] [--precision FILE]\n"
            "                     [--report PAGE.html] [-j N]\n"
            "                               each subject's measurements over time and the\n"
            "                               changes beyond their least significant change\n"
            "       imputil volume INPUT [OUTPUT] [--regress] [--validate [--report PAGE.html]]\n"
            "                               estimate volumes for an input sheet; validate\n"
            "                               its regression by leaving out one at a time\n"
            "       imputil --help | --version\n"
            "       imputil COMMAND --help  what a batch command reads and writes\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The copy of the grid search every fit of this run takes.
    std::string refused;
    // getenv gives a null pointer when the variable is unset, and that is passed on as it is.
    // Because this comes before the options are read, a refused value stops even --help and
    // --version.
    if (!grid_choose(getenv("KAVREN_GRID"), &refused)) {
        fprintf(stderr, "imputil: %s\n", refused.c_str());
        return 2;
    }
    if (argc > 1) {
        const char* cmd = argv[1];
        if (!strcmp(cmd, "--help") || !strcmp(cmd, "-h")) {
            usage(stdout);
            return 0;
        }
        if (!strcmp(cmd, "--version")) {
            printf("%s\n", kVersion);
            printf("grid search: %s (KAVREN_GRID=auto; this processor runs %s)\n",
                   grid_copy_name(grid_widest_isa()), grid_runnable_copies().c_str());
            return 0;
        }
        if (!strcmp(cmd, "report")) {
            headless_reset();
            // The handler gets only what follows the command word: "imputil report -j 4 a.dat" has
            // argc 5, so it receives 3 arguments, starting at "-j".
            return report_batch(argc - 2, argv + 2);
        }
        if (!strcmp(cmd, "export") || !strcmp(cmd, "sheet")) {
            headless_reset();
            // The second test only tells the two names apart; a third name added to the condition
            // above would run sheet_batch.
            return !strcmp(cmd, "export") ? export_batch(argc - 2, argv + 2)
                                          : sheet_batch(argc - 2, argv + 2);
        }
        if (!strcmp(cmd, "precision") || !strcmp(cmd, "trend")) {
            headless_reset();
            return !strcmp(cmd, "precision") ? precision_batch(argc - 2, argv + 2)
                                             : trend_batch(argc - 2, argv + 2);
        }
        if (!strcmp(cmd, "model") || !strcmp(cmd, "volume")) {
            headless_reset();
            return !strcmp(cmd, "model") ? model_batch(argc - 2, argv + 2)
                                         : volume_batch(argc - 2, argv + 2);
        }
        fprintf(stderr, "imputil: unknown option or command '%s'\n", cmd);
        usage(stderr);
        return 2;
    }
    std::string why;
    if (!screen_open_terminal(&why)) {
        // The reason is printed straight after "the operator's program", so its wording has to
        // continue that sentence.
        fprintf(stderr, "imputil: the operator's program %s\n", why.c_str());
        return 2;
    }
    // imputil_run takes PathStr from the part of argv[0] up to its last backslash; a path without
    // one makes it use the current directory.
    int status = imputil_run(argv[0]);
    screen_close();
    // Leave the last words of the program on the terminal, as the DOS screen
    // kept them after the program ended.
    int last = 0;
    // last ends up one past the lowest row that holds text. The good-bye text stands in rows 2 and
    // 4, so last is 5 and rows 0 to 4 are printed, blank ones included.
    for (int r = 0; r < 25; r++)
        if (screen_row(r).find_first_not_of(' ') != std::string::npos) last = r + 1;
    for (int r = 0; r < last; r++) {
        std::string line = screen_row_utf8(r);
        // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is
        // erased and an empty line is printed.
        line.erase(line.find_last_not_of(' ') + 1);
        printf("%s\n", line.c_str());
    }
    return status;
}
