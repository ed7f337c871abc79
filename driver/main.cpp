// 7300drv: the measurement driver that imputil starts for each measurement.
#include "driver/rs232exe.h"
#include "driver/terminal.h"

#include <cstdio>
#include <cstring>

// Answers a lone version or help option on standard output and exits with 0; every other command
// line goes to rs232exe_main between opening and closing the screen. An option followed by further
// arguments is therefore treated as a run mode, matches none and ends as DRIVER_NOT_RUN.
int main(int argc, char** argv) {
    // Asked before any screen is opened: these two never reach the analyzer.
    if (argc == 2 && !strcmp(argv[1], "--version")) {
        printf("7300drv %s\n", KV_VERSION);
        return 0;
    }
    if (argc == 2 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
        printf("usage: 7300drv SINGLE|CONTINUE FREQ PORT BAUD MODE MODEL\n"
               "       7300drv DUAL|DUALC FREQ1 FREQ2 PORT BAUD MODE MODEL\n"
               "       7300drv SWEEP FILE PORT BAUD MODE MODEL\n"
               "       7300drv --help | --version\n"
               "Measures with the Kavren 7300 (MODEL 0) or 7300B (MODEL 1) on COM1 (PORT 0)\n"
               "or COM2 (PORT 1) at 19200, 9600, 4800, 2400 or 1200 baud (BAUD 0-4), kHz\n"
               "frequencies, and leaves the readings in the exchange file \"_@KVN~#_\".\n"
               "MODE 1 leaves out the result display. imputil starts it for each measurement.\n");
        return 0;
    }
    driver_screen_open();
    // The status is held in rc so that the screen is closed before imputil receives it as the exit
    // code.
    int rc = rs232exe_main(argc, argv);
    driver_screen_close();
    return rc;
}
