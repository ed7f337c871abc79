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
#include <string>
#include <sys/wait.h>

#include "tests/model/model_fixture.h"

namespace fs = std::filesystem;

namespace {

const char* const kCorpus[] = {"CLEAN", "NOISY", "LOWEND", "LARGE"};

// LOWEND and LARGE hold sets that cannot be fitted (a range that ends too
// low, 550 points): their runs fit the rest and say they could not do all.
int recorded_status(const std::string& name) { return name == "LOWEND" || name == "LARGE" ? 1 : 0; }

std::string golden(const std::string& name) {
    return std::string(KV_SOURCE_DIR) + "/tests/model/golden/" + name;
}

// Runs the batch command on a fresh copy of NAME.DAT with the given options;
// returns its exit status. Its standard output goes to NAME.out.
int run_model(const std::string& name, const std::string& options) {
    fs::copy_file(golden(name + ".DAT"), name + ".DAT", fs::copy_options::overwrite_existing);
    fs::remove(name + ".mod");
    fs::remove(name + ".mdl");
    std::string command = "'" + std::string(KV_BIN_DIR) + "/imputil' model " + options + " " +
                          name + ".DAT > " + name + ".out 2> " + name + ".err";
    return std::system(command.c_str());
}

void expect_recorded(const std::string& name, const std::string& options) {
    SCOPED_TRACE(name + " " + options);
    int status = run_model(name, options);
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

}  // namespace
