// Speed of the fitting engine: fits per second on fixed synthetic spectra of
// 25 and 50 frequencies, clean and with a few bad frequencies that the stages
// remove, and the time the batch command takes to model a file of 256 sets.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "imputil/core/run.h"
#include "imputil/model/model.h"
#include "imputil/model/model2.h"
#include "platform/headless.h"
#include "bench/bench_dir.h"
#include "bench/bench_spectrum.h"

namespace {

// KAVREN_GRID chooses the copy of the grid search measured, as for imputil.
const bool grid_copy_chosen = [] {
    std::string why;
    if (grid_choose(getenv("KAVREN_GRID"), &why)) return true;
    fprintf(stderr, "bench_model: %s\n", why.c_str());
    exit(2);
}();

const std::vector<Fault> bad_points = {{3, 40, 0}, {12, 0, 6}, {20, -30, 0}};

void fit_spectrum(benchmark::State& state, bool fifty, bool faulty) {
    headless_reset();
    run_context.batch = true;
    const TISSUE t = bench_tissue();
    std::vector<double> f = fifty ? spectrum50() : spectrum25();
    std::vector<Fault> faults = faulty ? bad_points : std::vector<Fault>{};
    BENCH_POINTS p = tissue_points(t, f, faults);
    // One engine reused from fit to fit, as a fitting run or a worker keeps it.
    auto engine = std::make_unique<FIT_ENGINE>();
    auto fit = std::make_unique<FIT_RESULT>();
    for (auto _ : state) {
        // Loading (with the power table) and taking the result, as each fit does.
        benchmark::DoNotOptimize(fit_set(*engine, p.n(), p.f.data(), p.z.data(), p.ph.data(), *fit));
    }
    state.counters["fits/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["removed"] = fit->stages - 1;
    state.counters["status"] = fit->status;
}

void BM_Fit25Clean(benchmark::State& s) { fit_spectrum(s, false, false); }
void BM_Fit25BadPoints(benchmark::State& s) { fit_spectrum(s, false, true); }
void BM_Fit50Clean(benchmark::State& s) { fit_spectrum(s, true, false); }
void BM_Fit50BadPoints(benchmark::State& s) { fit_spectrum(s, true, true); }
BENCHMARK(BM_Fit25Clean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fit25BadPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fit50Clean)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fit50BadPoints)->Unit(benchmark::kMillisecond);

// A measurement file as data collection writes it: 256 cases of a 25-point
// sweep, each a little different, every eighth with one bad frequency.
void write_measurement_file(const char* name) {
    FILE* f = fopen(name, "wb");
    const std::vector<double> freqs = spectrum25();
    for (int n = 0; n < 256; n++) {
        const TISSUE t = tissue_from_cole(300 + n % 17 * 5, 150 + n % 13 * 8, 0.62 + n % 7 * 0.03,
                                          0.012 + n % 5 * 0.004, 0.005);
        fprintf(f, "Subject %03d\r\n%2d-%02d-%d\r\n%2d:%02d:%02d\r\n", n, 1, 15, 2026, 9, n / 60, n % 60);
        for (size_t i = 0; i < freqs.size(); i++) {
            double Z, ph;
            tissue_point(t, freqs[i], &Z, &ph);
            if (n % 8 == 0 && i == 9) Z += 35;
            double r = Z * std::cos(ph / 57.29577951), x = -Z * std::sin(ph / 57.29577951);
            fprintf(f, "%d  %5.1f  %5.1f  %5.1f  %5.1f\r\n", int(freqs[i]), r, x, Z, ph);
        }
    }
    fclose(f);
}

void BM_BatchFile256Sets(benchmark::State& state) {
    BenchDir dir;
    write_measurement_file("BENCH.DAT");
    char arg[] = "BENCH.DAT";
    char* argv[] = {arg, nullptr};
    int status = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove("BENCH.mod");
        std::filesystem::remove("BENCH.mdl");
        fflush(stdout);
        int saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);  // the summary lines the command prints
        close(null);
        state.ResumeTiming();

        status = model_batch(1, argv);

        state.PauseTiming();
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        state.ResumeTiming();
    }
    state.counters["exit"] = status;
    state.counters["sets/s"] = benchmark::Counter(256.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchFile256Sets)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
