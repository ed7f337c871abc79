// A completed fit as the Cole plot (imputil/report/cole_plot.h) takes it:
// the one place that reads a fit's record for the plot, for every screen
// that shows one, and the one that computes the model's curves for it.
#pragma once
#include "imputil/model/cole_curves.h"
#include "imputil/report/cole_plot.h"

struct FIT_RESULT;
struct QUALITY;
// The fit's points (removed ones flagged), its model, Recf, Ricf and Fc,
// and the verdict of q (none when q is null). A fit of status 4 is no valid
// fit: its points are shown alone.
COLE_PLOT cole_plot_of_fit(const FIT_RESULT& fit, const char* case_text, const QUALITY* q);
// The model's curves of p from its parameters: the delayed model over the
// band of p's points and the arc; p is then a fitted set.
void cole_plot_curves(COLE_PLOT& p, const COLE_MODEL& m);
