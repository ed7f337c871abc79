// Character output to the parallel printers, with the operator's choice to
// retry or abort when the printer does not answer.
#include "console/dos_bios.h"

#include "platform/printer.h"

#include <cstdio>

int printer_write(int port, const char* text) {
    for (; *text; text++) {
        int status = lpt_write(port, (unsigned char)*text);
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

void printer_terminate(int port) {
    lpt_write(port, 0);
    // The print-out is complete: the printer gets it now as one job.
    if (lpt_close(port) != 0) {
        char msg[64];
        snprintf(msg, sizeof msg, "Printer LPT%d failed: the print-out is not complete.", port + 1);
        PutError(msg, 10);
    }
}
