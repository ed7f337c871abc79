// What the quality assessment costs beside the fit: one assessment (lin-KK
// test, residuals, standard errors) of a fitted 25- and 50-point sweep, to
// set against bench_model's fits of the same spectra.
#include <benchmark/benchmark.h>

#include <memory>

#include "imputil/core/run.h"
#include "imputil/model/model2.h"
#include "imputil/model/quality.h"
#include "platform/headless.h"
#include "bench/bench_spectrum.h"

namespace {

void assess(benchmark::State& state, bool fifty) {
    headless_reset();
    run_context.batch = true;
    BENCH_POINTS p = tissue_points(bench_tissue(), fifty ? spectrum50() : spectrum25(), {{3, 2, 0}});
    auto engine = std::make_unique<FIT_ENGINE>();
    auto fit = std::make_unique<FIT_RESULT>();
    fit_set(*engine, p.n(), p.f.data(), p.z.data(), p.ph.data(), *fit);
    for (auto _ : state) benchmark::DoNotOptimize(assess_fit(*fit));
    state.counters["assessments/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["lin-KK elements"] = assess_fit(*fit).kk_elements;
}

void BM_Quality25(benchmark::State& s) { assess(s, false); }
void BM_Quality50(benchmark::State& s) { assess(s, true); }
BENCHMARK(BM_Quality25)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Quality50)->Unit(benchmark::kMicrosecond);

}  // namespace
