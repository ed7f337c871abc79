// portdiag: the serial port diagnostics and terminal program. It runs in
// this terminal and takes no arguments.
#include "platform/screen.h"
#include "portdiag/program.h"

#include <cstdio>
#include <cstring>

// Arguments are dealt with before the screen is touched, so the version and usage texts go out as
// ordinary output. Asking for help returns 0 and any other argument returns 2, as does a terminal
// that cannot be opened. portdiag_run draws only between a successful screen_open_terminal and
// screen_close.
int main(int argc, char** argv) {
    if (argc == 2 && !strcmp(argv[1], "--version")) {
        printf("portdiag %s\n", KV_VERSION);
        return 0;
    }
    if (argc > 1) {
        bool help = !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h");
        fprintf(help ? stdout : stderr,
                "usage: portdiag    serial port information, cable search and terminal,\n"
                "                   in this terminal (COM1-COM4 are /dev/ttyS0-/dev/ttyS3\n"
                "                   unless KAVREN_COM1 ... KAVREN_COM4 name other ttys)\n"
                "       portdiag --help | --version\n");
        return help ? 0 : 2;
    }
    std::string why;
    if (!screen_open_terminal(&why)) {
        fprintf(stderr, "portdiag: %s\n", why.c_str());
        return 2;
    }
    portdiag_run();
    screen_close();
    return 0;
}
