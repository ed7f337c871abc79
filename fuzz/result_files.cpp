// The check of the result files at the start of a run that saves fits, on
// any ".mod" and ".mdl": the first byte splits the rest between the two.
// Without a save of this program's cut off (no note in the lock), nothing
// that differs is the program's own to remove: both files stay as they were.
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "imputil/core/run.h"
#include "imputil/model/model.h"
#include "platform/headless.h"

namespace {

std::string bytes_of(const char* name) {
    std::string out;
    FILE* f = fopen(name, "rb");
    if (!f) return "(none)";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz_enter_workdir();
    headless_reset();
    BatchRun quiet;
    size_t rest = size - 1, mod_size = rest * data[0] / 255;
    strcpy(file_name, "FUZZ.DAT");
    fuzz_write_file("FUZZ.mod", data + 1, mod_size);
    fuzz_write_file("FUZZ.mdl", data + 1 + mod_size, rest - mod_size);
    std::string mod = bytes_of("FUZZ.mod"), mdl = bytes_of("FUZZ.mdl");
    check_result_files();
    if (bytes_of("FUZZ.mod") != mod || bytes_of("FUZZ.mdl") != mdl) abort();
    return 0;
}
