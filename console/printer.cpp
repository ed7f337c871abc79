// Character output to the parallel printers, with the operator's choice to
// retry or abort when the printer does not answer.
#include "console/dos_bios.h"

#include "platform/keyboard.h"
#include "platform/printer.h"

#include <cstdio>

namespace {

bool g_handover_shown = false;

// While the printer keeps a print-out waiting: row 24 says so, and ESC
// gives the print-out up.
int handover_wait(int port) {
    if (!g_handover_shown) {
        save_scrn(24, 0, 0, 79);
        lineclr(24, 0, 79);
        char text[80];
        snprintf(text, sizeof text, "Handing the print-out to LPT%d...  ESC abandons it", port + 1);
        putstr(24, 1, text, ATTR_WHITE);
        g_handover_shown = true;
    }
    return kbd_take(27);
}

void watch_handover() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        lpt_on_wait(handover_wait);
    }
}

}  // namespace

int printer_write(int port, const char* text) {
    watch_handover();
    for (; *text; text++) {
        int status = lpt_write(port, (unsigned char)*text);
        if (status & LPT_ABANDONED) return -1;
        if (status & LPT_TIMEOUT) {
            char retry[] = "1.  Retry";
            char abort_printing[] = "2.  Abort printing";
            char* choices[] = {retry, abort_printing};
            // A retry goes on with the next character; the one that timed
            // out is not sent again.
            if (ChoicesDialogBox("Printer problem, would you like to:", choices, 2) == '2')
                return -1;
        }
    }
    return 1;
}

void printer_cr(int port) { lpt_write(port, 13); }

void printer_lfcr(int port) {
    lpt_write(port, 10);
    lpt_write(port, 13);
}

int printer_terminate(int port) {
    watch_handover();
    lpt_write(port, 0);
    // The print-out is complete: the printer gets it now as one job.
    int r = lpt_close(port);
    // The hand-over is over: its row goes back before the outcome is told.
    if (g_handover_shown) {
        rest_scrn();
        g_handover_shown = false;
    }
    if (r != 0) {
        char msg[64];
        if (r == LPT_JOB_ABANDONED)
            snprintf(msg, sizeof msg, "Printer LPT%d: the print-out was abandoned.", port + 1);
        else
            snprintf(msg, sizeof msg, "Printer LPT%d failed: the print-out is not complete.", port + 1);
        PutError(msg, 10);
        return 0;
    }
    return 1;
}
