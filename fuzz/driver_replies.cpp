// The driver's measurement procedures against an analyzer that answers
// anything at any pace, on a memory line: the first byte picks the
// procedure (one frequency, two, or a list, in either dialect, once or
// continuously, with or without the measure mode), the second the length of
// a list; then each request gets the next chunk of the input, a byte of
// ticks to wait, a byte of length and that many characters. Whatever comes,
// the exchange file holds whole records of readings an analyzer can give,
// and a sweep leaves all of its readings or none.
#include "driver/exchange.h"
#include "driver/rs232exe.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "serial/cport.h"
#include "serial/memport.h"

#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace {

struct Chunk {
    uint32_t after;
    std::string bytes;
};

std::deque<Chunk> chunks_of(const uint8_t* data, size_t size) {
    std::deque<Chunk> out;
    size_t i = 0;
    while (i + 2 <= size) {
        uint32_t after = data[i];
        size_t n = std::min(size_t(data[i + 1]), size - i - 2);
        i += 2;
        out.push_back({after, std::string(reinterpret_cast<const char*>(data + i), n)});
        i += n;
    }
    return out;
}

bool is_request(const std::string& run) {
    size_t n = run.size();
    return (n >= 2 && run.compare(n - 2, 2, "@\n") == 0) || run == "@" || run == "N" || run == "Y@";
}

std::vector<uint8_t> file_bytes(const char* name) {
    std::vector<uint8_t> b;
    if (FILE* f = fopen(name, "rb")) {
        int c;
        while ((c = fgetc(f)) != EOF) b.push_back(uint8_t(c));
        fclose(f);
    }
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_workdir();
    if (size < 2) return 0;
    const int proc = data[0] % 6;
    const bool continuous = data[0] & 0x08;
    measure_mode = (data[0] & 0x10) ? 1 : 0;
    const int n = 1 + data[1] % 60;
    std::deque<Chunk> chunks = chunks_of(data + 2, size - 2);

    headless_reset();
    clock_use_virtual(1000);
    memport_reset();
    memport_attach(PORT_COM1);
    if (ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256) != COM_OK) abort();
    // Every wait for a key (an error box, the pager, the end of a reading)
    // gets one; a continuous run ends once the analyzer falls silent.
    headless_on_idle([] { return int(KEY_CODE_ESC); });
    memport_on_sent(PORT_COM1, [&chunks](const std::string& run) {
        if (!is_request(run) || chunks.empty()) return;
        memport_deliver(PORT_COM1, chunks.front().bytes, chunks.front().after);
        chunks.pop_front();
    });
    std::vector<int16_t> list;
    for (int i = 0; i < n; i++) list.push_back(int16_t(5 + i * 16));
    if (proc >= 4 && write_freq_list(EXCHANGE_FILE, list.data(), n) != 0) abort();

    switch (proc) {
    case 0: OneSubject(50, continuous); break;
    case 1: OneSubject2(50, continuous); break;
    case 2: DualSweep(5, 500, continuous); break;
    case 3: DualSweep2(5, 500, continuous); break;
    case 4: RandomSweep(EXCHANGE_FILE); break;
    case 5: RandomSweep2(EXCHANGE_FILE); break;
    }
    memport_on_sent(PORT_COM1, nullptr);
    ComClose();
    headless_on_idle(nullptr);
    memport_reset();
    clock_use_real();

    if (GlobalHd) abort();
    std::vector<uint8_t> left = file_bytes(EXCHANGE_FILE);
    if (left.size() % RECORD1_SIZE) abort();
    size_t records = left.size() / RECORD1_SIZE;
    if (proc >= 4 && records != 0 && records != size_t(n)) abort();
    for (size_t i = 0; i < records; i++) {
        RECORD1 r;
        unpack_record(left.data() + i * RECORD1_SIZE, &r);
        for (float v : {r.resistance, r.reactance, r.impedance})
            if (!(std::fabs(v) <= 1e19f)) abort();
        if (!(std::fabs(r.phase) <= 180.0f)) abort();
    }
    return 0;
}
