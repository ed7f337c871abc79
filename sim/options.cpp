#include "sim/analyzer.h"

#include <cstdlib>
#include <cstring>

namespace {

const char* const usage_text =
    "Usage: 7300sim [options]\n"
    "The simulated Kavren 7300 analyzer. It opens a pseudo-terminal, prints the\n"
    "path of the tty to open as the first line of its output (point KAVREN_COM1\n"
    "or KAVREN_COM2 at it), and answers until it is ended (SIGINT or SIGTERM).\n"
    "\n"
    "Line:\n"
    "  --tty PATH         serve this tty (a serial port, a null-modem cable) instead\n"
    "                     of a new pseudo-terminal; it is set to --baud, 8N1\n"
    "  --link PATH        also make PATH a symbolic link to the tty (removed at exit)\n"
    "  --path-file FILE   also write the tty path to FILE\n"
    "  --baud N           answer only while the line runs at N baud, 8 data bits,\n"
    "                     no parity (default 9600; 0 answers at any rate)\n"
    "  --model M          7300B (default) or 7300: the dialect spoken\n"
    "  --log FILE         append every byte received to FILE, as received\n"
    "  --pace             send replies at the line's character rate, not at once\n"
    "\n"
    "Tissue (Cole-Cole model with a time delay):\n"
    "  --recf OHM         extracellular resistance (default 600)\n"
    "  --ricf OHM         intracellular resistance (default 1400)\n"
    "  --alpha A          Cole-Cole exponent, 0.45-1 (default 0.7)\n"
    "  --fc KHZ           characteristic frequency Fc as a Cole-Cole fit reports it\n"
    "                     (default: the tissue's time constant of 1/40 kHz, which a fit\n"
    "                     reports as Fc 54.4 at alpha 0.7)\n"
    "  --delay US         measurement time delay in microseconds (default 0.01)\n"
    "  --noise OHM        standard deviation of the noise on R and X (default 0.3)\n"
    "  --stray-pf C       a capacitance of C pF across the leads (default 0)\n"
    "  --drift PCT        Recf and Ricf change by PCT per cent from the first to the\n"
    "                     last frequency of a sweep (default 0)\n"
    "  --outlier LIST     read these kHz off the spectrum (comma separated)\n"
    "  --outlier-pct PCT  how far off: the magnitude PCT per cent high (default 5)\n"
    "  --seed N           noise seed (default 1); the same seed repeats the readings\n"
    "  --reply-time S     seconds until a single reading is ready (default 0.02)\n"
    "  --measure-time S   seconds the analyzer takes per frequency of a list (0.02)\n"
    "\n"
    "Faults (N counts reply lines from 1, end records included):\n"
    "  --silent-from N    send no reply from the Nth on (1: never answer)\n"
    "  --late-at N        send the Nth reply late (0: every reply)\n"
    "  --late-by S        how late (default 6 s)\n"
    "  --split-at N       send the Nth reply in two parts (0: every reply)\n"
    "  --split-pause S    pause between the parts (default 0.3 s)\n"
    "  --split-offset K   the first part holds K characters (default: half the line)\n"
    "  --truncate-at N    cut the Nth reply short before its phase (0: every reply)\n"
    "  --truncate-offset K  keep only the first K characters of a cut reply\n"
    "  --malformed-at N   leave the letter of the reactance out of the Nth reply\n"
    "                     (0: every reply)\n"
    "  --zero LIST        report zero readings at these kHz (comma separated)\n"
    "  --stop-at N        close the line and end instead of sending the Nth reply\n"
    "  --help             print this help and exit\n";

bool number(const char* text, double* v) {
    char* end;
    *v = strtod(text, &end);
    // The first test rejects text without a number, such as an empty value; the second rejects
    // anything left over, as in "5x". The result is written even on failure, so callers must check
    // the return before using it.
    return end != text && *end == '\0';
}

bool whole(const char* text, long* v) {
    char* end;
    *v = strtol(text, &end, 10);
    // Base 10 is fixed, so "010" is ten, and "0x10" fails because parsing stops at the x.
    return end != text && *end == '\0';
}

// A comma separated list of kHz, each above 0.
bool khz_list(const char* text, std::vector<int>* out) {
    std::string list = text;
    size_t at = 0;
    long n = 0;
    // The bound includes the end of the text so that an empty last item is still examined. "5,50"
    // takes 5, then 50, and ends with `at` at 5, past the length of 4; "5," comes round once more
    // with an empty item and fails, as does an empty list.
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        if (!whole(list.substr(at, comma - at).c_str(), &n) || n <= 0) return false;
        // Appends without clearing, so giving --zero or --outlier twice joins the lists. Items
        // before a bad one stay in `out`, which does no harm to a caller that gives up on false.
        out->push_back(int(n));
        at = comma + 1;
    }
    return true;
}

}  // namespace

const char* options_usage() { return usage_text; }

