#include "imputil/core/run.h"

#include <cstring>

#include "console/dos_bios.h"
#include "platform/teletype.h"

RUN_CONTEXT run_context;

void run_report(const char* text, int row) {
    if (run_context.batch) {
        std::fprintf(stderr, "%s\n", text);
        return;
    }
    // A box of the screen holds 75 columns of text; the rest is cut.
    char line[76];
    std::snprintf(line, sizeof line, "%s", text);
    PutError(line, row);
}

void run_show(int row, int col, const char* text, int attr) {
    if (run_context.batch) {
        std::fputs(text, stdout);
        size_t n = std::strlen(text);
        if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stdout);
        std::fflush(stdout);
        return;
    }
    if (attr >= 0) {
        putstr(row, col, text, attr);
        return;
    }
    if (row >= 0) locate(row, col);
    tty_write(text);
}
