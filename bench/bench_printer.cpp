// Speed of a print-out: 5 MB handed to a file destination and to a command
// (cat into a file) byte by byte through the printer port, as print-outs are
// written, with the same bytes copied by cp for comparison.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "bench/bench_dir.h"
#include "platform/printer.h"

namespace {

constexpr int kBytes = 5 << 20;

void print_out(benchmark::State& state, bool command) {
    BenchDir dir;
    std::string out = dir.path() + "/lpt1.out";
    if (command) {
        std::ofstream(dir.path() + "/spool") << "#!/bin/sh\nexec cat > " << out << "\n";
        chmod((dir.path() + "/spool").c_str(), 0755);
        setenv("KAVREN_LPT1", ("|" + dir.path() + "/spool").c_str(), 1);
    } else {
        setenv("KAVREN_LPT1", out.c_str(), 1);
    }
    for (auto _ : state) {
        for (int i = 0; i < kBytes; i++) lpt_write(0, 'a' + i % 26);
        if (lpt_close(0) != 0) state.SkipWithError("the print-out failed");
        std::remove(out.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
    unsetenv("KAVREN_LPT1");
}

void cp_copy(benchmark::State& state) {
    BenchDir dir;
    std::ofstream(dir.path() + "/src") << std::string(kBytes, 'a');
    std::string cmd = "cp " + dir.path() + "/src " + dir.path() + "/dst";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * kBytes);
}

}  // namespace

BENCHMARK_CAPTURE(print_out, file, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(print_out, command, true)->Unit(benchmark::kMillisecond);
BENCHMARK(cp_copy)->Unit(benchmark::kMillisecond);
