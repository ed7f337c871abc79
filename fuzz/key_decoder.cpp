// The terminal's key decoder on any bytes after ESC [ or ESC O: every call
// takes at least one byte and gives a PC key code or nothing.
#include "fuzz/fuzz_support.h"
#include "platform/keydecode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    bool csi = data[0] & 1;
    size_t i = 1;
    while (i < size) {
        size_t before = i;
        int key = decode_key_sequence(csi, [&]() { return i < size ? int(data[i++]) : -1; });
        if (key < -1 || key > 255) abort();
        if (i == before) abort();  // no progress: the same bytes for ever
    }
    return 0;
}
