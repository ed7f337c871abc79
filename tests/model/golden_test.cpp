// The fitting engine's outputs are fixed bytes: "imputil model" on the
// measurement files of tests/model/golden must write exactly the recorded
// ".mod", ".mdl" and standard output. The files cover clean, noisy and
// corrupted spectra of 25 and 50 frequencies, spectra that stop at or below
// 150 kHz, alpha on its bounds, a few hundred and a few thousand ohms, and
// sets of several hundred points (scripts/make_spectra.py made them).
//
// After a change that is meant to alter fits, record the new bytes with
//     KV_GOLDEN_UPDATE=1 build/bin/test_model --gtest_filter='Golden*'
// and say in the commit why they changed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "imputil/model/model2.h"
#include "tests/support/hwcaps.h"
#include "tests/support/model_fixture.h"

namespace fs = std::filesystem;

namespace {

const char* const kCorpus[] = {"CLEAN", "NOISY", "LOWEND", "LARGE"};

// LOWEND and LARGE hold sets that cannot be fitted (a range that ends too
// low, 550 points): their runs fit the rest and say they could not do all.
int recorded_status(const std::string& name) { return name == "LOWEND" || name == "LARGE" ? 1 : 0; }

std::string golden(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/model/golden/" + name;
}

std::string imputil() { return "'" + std::string(KV_BIN_DIR) + "/imputil'"; }

// Runs the batch command on NAME.DAT (a fresh copy of the recorded one unless
// `from` is empty) with the given options and copy of the grid search;
// returns its exit status. Its standard output goes to NAME.out.
int run_model(const std::string& name, const std::string& options, const std::string& copy = "auto",
              const std::string& from = golden(""), const std::string& env = "") {
    if (!from.empty())
        fs::copy_file(from + name + ".DAT", name + ".DAT", fs::copy_options::overwrite_existing);
    fs::remove(name + ".mod");
    fs::remove(name + ".mdl");
    std::string command = env + " KAVREN_GRID=" + copy + " " + imputil() + " model " + options + " " + name +
                          ".DAT > " + name + ".out 2> " + name + ".err";
    return std::system(command.c_str());
}

// The copies of the grid search this processor runs.
std::vector<std::string> runnable_copies() {
    std::vector<std::string> copies;
    for (int copy = GRID_REFERENCE; copy <= grid_widest_isa(); copy++) copies.push_back(grid_copy_name(copy));
    return copies;
}

void expect_recorded(const std::string& name, const std::string& options, const std::string& copy = "auto",
                     const std::string& env = "") {
    SCOPED_TRACE(name + " " + options + " " + copy + " " + env);
    int status = run_model(name, options, copy, golden(""), env);
    ASSERT_TRUE(WIFEXITED(status)) << slurp(name + ".err");
    ASSERT_EQ(WEXITSTATUS(status), recorded_status(name)) << slurp(name + ".err");
    bool update = getenv("KV_GOLDEN_UPDATE") != nullptr;
    for (const char* ext : {".mod", ".mdl", ".out"}) {
        std::string got = slurp(name + ext);
        if (update) spit(golden(name + ext), got);
        // Compared whole: a difference anywhere is a changed fit.
        EXPECT_TRUE(got == slurp(golden(name + ext))) << name << ext << " differs from the recorded bytes";
    }
    // The measurement file itself is read only.
    EXPECT_TRUE(slurp(name + ".DAT") == slurp(golden(name + ".DAT")));
}

TEST(Golden, BatchCommandWritesTheRecordedBytes) {
    TempDir dir;
    for (const char* name : kCorpus) expect_recorded(name, "-j 1");
}

// Sets fitted side by side come back in file order: the same bytes.
TEST(Golden, WorkersWriteTheSameBytesAsOne) {
    TempDir dir;
    for (const char* name : kCorpus) expect_recorded(name, "");
    expect_recorded("NOISY", "-j 3");
    expect_recorded("LOWEND", "-j64");
}

// Every copy of the grid search, the reference one by one included, writes
// the recorded bytes.
TEST(Golden, EveryCopyOfTheGridSearchWritesTheRecordedBytes) {
    TempDir dir;
    for (const std::string& copy : runnable_copies())
        for (const char* name : kCorpus) expect_recorded(name, "", copy);
}

// Whichever maths functions the C library picks for the processor: the same
// bytes (the engine's double functions are its own).
TEST(Golden, TheRecordedBytesWhateverMathsTheProcessorHas) {
    TempDir dir;
    for (const char* setting : kProcessorSettings)
        for (const char* name : kCorpus) expect_recorded(name, "", "auto", std::string("GLIBC_TUNABLES=") + setting);
}

// Measurement files of random tissues: noisy, some points corrupted, some
// spectra stopping below 150 kHz, some alpha near or past its bounds.
void write_generated(const std::string& name, unsigned seed, int sets) {
    std::mt19937 rng(seed);
    auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    std::normal_distribution<double> noise(0, 1);
    std::string text;
    for (int n = 0; n < sets; n++) {
        ColeCole m;
        m.rinf = uniform(60, 3000);
        m.rp = m.rinf * uniform(0.15, 2.4);
        m.alpha = uniform(0.40, 1.0);
        m.tor = uniform(0.003, 0.06);
        m.td = uniform(-0.01, 0.03);
        std::vector<int> f = freqs_log(rng() % 2 ? 25 : 50, 5, rng() % 6 ? 1000 : uniform(60, 150));
        text += "Generated " + std::to_string(n) + "\r\n 3-07-2024\r\n 9:05:04\r\n";
        double zn = uniform(0, 0.004), pn = uniform(0, 0.3);
        for (int x : f) {
            std::complex<double> z = m.rinf + m.rp / (1.0 + std::pow(std::complex<double>(0, x * m.tor), m.alpha));
            double Z = std::abs(z) * (1 + zn * noise(rng));
            double ph = std::atan2(-z.imag(), z.real()) * 57.29577951 + 0.36 * x * m.td + pn * noise(rng);
            if (rng() % 12 == 0) (rng() % 2 ? Z : ph) += uniform(-40, 40);  // a corrupted reading
            text += data_line(x, Z * std::cos(ph / 57.29577951), Z * std::sin(ph / 57.29577951), Z, ph) + "\r\n";
        }
    }
    spit(name + ".DAT", text);
}

TEST(Golden, EveryCopyOfTheGridSearchWritesTheSameBytesOnGeneratedSets) {
    TempDir dir;
    for (unsigned seed : {1u, 2u, 3u}) {
        std::string name = "GEN" + std::to_string(seed);
        write_generated(name, seed, 40);
        std::string want[3];
        int want_status = -1;
        for (const std::string& copy : runnable_copies()) {
            SCOPED_TRACE(name + " " + copy);
            // Some sets cannot be fitted: the status says so, the same for every copy.
            int status = run_model(name, "", copy, "");
            ASSERT_TRUE(WIFEXITED(status)) << slurp(name + ".err");
            if (copy == "reference") want_status = WEXITSTATUS(status);
            EXPECT_EQ(WEXITSTATUS(status), want_status) << slurp(name + ".err");
            EXPECT_NE(slurp(name + ".mod"), "");
            const char* ext[3] = {".mod", ".mdl", ".out"};
            for (int e = 0; e < 3; e++) {
                std::string got = slurp(name + ext[e]);
                if (copy == "reference") want[e] = got;
                EXPECT_TRUE(got == want[e]) << name << ext[e] << " differs from the reference copy's";
            }
        }
    }
}

// A copy that is no copy, or one the processor cannot run, is refused with
// the copies it can run; --version names the copy auto takes.
TEST(Golden, TheGridCopyIsChosenByItsNameAndAnyOtherIsRefused) {
    TempDir dir;
    std::string all = grid_runnable_copies();
    std::vector<std::string> refused = {"avx9", "Reference", " "};
    if (grid_widest_isa() < GRID_AVX512) refused.push_back("avx512");
    for (const std::string& name : refused) {
        std::string command = "KAVREN_GRID='" + name + "' " + imputil() + " --version > out 2> err";
        EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2) << name;
        std::string err = slurp("err");
        EXPECT_NE(err.find("KAVREN_GRID=" + name + ":"), std::string::npos) << err;
        EXPECT_NE(err.find("runs " + all + " "), std::string::npos) << err;
        EXPECT_EQ(slurp("out"), "");
    }
    std::string command = "KAVREN_GRID=reference " + imputil() + " --version > out 2> err";
    ASSERT_EQ(std::system(command.c_str()), 0) << slurp("err");
    std::string widest = grid_copy_name(grid_widest_isa());
    EXPECT_NE(slurp("out").find("grid search: " + widest + " (KAVREN_GRID=auto"), std::string::npos) << slurp("out");
}

}  // namespace
