// The fit report: "imputil report FILE [OUTPUT.html]" checks and fits every
// fittable set of a measurement file exactly as "imputil model" does, writes
// no result files, and writes one self-contained HTML page: a summary of all
// sets and, for each fitted set, its Cole plot and its magnitude and phase
// against frequency with the model's curves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imputil/model/body_index.h"
#include "imputil/model/model.h"
#include "imputil/model/model2.h"
#include "imputil/report/report_plot.h"

// One data set of the file and, when it was fitted, the fit.
struct REPORT_SET {
    int index = 0;          // set number in the file, from 0
    MODEL_RECORD entry;     // its index entry: case text, points, range, status
    std::string when;       // its date and time lines, joined by a blank
    bool fittable = false;  // passes the modeller's fittable test
    bool fitted = false;    // a completed fit is held below
    FIT_RESULT fit{};       // the fit, as the engine gave it
    // With fitted: its assessment (assess_fit) and body indices
    // (body_index_of), made by the process that fitted it.
    QUALITY quality;
    BODY_INDEX body;
    // With a plotted fit: its section's plots and numbers (report_set_plots),
    // made by the process that fitted it.
    std::string plots;
    // A set without a plotted fit (not fitted, or status 4): its measured
    // points as the file holds them, plotted without a model.
    std::vector<FIT_POINT> measured;
    // The fit's status; FIT_INVALID for a set without one.
    int status() const { return fitted ? fit.status : FIT_INVALID; }
    bool plotted() const { return fitted && fit_status_usable(fit.status); }
    // It has a section of its own: plots with the model, or of its points.
    bool shown() const { return plotted() || !measured.empty(); }
    // The fitted model, as the plots evaluate it.
    COLE_MODEL model() const { return {fit.rinf, fit.rp, fit.alpha, fit.tor, fit.td}; }
};

// Checks, indexes and fits name as the batch modelling run does and fills
// sets with every set of the file. The exit status of that run: 0 when done,
// 1 after an error (told on standard error). The sets are fitted and
// assessed `jobs` at a time, as the batch modelling run fits them.
int report_collect(const char* name, std::vector<REPORT_SET>* sets, int jobs = 1);
// The page for the sets of file name; when the file held more sets than were
// fitted (sets_left_out), its summary says that only the first ones were.
std::string report_page(const char* name, const std::vector<REPORT_SET>& sets);
// One set's plots as one SVG element.
std::string report_svg(const REPORT_SET& set);
// A set with a plotted fit: its plots, its numbers beside them and its
// residual plot, as its section shows them.
std::string report_set_plots(const REPORT_SET& set);
// The frame, grid and tick labels of one plot of the page, the x labels
// below and the y labels to the left, for every plot of the report.
void report_plot_frame(std::string& out, const PLOT_BOX& b, const AXIS& ax, const AXIS& ay,
                       const char* title, const char* x_title);
struct QUALITY;
// One set's residuals against frequency, the lin-KK test's and the fit's,
// real and imaginary parts relative to |Z|, as one SVG element.
std::string report_residual_svg(const REPORT_SET& set, const QUALITY& q);
// Text for the page: '<', '>', '&' and quotes escaped; bytes that do not
// form UTF-8 taken as code page 437; control characters as their code page
// 437 symbols, so any case text keeps the page well-formed.
void html_text(std::string& out, const char* text);

// "imputil report [-j N] FILE [OUTPUT.html]": the arguments after "report".
// Returns the exit status: 0 when the page was written and every set was
// fitted, 1 when the file could not be read or holds no data, the page could
// not be written, or (the page written all the same) a set could not be
// fitted or the file holds more than 256 sets; 2 for a usage error.
int report_batch(int argc, char** argv);
