// The Cole plot on the screen: drawing it over the whole screen and giving
// the screen back (what the operator waits for between the key and the
// picture, and between ESC and the screen he left), and its pages' cells
// alone. Well under a frame (16 ms) is the aim.
#include <benchmark/benchmark.h>

#include "imputil/model/fit_plot.h"
#include "platform/headless.h"

namespace {

COLE_PLOT a_set(int points) {
    COLE_MODEL m = {400, 600, 0.7, 1 / 54.4, 0.01};
    COLE_PLOT p;
    p.title = "0001";
    for (double f : log_frequencies(5, 1000, points - 1)) {
        COLE_VALUE v = cole_model_delayed(m, f);
        p.points.push_back({v.r, v.x * 1.01, f, false});
    }
    p.points[points / 2].removed = true;
    p.points.back() = {99999.9, 12.5, 1000, true};
    cole_plot_curves(p, m);
    p.recf = 1000;
    p.ricf = 666.7;
    p.fc = 54.4;
    p.verdict = "CHECK";
    return p;
}

// Open, both pages, ESC: the screen drawn three times and put back.
void ShowAndReturn(benchmark::State& state) {
    COLE_PLOT p = a_set(int(state.range(0)));
    headless_reset();
    for (auto _ : state) {
        headless_keys({'F', 'F', 27});
        show_cole_plot(p);
    }
    state.SetLabel("3 pages drawn and the screen put back");
}
BENCHMARK(ShowAndReturn)->Arg(25)->Arg(50)->Unit(benchmark::kMicrosecond);

void PageCells(benchmark::State& state) {
    COLE_PLOT p = a_set(50);
    PLOT_CELLS cells;
    for (auto _ : state) {
        cole_plot_cells(p, int(state.range(0)), PLOT_COLOUR, &cells);
        benchmark::DoNotOptimize(cells.cell[10][40]);
    }
}
BENCHMARK(PageCells)->Arg(PLOT_PAGE_COLE)->Arg(PLOT_PAGE_FREQUENCY)->Unit(benchmark::kMicrosecond);

}  // namespace
