// The exchange file in both directions: read as the driver reads a
// frequency list, and as 24-byte records, whose layout must come back byte
// for byte when written again.
#include "driver/exchange.h"
#include "fuzz/fuzz_support.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_workdir();
    fuzz_write_file(EXCHANGE_FILE, data, size);
    int16_t freqs[MAX_FREQS];
    int n = read_freq_list(EXCHANGE_FILE, freqs, MAX_FREQS);
    if (n != int(size / 2)) abort();
    for (int i = 0; i < n && i < MAX_FREQS; i++)
        if (freqs[i] != int16_t(data[2 * i] | (data[2 * i + 1] << 8))) abort();
    for (size_t off = 0; off + RECORD1_SIZE <= size; off += RECORD1_SIZE) {
        RECORD1 rec;
        uint8_t again[RECORD1_SIZE];
        unpack_record(data + off, &rec);
        pack_record(rec, again);
        if (memcmp(again, data + off, RECORD1_SIZE) != 0) abort();
    }
    return 0;
}
