// A completed fit as the Cole plot (imputil/report/cole_plot.h) takes it:
// the one place that reads a fit's record for the plot, for every screen
// that shows one.
#pragma once
#include "imputil/report/cole_plot.h"

struct FIT_RESULT;
struct QUALITY;
// The fit's points (removed ones flagged), its model, Recf, Ricf and Fc,
// and the verdict of q (none when q is null). A fit of status 4 is no valid
// fit: its points are shown alone.
COLE_PLOT cole_plot_of_fit(const FIT_RESULT& fit, const char* case_text, const QUALITY* q);
