// The Cole plot over the whole screen, its keys, and its print-out.
#include "imputil/report/cole_plot.h"

#include "console/dos_bios.h"
#include "imputil/core/config.h"
#include "platform/screen.h"
#include "platform/video.h"

namespace {

// Shows one fit's plot until ESC and prints its pages on request. Each page is composed whole in a
// cell buffer, then copied to the screen, and is drawn again after a page turn or a print-out. The
// screen and the cursor's shape and place are saved before the first drawing and put back after
// the loop.
void draw(const COLE_PLOT& p, int page) {
    PLOT_CELLS cells;
    cole_plot_cells(p, page, screen_has_colour() ? PLOT_COLOUR : PLOT_MONO, &cells);
    for (int row = 0; row < 25; row++)
        for (int col = 0; col < 80; col++) putcolchr(row, col, cells.cell[row][col] & 0xFF, cells.cell[row][col] >> 8);
}

}  // namespace

void show_cole_plot(const COLE_PLOT& p) {
    const VideoMemory& v = video();
    int row = v.cursor_row, col = v.cursor_col, start = v.cursor_start, end = v.cursor_end;
    save_scrn(0, 0, 24, 79);
    cursor(1, 0);
    int page = PLOT_PAGE_COLE;
    draw(p, page);
    for (;;) {
        int key = readkey();
        if (key == KEY_CODE_ESC) break;
        if (key == 'F' || key == 'f') {
            page = page == PLOT_PAGE_COLE ? PLOT_PAGE_FREQUENCY : PLOT_PAGE_COLE;
            draw(p, page);
        } else if (key == 'P' || key == 'p') {
            print_cole_plot(p, page);
            draw(p, page);
        }
    }
    rest_scrn();
    cursor(start, end);
    locate(row, col);
}

void print_cole_plot(const COLE_PLOT& p, int page) {
    int port = Deft_Conf.printer;
    for (const std::string& line : cole_plot_lines(p, page)) {
        // A negative result ends the page early, but the break still leads to printer_terminate
        // below, as a full page does.
        if (printer_write(port, line.c_str()) < 0) break;
        printer_lfcr(port);
    }
    printer_terminate(port);
}
