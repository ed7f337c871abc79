// Replays the saved inputs of a fuzz target as an ordinary test: every file
// of the folders (or the files) named on the command line is passed once to
// the target. Built with the normal compiler, without libFuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

static bool replay(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        fprintf(stderr, "%s: cannot be read\n", p.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

int main(int argc, char** argv) {
    std::vector<fs::path> files;
    for (int i = 1; i < argc; i++) {
        // Absolute: a target may change its working directory.
        fs::path p = fs::absolute(argv[i]);
        if (fs::is_directory(p)) {
            for (const auto& e : fs::directory_iterator(p))
                if (e.is_regular_file()) files.push_back(e.path());
        } else {
            files.push_back(p);
        }
    }
    // Sorted, so that a failure comes back in the same order every run.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    int failed = 0;
    for (const auto& f : files)
        if (!replay(f)) failed++;
    printf("%zu inputs replayed\n", files.size());
    return failed ? 1 : 0;
}
