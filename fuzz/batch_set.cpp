// A set's result as a worker of the batch run hands it back, on any bytes:
// the decoder takes them or refuses them without reading past their end or
// taking a count beyond its bound, and bytes it takes are the very bytes the
// encoder writes of what it read.
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "imputil/model/model_batch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    static BATCH_SET r;  // large: off the stack
    if (!batch_set_from_bytes(bytes, r)) return 0;
    if (r.fitted && (r.fit.points < 0 || r.fit.points > MAX_POINTS || r.fit.stages < 1 ||
                     r.fit.stages > MAX_HISTORY))
        abort();
    if (r.assessed && (!r.fitted || r.quality.kk_re.size() > size_t(MAX_POINTS))) abort();
    if (batch_set_bytes(r) != bytes) abort();
    return 0;
}
