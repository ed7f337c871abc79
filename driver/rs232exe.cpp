// 7300drv's command line: the run mode and its arguments, the port, one
// measurement procedure, the port closed again.
#include "driver/rs232exe.h"

#include "driver/exchange.h"
#include "driver/rs232.h"

#include "console/dos_bios.h"
#include "serial/cport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int16_t measure_mode = 0;
int16_t model = 0;
FILE* GlobalHd = nullptr;
int run_end = DRIVER_DONE;
int line_rate = 0;

namespace {

const uint16_t port_codes[] = {PORT_COM1, PORT_COM2};
const char* const port_names[] = {"COM1", "COM2"};
const uint16_t divisors[] = {DIV_19200, DIV_9600, DIV_4800, DIV_2400, DIV_1200};

enum Mode { SINGLE, CONTINUE, DUAL, DUALC, SWEEP, NO_MODE };

struct MODE_ENTRY {
    const char* name;
    int freqs;  // frequencies on the command line; 0: a list file
};
const MODE_ENTRY modes[] = {
    {"SINGLE", 1}, {"CONTINUE", 1}, {"DUAL", 2}, {"DUALC", 2}, {"SWEEP", 0},
};

struct RUN {
    Mode mode;
    int16_t freq[2];
    const char* list_file;
    int port;
    int baud;
};

enum NumberRead { NUMBER_OK, NOT_A_NUMBER, OUT_OF_RANGE };

// A decimal integer that fits 16 bits, and nothing else.
NumberRead read_int16(const char* text, int16_t* out) {
    if (!text || !*text) return NOT_A_NUMBER;
    char* end;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (*end || end == text) return NOT_A_NUMBER;
    if (errno == ERANGE || v < INT16_MIN || v > INT16_MAX) return OUT_OF_RANGE;
    *out = int16_t(v);
    return NUMBER_OK;
}


void bad_command_line(const char* why) {
    char msg[80];
    snprintf(msg, sizeof msg, "Bad command line: %s", why);
    PutError(msg, 10);
}

// Decodes the arguments after the mode. false (the reason shown) when the
// command line cannot be run; nothing has been touched then.
bool decode(int argc, const char* const* argv, RUN* run) {
    const MODE_ENTRY& m = modes[run->mode];
    int needed = (m.freqs ? m.freqs : 1) + 4;
    if (argc - 2 < needed) {
        bad_command_line("arguments missing");
        return false;
    }
    const char* const* a = argv + 2;
    if (m.freqs == 0) {
        run->list_file = *a++;
    } else {
        for (int i = 0; i < m.freqs; i++) {
            NumberRead r = read_int16(*a++, &run->freq[i]);
            if (r != NUMBER_OK) {
                bad_command_line(r == OUT_OF_RANGE ? "frequency is out of range"
                                                   : "frequency is not a number");
                return false;
            }
        }
    }
    int16_t values[4];
    for (int i = 0; i < 4; i++) {
        NumberRead r = read_int16(a[i], &values[i]);
        if (r != NUMBER_OK) {
            bad_command_line(r == OUT_OF_RANGE ? "argument is out of range"
                                               : "argument is not a number");
            return false;
        }
    }
    int16_t port = values[0], baud = values[1], mmode = values[2], mdl = values[3];
    if (port < 0 || port > 1) {
        bad_command_line("host port index must be 0 or 1");
        return false;
    }
    if (baud < 0 || baud > 4) {
        bad_command_line("baud index must be 0 to 4");
        return false;
    }
    run->port = port;
    run->baud = baud;
    measure_mode = mmode;
    model = mdl;
    return true;
}

// The port of the run, set for RTS/CTS flow control. false (the reason
// shown, the exchange file emptied so that no stale readings reach imputil)
// when it cannot be opened.
bool open_port(const RUN& run) {
    uint16_t code = port_codes[run.port];
    int16_t rc = ComOpen(code, divisors[run.baud], LCR_8N1, 256, 256);
    // A device that reads back another rate or framing than the analyzer's
    // would only garble what it says.
    bool refused = rc == COM_OK && ComRefused();
    if (refused) ComClose();
    if (rc != COM_OK || refused) {
        empty_exchange(EXCHANGE_FILE);
        // An error box spans at most the screen's width; a long device path
        // is shown by its end.
        char rate[40];
        snprintf(rate, sizeof rate, " refused %d baud, 8-N-1", 115200 / divisors[run.baud]);
        // What is known of why: the device missing, or whose access it lacks
        // (its owner, group and mode on a line of their own).
        std::string problem = refused ? "" : ComAccessProblem(code);
        std::string more;
        if (size_t lf = problem.find('\n'); lf != std::string::npos) more = problem.substr(lf), problem.resize(lf);
        std::string head = std::string(refused ? "" : "Can't open ") + port_names[run.port] + " (";
        std::string dev = ComDevice(code);
        std::string tail = refused ? rate : problem.empty() ? "" : ": " + problem;
        // A cause that does not fit beside the device goes on a line of its own.
        if (!refused && !problem.empty() && head.size() + dev.size() + 1 + tail.size() > 75)
            more = "\n" + problem + more, tail.clear();
        const size_t room = 75 - head.size() - 1 - tail.size();
        if (dev.size() > room) dev = "..." + dev.substr(dev.size() - (room - 3));
        std::string msg = head + dev + ")" + tail + more;
        PutError(msg.c_str(), 10);
        return false;
    }
    line_rate = 115200 / divisors[run.baud];
    RS232_replies = 0;
    // The threshold exceeds the receive buffer: RTS is never withheld.
    ComHandshake(18, 500);
    return true;
}

void run_procedure(const RUN& run) {
    bool b = model == 1;
    switch (run.mode) {
    case SINGLE:
    case CONTINUE: {
        int continuous = run.mode == CONTINUE;
        if (b)
            OneSubject(run.freq[0], continuous);
        else
            OneSubject2(run.freq[0], continuous);
        break;
    }
    case DUAL:
    case DUALC: {
        int continuous = run.mode == DUALC;
        if (b)
            DualSweep(run.freq[0], run.freq[1], continuous);
        else
            DualSweep2(run.freq[0], run.freq[1], continuous);
        break;
    }
    case SWEEP:
        if (b)
            RandomSweep(run.list_file);
        else
            RandomSweep2(run.list_file);
        break;
    case NO_MODE:
        break;
    }
}

}  // namespace

int rs232exe_main(int argc, const char* const* argv) {
    RUN run{};
    run.mode = NO_MODE;
    for (int i = 0; argc > 1 && i < NO_MODE; i++)
        if (strcmp(argv[1], modes[i].name) == 0) {
            run.mode = Mode(i);
            break;
        }
    int status = DRIVER_NOT_RUN;
    if (run.mode != NO_MODE && decode(argc, argv, &run) && open_port(run)) {
        run_end = DRIVER_DONE;
        run_procedure(run);
        ComClose();
        status = run_end;
    }
    PutWorkFileNotices();
    lineclr(24, 0, 79);
    return status;
}