// 0 on success, 1 for --help, -1 with `error` set for a bad command line.
int options_parse(int argc, char** argv, SIM_OPTIONS* o, std::string* error) {
    *o = SIM_OPTIONS{};
    double fit_fc = 0;  // --fc, turned into the tissue's own once alpha is known
    // Arguments apply from left to right: for an option with a single value the last one given
    // wins.
    for (int i = 1; i < argc; i++) {
        std::string name = argv[i];
        // Returns at once, so later arguments go unchecked, but a bad argument earlier on has
        // already ended the walk with -1.
        if (name == "--help" || name == "-h") return 1;
        if (name == "--pace") {
            o->pace = true;
            continue;
        }
        // Searching backwards from position 0 can match only there, which makes this a test for a
        // leading "--".
        if (name.rfind("--", 0) != 0) {
            *error = "unexpected argument '" + name + "'";
            return -1;
        }
        // Checked before the name is looked up, so the step to the value below stays inside argv.
        // An unknown option in last place is therefore reported as lacking a value.
        if (i + 1 >= argc) {
            *error = name + " needs a value";
            return -1;
        }
        // The value is taken whatever it looks like, so "--delay -0.5" works and a value starting
        // with dashes is not read as an option.
        const char* v = argv[++i];
        double d = 0;
        long n = 0;
        bool ok = true;
        // The numeric options below share one pattern: parse, check the range, then store. &&
        // stops at the first failure, so a rejected value never reaches its field. The ", true" is
        // needed because the assignment yields the stored value, and a valid 0, as in "--baud 0",
        // would otherwise count as an error.
        if (name == "--tty") o->tty = v;
        else if (name == "--link") o->link = v;
        else if (name == "--path-file") o->path_file = v;
        else if (name == "--log") o->log = v;
        else if (name == "--baud") ok = whole(v, &n) && n >= 0 && (o->baud = n, true);
        else if (name == "--model") {
            // "1" and "0" are accepted too and match the values of SIM_7300B and SIM_7300.
            if (!strcmp(v, "7300B") || !strcmp(v, "7300b") || !strcmp(v, "1")) o->model = SIM_7300B;
            else if (!strcmp(v, "7300") || !strcmp(v, "0")) o->model = SIM_7300;
            else ok = false;
        }
        else if (name == "--recf") ok = number(v, &d) && d > 0 && (o->tissue.recf = d, true);
        else if (name == "--ricf") ok = number(v, &d) && d > 0 && (o->tissue.ricf = d, true);
        else if (name == "--alpha") ok = number(v, &d) && d > 0 && d <= 1 && (o->tissue.alpha = d, true);
        else if (name == "--fc") ok = number(v, &d) && d > 0 && (fit_fc = d, true);
        else if (name == "--delay") ok = number(v, &d) && (o->tissue.delay = d, true);
        else if (name == "--noise") ok = number(v, &d) && d >= 0 && (o->tissue.noise = d, true);
        else if (name == "--seed") ok = whole(v, &n) && n >= 0 && (o->seed = unsigned(n), true);
        else if (name == "--measure-time") ok = number(v, &d) && d >= 0 && (o->measure_time = d, true);
        else if (name == "--reply-time") ok = number(v, &d) && d >= 0 && (o->reply_time = d, true);
        else if (name == "--silent-from") ok = whole(v, &n) && n >= 1 && (o->silent_from = int(n), true);
        else if (name == "--late-at") ok = whole(v, &n) && n >= 0 && (o->late_at = int(n), true);
        else if (name == "--late-by") ok = number(v, &d) && d >= 0 && (o->late_by = d, true);
        else if (name == "--split-at") ok = whole(v, &n) && n >= 0 && (o->split_at = int(n), true);
        else if (name == "--split-pause") ok = number(v, &d) && d >= 0 && (o->split_pause = d, true);
        else if (name == "--truncate-at") ok = whole(v, &n) && n >= 0 && (o->truncate_at = int(n), true);
        else if (name == "--split-offset") ok = whole(v, &n) && n >= 0 && n < 1000 && (o->split_offset = int(n), true);
        else if (name == "--truncate-offset") ok = whole(v, &n) && n >= 0 && n < 1000 && (o->truncate_offset = int(n), true);
        else if (name == "--malformed-at") ok = whole(v, &n) && n >= 0 && (o->malformed_at = int(n), true);
        else if (name == "--stop-at") ok = whole(v, &n) && n >= 1 && (o->stop_at = int(n), true);
        else if (name == "--stray-pf") ok = number(v, &d) && d >= 0 && (o->artefacts.stray_pf = d, true);
        else if (name == "--drift") ok = number(v, &d) && d > -100 && (o->artefacts.drift_pct = d, true);
        else if (name == "--outlier-pct") ok = number(v, &d) && d > -100 && (o->artefacts.outlier_pct = d, true);
        else if (name == "--zero") ok = khz_list(v, &o->zero);
        else if (name == "--outlier") ok = khz_list(v, &o->artefacts.outliers);
        else {
            *error = "unknown option " + name;
            return -1;
        }
        if (!ok) {
            *error = "bad value '" + std::string(v) + "' for " + name;
            return -1;
        }
    }
    // Done after the loop so that --fc and --alpha may come in either order. --fc accepts only
    // values above 0, so 0 here means it was not given and the tissue keeps its default.
    if (fit_fc > 0) o->tissue.fc = tissue_fc_for_fit(fit_fc, o->tissue.alpha);
    return 0;
}
