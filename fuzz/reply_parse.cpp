// The driver's reply parsers of both dialects and the 7300's signed-number
// rule, on any reply text.
#include "driver/rs232exe.h"
#include "fuzz/fuzz_support.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// A record taken whole holds only what a data line can write whole: finite
// values within the line's width, a phase within a half turn.
void check_reading(const RECORD1& r) {
    for (float v : {r.resistance, r.reactance, r.impedance})
        if (!(std::fabs(v) <= 1e19f)) abort();
    if (!(std::fabs(r.phase) <= 180.0f)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string reply(reinterpret_cast<const char*>(data), size);
    reply = reply.substr(0, reply.find('\0'));
    RECORD1 rec{};
    if (ParseRecord1(reply.c_str(), &rec) == 1) check_reading(rec);
    rec = RECORD1{};
    if (ParseRecord2(reply.c_str(), &rec) == 1) check_reading(rec);
    myatof(reply.c_str());
    return 0;
}
