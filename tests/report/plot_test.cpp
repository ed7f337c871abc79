// Geometry of the report's plots: where a value lands, what the axes hold,
// and the model curves against the engine's own model values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "imputil/report/report_plot.h"

namespace {

TEST(ReportPlot, AValueLandsAtItsComputedPlace) {
    AXIS across = linear_axis(0, 100, 50, 450);
    EXPECT_DOUBLE_EQ(across.lo, 0);
    EXPECT_DOUBLE_EQ(across.hi, 100);
    EXPECT_DOUBLE_EQ(axis_place(across, 25), 150);
    AXIS up = linear_axis(0, 100, 300, 100);  // SVG y grows downwards
    EXPECT_DOUBLE_EQ(axis_place(up, 0), 300);
    EXPECT_DOUBLE_EQ(axis_place(up, 75), 150);
    AXIS f = log_axis(10, 1000, 0, 200);
    EXPECT_NEAR(axis_place(f, 100) - axis_place(f, 10), axis_place(f, 1000) - axis_place(f, 100),
                1e-9);
    EXPECT_NEAR(axis_place(f, std::sqrt(f.lo * f.hi)), 100, 1e-9);
    for (double t : {10.0, 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0})
        EXPECT_NE(std::find(f.ticks.begin(), f.ticks.end(), t), f.ticks.end()) << t;

    // The Cole plot: one scale on both axes, a point at its computed place.
    const PLOT_BOX box = {64, 28, 360, 312};
    AXIS r, x;
    cole_axes({{400, 0}, {600, 0}, {500, 80}}, box, &r, &x);
    double per_ohm = (r.to_hi - r.to_lo) / (r.hi - r.lo);
    EXPECT_NEAR((x.to_lo - x.to_hi) / (x.hi - x.lo), per_ohm, 1e-9);
    EXPECT_NEAR(axis_place(r, 500), box.left + (500 - r.lo) * per_ohm, 1e-9);
    EXPECT_NEAR(axis_place(x, 80), box.top + box.height - (80 - x.lo) * per_ohm, 1e-9);
    EXPECT_DOUBLE_EQ(r.step, x.step);  // a square grid
}

TEST(ReportPlot, AxesCoverEveryPoint) {
    std::mt19937 rng(16);
    std::uniform_real_distribution<double> u(0, 1);
    const PLOT_BOX box = {64, 28, 360, 312};
    // Spreads of points: ordinary arcs, a negative reactance, one point,
    // tall narrow and wide flat clouds, kilo-ohms.
    const struct {
        double r0, rspan, x0, xspan;
        int n;
    } cases[] = {{400, 200, 0, 80, 50}, {300, 150, -20, 60, 25}, {500, 0, 30, 0, 1},
                 {500, 2, 0, 400, 12},  {100, 5000, 0, 3, 12},   {2000, 8000, 0, 2500, 30}};
    for (const auto& c : cases) {
        std::vector<XY> pts;
        for (int i = 0; i < c.n; i++)
            pts.push_back({c.r0 + c.rspan * u(rng), c.x0 + c.xspan * u(rng)});
        AXIS r, x;
        cole_axes(pts, box, &r, &x);
        EXPECT_LE(x.lo, 0);  // the resistance axis is always in view
        for (const XY& p : pts) {
            EXPECT_GE(axis_place(r, p.x), box.left);
            EXPECT_LE(axis_place(r, p.x), box.left + box.width);
            EXPECT_GE(axis_place(x, p.y), box.top);
            EXPECT_LE(axis_place(x, p.y), box.top + box.height);
        }
        for (const AXIS* a : {&r, &x})
            for (double t : a->ticks) {
                EXPECT_GE(t, a->lo);
                EXPECT_LE(t, a->hi);
            }
        EXPECT_GE(r.ticks.size(), 2u);

        double lo = c.x0, hi = c.x0 + c.xspan;
        AXIS l = linear_axis(lo, hi, 340, 212);
        EXPECT_LE(l.lo, lo);
        EXPECT_GE(l.hi, hi);
        EXPECT_LT(l.lo, l.hi);
        double flo = 1 + c.rspan * u(rng), fhi = flo + c.xspan;
        AXIS f = log_axis(flo, fhi, 0, 330);
        EXPECT_GE(axis_place(f, flo), 0);
        EXPECT_LE(axis_place(f, fhi), 330);
        EXPECT_GE(f.ticks.size(), 2u) << flo << " " << fhi;
        for (double t : f.ticks) EXPECT_TRUE(t >= f.lo && t <= f.hi) << t;
    }
}

TEST(ReportPlot, TheArcRunsFromR0ToRinfAndTheDelayTurnsOnlyThePhase) {
    const COLE_MODEL m = {400, 200, 0.8, 0.02, 0.01};
    std::vector<XY> arc = cole_arc(m, 120);
    ASSERT_EQ(arc.size(), 121u);
    EXPECT_EQ(arc.front().x, 600);
    EXPECT_EQ(arc.front().y, 0);
    EXPECT_EQ(arc.back().x, 400);
    EXPECT_EQ(arc.back().y, 0);
    // Every point lies on one circle through R0 and Rinf; the curve at a
    // frequency is the arc point of that frequency.
    // The centre sits below the axis by the depression (1 - alpha) pi/2.
    double cx = 500, cy = -100 * std::tan((1 - 0.8) * M_PI / 2);
    double radius = std::hypot(100, cy);
    for (const XY& p : arc) EXPECT_NEAR(std::hypot(p.x - cx, p.y - cy), radius, 1e-6);
    for (double f : {0.001, 5.0, 50.0, 1000.0, 1e7}) {
        COLE_VALUE v = cole_model(m, f), d = cole_model_delayed(m, f);
        EXPECT_NEAR(std::hypot(v.r - cx, v.x - cy), radius, 1e-6);
        EXPECT_NEAR(d.z, v.z, 1e-9);
        EXPECT_NEAR(d.phase, v.phase + 0.36 * f * m.td, 1e-9);
    }
    EXPECT_NEAR(cole_model(m, 1e-9).r, 600, 1e-3);
    EXPECT_NEAR(cole_model(m, 1e12).r, 400, 1e-3);
    // The delay alone rotates the measured point about the origin.
    COLE_VALUE v = cole_measured(500, 10);
    EXPECT_NEAR(v.r, 500 * std::cos(10 * M_PI / 180), 1e-9);
    EXPECT_NEAR(v.x, 500 * std::sin(10 * M_PI / 180), 1e-9);
}

}  // namespace
