// The driver's reply parsers of both dialects and the 7300's signed-number
// rule, on any reply text.
#include "driver/rs232exe.h"
#include "fuzz/fuzz_support.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string reply(reinterpret_cast<const char*>(data), size);
    reply = reply.substr(0, reply.find('\0'));
    RECORD1 rec{};
    ParseRecord1(reply.c_str(), &rec);
    rec = RECORD1{};
    ParseRecord2(reply.c_str(), &rec);
    myatof(reply.c_str());
    return 0;
}
