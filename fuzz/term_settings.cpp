// The terminal's settings file "KVNTERM.INI", on any bytes: whatever it
// holds, every setting comes out inside its list.
#include "fuzz/fuzz_support.h"
#include "portdiag/term.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_workdir();
    fuzz_write_file(term_ini, data, size);
    TERM_SETTINGS s = term_defaults;
    if (term_read_settings(&s) != 1) abort();
    if (s.port > 3 || s.rate > 8 || s.framing > 1 || s.ansi > 1 || s.handshake > 3 ||
        s.linefeed > 1 || s.echo > 1)
        abort();
    return 0;
}
