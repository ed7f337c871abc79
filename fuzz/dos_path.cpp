// The DOS path resolver, find-first and the wildcard matcher, on any text:
// the input is a DOS path (or pattern), a NUL, and a host name to match.
// The paths are looked up on a drive D: whose directory holds a few entries
// in mixed case and with long names.
#include "fuzz/fuzz_support.h"
#include "platform/dosfs.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

void make_drive() {
    fuzz_enter_workdir();
    mkdir("d", 0755);
    mkdir("d/Data", 0755);
    for (const char* f : {"d/7300.TMP", "d/kavren.dat", "d/Data/RUN1.DAT", "d/subject_01.dat",
                          "d/subject_02.dat", "d/.hidden", "d/long name.txt"}) {
        FILE* fp = fopen(f, "wb");
        if (fp) fclose(fp);
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) abort();
    setenv("KAVREN_DRIVE_D", (std::string(cwd) + "/d").c_str(), 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (make_drive(), true);
    (void)once;
    std::string in(reinterpret_cast<const char*>(data), size);
    size_t nul = in.find('\0');
    std::string path = in.substr(0, nul);
    std::string name = nul == std::string::npos ? std::string() : in.substr(nul + 1);
    name = name.substr(0, name.find('\0'));
    dos_wildcard_match(path.c_str(), name.c_str());
    dos_host_path(path.c_str());
    dos_host_path(("D:" + path).c_str());
    DosFindData f;
    std::string pattern = "D:\\" + path;
    if (dos_findfirst(pattern.c_str(), DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN, &f) == 0) {
        int n = 0;
        do {
            if (strlen(f.name) >= sizeof f.name) abort();
        } while (++n < 64 && dos_findnext(&f) == 0);
        if (n == 64) dos_findclose(&f);
    }
    return 0;
}
