// What a Cole plot shows: the points that set its range and, for the screen's page, where the plane lies in its pixels.
#include "imputil/report/cole_plot.h"

#include <algorithm>
#include <cmath>

std::vector<XY> cole_plot_range_points(const COLE_PLOT& p) {
    std::vector<XY> range;
    for (const COLE_PLOT_POINT& q : p.points)
        if (!q.removed) range.push_back({q.r, q.x});
    if (p.fitted) {
        for (const COLE_PLOT_SAMPLE& m : p.model) range.push_back({m.r, m.x});
        range.insert(range.end(), p.arc.begin(), p.arc.end());
    }
    return range;
}

COLE_VIEW cole_view(const COLE_PLOT& p) {
    COLE_RANGE g = cole_range(cole_plot_range_points(p));
    // The scale that holds the range, with a pixel to spare each way for
    // the rounding below.
    double need = std::max((g.rhi - g.rlo) / (COLE_PX_COLS - 2), (g.xhi - g.xlo) / (COLE_PX_ROWS - 2));
    if (!(need > 0) || !std::isfinite(need)) need = 1;
    // Ticks at least eight pixels apart, an even number of them, so that
    // tick labels have room and every tick of the reactance falls on the
    // same half of its screen row. The scale grows by at most a ninth.
    COLE_VIEW v;
    v.step = nice_step(8 * need, 1);
    int k = int(std::floor(v.step / need));
    if (k % 2) k--;
    if (k < 2) k = 2;
    v.s = v.step / k;
    // Pixel centres on whole multiples of s, so that ticks lie on them: the
    // range centred across, the lowest point in the bottom pixel row (the
    // reactance 0 there when nothing lies below it).
    double mid = std::round((g.rlo + g.rhi) / 2 / v.s);
    v.r_left = (mid - (COLE_PX_COLS - 1) / 2) * v.s;
    double below = g.xlo < 0 ? std::ceil(-g.xlo / v.s - 0.5) : 0;
    v.x_top = (COLE_PX_ROWS - 1 - below) * v.s;
    return v;
}
