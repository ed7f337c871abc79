// The coefficient file, on any bytes: loaded as "coeff.dat" and checked as
// the coefficient file viewer checks a candidate.
#include "fuzz/fuzz_support.h"
#include "imputil/core/run.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/volume.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_workdir();
    run_context.batch = true;  // errors on standard error, no box waiting for a key
    fuzz_write_file(coeff_file, data, size);
    memset(&input_coeff, 0, sizeof input_coeff);
    Load_Coeff();
    Check_Coeff_File(coeff_file);
    // Each piece of the input as one line.
    std::string line;
    for (size_t i = 0; i <= size; i++) {
        if (i == size || data[i] == '\n') {
            PAIR p{};
            Check_Coeff_String(line.c_str());
            Convert_Coeff_String(line.c_str(), &p);
            Is_Valid_Numeric(line.c_str());
            line.clear();
        } else if (data[i]) {
            line.push_back(char(data[i]));
        }
    }
    return 0;
}
