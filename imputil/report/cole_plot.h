// The Cole plot of one fitted set on the 80x25 screen and on the printer:
// -X against R with one scale on both axes (each cell two square pixels,
// its upper and lower half, drawn with the half-block characters), the
// measured points, the points the fit removed, the fitted arc with R0 and
// R-infinity on the resistance axis, and a legend; a second page of |Z| and
// phase against log frequency with the model's curves.
//
// It takes a plain structure, never the engine's state: each screen that
// shows a fit fills one from the fit it holds (cole_plot_of_fit,
// imputil/model/fit_plot.h), with the model's curves computed there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imputil/report/plot_axes.h"

// One measured point: resistance and capacitive reactance (-X, positive for
// tissue), ohm, its frequency in kHz, and whether the fit removed it.
struct COLE_PLOT_POINT {
    double r, x, khz;
    bool removed;
};

// The model at a frequency of the measured band, with its delay, as the
// measurement is compared with it.
struct COLE_PLOT_SAMPLE {
    double khz, r, x;
};

struct COLE_PLOT {
    std::string title;  // the set's case text
    std::vector<COLE_PLOT_POINT> points;
    // A valid fit: the model, its Recf, Ricf and Fc are drawn and told.
    // Without one the points stand alone and the legend says so.
    bool fitted = false;
    std::vector<COLE_PLOT_SAMPLE> model;  // over the measured band
    std::vector<XY> arc;                  // (R, -X) without the delay, R0 to R-infinity
    double r0 = 0, rinf = 0, alpha = 0;
    double recf = 0, ricf = 0, fc = 0;
    std::string verdict;   // "GOOD", "CHECK", "REPEAT"; "" when not judged
    int verdict_attr = 7;  // its screen attribute
};

// The points that set what the Cole plot shows (cole_range): those the fit
// used, the delayed model over the measured band and the arc.
std::vector<XY> cole_plot_range_points(const COLE_PLOT& p);

// ---- The pictures (cole_cells.cpp) -------------------------------------------
enum { PLOT_PAGE_COLE = 0, PLOT_PAGE_FREQUENCY = 1 };
// Colours (half blocks); characters of their own for measured, removed and
// fitted points where there are no colours; the same in plain ASCII for the
// printer.
enum { PLOT_COLOUR = 0, PLOT_MONO = 1, PLOT_ASCII = 2 };

// The Cole page's plane: pixel columns 0..COLE_PX_COLS-1 in screen columns
// COLE_LEFT.., pixel rows 0..COLE_PX_ROWS-1 (two to a screen row) from row
// COLE_TOP down; the resistance axis on the row below them.
constexpr int COLE_LEFT = 7, COLE_TOP = 1, COLE_PX_COLS = 73, COLE_PX_ROWS = 38;
// Where the page puts the plane: s ohm per pixel both ways; the resistance
// at the centre of pixel column c is r_left + c s, the reactance at the
// centre of pixel row j is x_top - j s. Tick values lie on pixel centres.
struct COLE_VIEW {
    double s, r_left, x_top;
    double step;  // between two ticks, ohm
};
COLE_VIEW cole_view(const COLE_PLOT& p);

struct PLOT_CELLS {
    uint16_t cell[25][80];  // character | attribute << 8, as video memory
};
// The whole screen of one page.
void cole_plot_cells(const COLE_PLOT& p, int page, int style, PLOT_CELLS* out);
// One page as the printer gets it: 25 lines of plain ASCII, at most 80
// characters, without trailing blanks.
std::vector<std::string> cole_plot_lines(const COLE_PLOT& p, int page);

// ---- On the screen (cole_screen.cpp) -------------------------------------------
// The plot over the whole screen until ESC: F turns to the other page, P
// prints the page shown on the configured printer. The screen is put back
// as it was, cell for cell.
void show_cole_plot(const COLE_PLOT& p);
// The page on the configured printer, as one print-out.
void print_cole_plot(const COLE_PLOT& p, int page);
