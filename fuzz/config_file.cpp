// The settings file "KAVREN.CFG", on any bytes: whatever it holds, the
// record that drives the setup screen and the driver's command line comes
// out with every setting inside its list and a rate its model has.
#include "fuzz/fuzz_support.h"
#include "imputil/core/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_workdir();
    fuzz_write_file(config_file, data, size);
    Deft_Conf = Default_Conf;
    if (Load_New_Config() != 1) abort();
    const CONFIG_STRUCT& c = Deft_Conf;
    if (c.model < 0 || c.model > 1 || c.host_port < 0 || c.host_port > 1 || c.baud_index < 0 ||
        c.baud_index > 4 || c.delimiter < 0 || c.delimiter > 2 || c.printer < 0 || c.printer > 2)
        abort();
    if (c.model == 0 && c.baud_index < 3) abort();  // a rate the 7300 lacks
    return 0;
}
