// Geometry of the fit report's plots: the fitted model's values
// (imputil/model/cole_curves.h) and the axes (plot_axes.h).
#pragma once

#include "imputil/model/cole_curves.h"
#include "imputil/report/plot_axes.h"
