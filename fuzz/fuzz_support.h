// Helpers shared by the fuzz targets: a private working directory for the
// targets that read files, and the input written as a file there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// Enters a fresh directory under the temporary directory, once per process;
// the files a target writes and reads live there.
inline void fuzz_enter_workdir() {
    static bool entered = false;
    if (entered) return;
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kvfuzz.XXXXXX";
    if (!mkdtemp(tmpl.data()) || chdir(tmpl.c_str()) != 0) abort();
    entered = true;
}

// Writes the bytes as the whole file `name` of the working directory.
inline void fuzz_write_file(const char* name, const uint8_t* data, size_t size) {
    FILE* f = fopen(name, "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    if (fclose(f) != 0) abort();
}
