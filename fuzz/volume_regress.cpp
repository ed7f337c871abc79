// The volume estimation with regression, on any input sheet, as
// "imputil volume SHEET OUT --regress" runs it: the sheet read, every subject
// computed, the statistics, the regressions and the new coefficient file.
// Whatever the sheet holds, the run ends with its status, and a coefficient
// file it writes is one that the programs read back.
#include "fuzz/fuzz_support.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/volume.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_workdir();
    static const bool once = [] {
        const char coeffs[] = "170,150\r\n1500,1400\r\n1.36,1.38\r\n1.36,1.38\r\n";
        fuzz_write_file("coeff.dat", reinterpret_cast<const uint8_t*>(coeffs), sizeof coeffs - 1);
        return true;
    }();
    (void)once;
    fuzz_write_file("SHEET.TXT", data, size);
    remove("coeff.new");
    char a0[] = "SHEET.TXT", a1[] = "OUT.VOL", a2[] = "--regress";
    char* argv[] = {a0, a1, a2};
    int status = volume_batch(3, argv);
    if (status != 0 && status != 1) abort();
    if (FILE* f = fopen("coeff.new", "rb")) {
        fclose(f);
        if (Check_Coeff_File("coeff.new") != 1) abort();
    }
    return 0;
}
