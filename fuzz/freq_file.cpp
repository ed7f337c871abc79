// A frequency file (".FRQ"), on any bytes: its lines read as the selected
// spectrum's import reads them, and the list it would measure checked to hold
// only frequencies the analyzer can take.
#include "fuzz/fuzz_support.h"
#include "imputil/collect/collect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_workdir();
    fuzz_write_file("F.FRQ", data, size);
    bool opened = false;
    std::vector<std::string> lines = read_freq_lines("F.FRQ", MAX_FREQS, &opened);
    if (!opened || lines.size() > size_t(MAX_FREQS)) abort();
    std::vector<int16_t> list;
    char message[80];
    int ok = freq_list_of("F.FRQ", lines, list, message, sizeof message);
    if (ok != (list.size() == lines.size() && !list.empty())) abort();
    for (int16_t f : list)
        if (f < 1 || f > 1000) abort();
    return 0;
}
