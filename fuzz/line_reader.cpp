// The driver's line reader on a line that delivers any bytes at any pace,
// for the requests of both dialects, with the parser of the dialect on what
// it takes. The input is a series of chunks: a byte of ticks to wait, a
// byte of length, then that many characters.
#include "driver/rs232.h"
#include "driver/rs232exe.h"
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "serial/cport.h"
#include "serial/memport.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Chunk {
    uint32_t after;
    std::string bytes;
};

std::vector<Chunk> chunks_of(const uint8_t* data, size_t size) {
    std::vector<Chunk> out;
    uint32_t at = 0;
    size_t i = 0;
    while (i + 2 <= size) {
        at += data[i];
        size_t n = data[i + 1];
        i += 2;
        n = std::min(n, size - i);
        out.push_back({at, std::string(reinterpret_cast<const char*>(data + i), n)});
        i += n;
    }
    return out;
}

void check_reply(int r, const char* reply) {
    if (r != 1) return;
    size_t n = strlen(reply);
    if (n > size_t(REPLY_MAX)) abort();
    const char* cr = strchr(reply, '\r');
    if (cr && cr[1] != '\0') abort();  // nothing is taken past the first CR
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        headless_reset();
        return true;
    }();
    (void)once;
    if (size == 0) return 0;
    bool b_dialect = data[0] & 1;
    std::vector<Chunk> chunks = chunks_of(data + 1, size - 1);
    clock_use_virtual(1000);
    memport_reset();
    memport_attach(PORT_COM1);
    if (ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256) != COM_OK) abort();
    memport_on_sent(PORT_COM1, [&chunks](const std::string&) {
        for (const auto& c : chunks) memport_deliver(PORT_COM1, c.bytes, c.after);
        chunks.clear();  // one answer: the second request sees the rest only
    });
    char reply[REPLY_MAX + 1];
    RECORD1 rec{};
    for (int k = 0; k < 2; k++) {
        memset(reply, 'x', sizeof reply);
        int r = RS232_read(b_dialect ? (k ? "I@\n" : "D@\n") : (k ? "N" : "Y@"), reply,
                           b_dialect ? 1.5f : 3.0f);
        check_reply(r, reply);
        if (r == 1) (b_dialect ? ParseRecord1 : ParseRecord2)(reply, &rec);
    }
    ComClose();
    memport_reset();
    clock_use_real();
    return 0;
}
