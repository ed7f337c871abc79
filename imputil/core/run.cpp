#include "imputil/core/run.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <cstring>

#include "console/dos_bios.h"
#include "platform/screen.h"
#include "platform/teletype.h"

RUN_CONTEXT run_context;

namespace {

using ProgressClock = std::chrono::steady_clock;

struct PROGRESS {
    bool shown = false;                 // a line is on standard error now
    bool running = false;               // between the first call and the last
    ProgressClock::time_point start, drawn;
};
PROGRESS progress;

void erase_progress() {
    if (!progress.shown) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    progress.shown = false;
}

}  // namespace

void batch_progress(int done, int total) {
    if (!stderr_is_terminal()) return;
    ProgressClock::time_point now = ProgressClock::now();
    if (!progress.running) {
        progress.running = true;
        progress.start = now;
        progress.drawn = now - std::chrono::seconds(1);
    }
    if (done >= total) {
        erase_progress();
        progress.running = false;
        return;
    }
    if (now - progress.drawn < std::chrono::seconds(1)) return;
    progress.drawn = now;
    long s = long(std::chrono::duration_cast<std::chrono::seconds>(now - progress.start).count());
    // Drawn from the line's start, the cursor left there, so that the next
    // drawing or the erase covers it.
    std::fprintf(stderr, "\r\033[K%d of %d data sets, %ld:%02ld\r", done, total, s / 60, s % 60);
    std::fflush(stderr);
    progress.shown = true;
}

void run_report(const char* text, int row) {
    if (run_context.batch) {
        erase_progress();
        std::fprintf(stderr, "%s\n", text);
        return;
    }
    // A box of the screen holds 75 columns of text; the rest is cut.
    char line[76];
    std::snprintf(line, sizeof line, "%s", text);
    PutError(line, row);
}

// A box of the screen holds 75 columns of text a row: a longer text is
// broken into rows, at a blank or after a path's separator, so that a file's
// name is shown whole; only what the screen below row has no room for is cut.
std::string box_text(const char* text, int row) {
    const size_t width = 75;
    const int rows = std::max(1, 25 - 3 - row);
    std::string rest = text, out;
    for (int n = 0; !rest.empty(); n++) {
        if (n > 0) out += '\n';
        if (rest.size() <= width || n == rows - 1) {
            out += rest.substr(0, width);
            break;
        }
        size_t cut = width;
        for (size_t i = width; i > width / 2; i--) {
            if (rest[i] == ' ') {
                cut = i;
                break;
            }
            if (rest[i - 1] == '\\' || rest[i - 1] == '/') {
                cut = i;
                break;
            }
        }
        out += rest.substr(0, cut);
        rest.erase(0, cut);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    }
    return out;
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
