// The terminal of portdiag on a memory line: any bytes received, with the
// settings drawn from the first byte (escape handling, line feed, echo). The
// cursor stays in the text area and the status line keeps its place.
#include "fuzz/fuzz_support.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/video.h"
#include "portdiag/term.h"
#include "serial/cport.h"
#include "serial/memport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_workdir();
    if (size == 0) return 0;
    const uint8_t ini[TERM_SETTINGS_SIZE] = {0, 3, 0, uint8_t(!(data[0] & 1)), 0, uint8_t((data[0] >> 1) & 1),
                                             uint8_t((data[0] >> 2) & 1)};
    fuzz_write_file(term_ini, ini, sizeof ini);
    headless_reset();
    clock_use_virtual(1000);
    memport_reset();
    memport_attach(PORT_COM1);
    term_reset();
    // Everything arrives at once; Alt-X once all of it has been taken.
    memport_deliver(PORT_COM1, std::string(reinterpret_cast<const char*>(data + 1), size - 1), 1);
    headless_on_idle([] { return int(' '); });
    bool in_area = true;
    std::string status;
    headless_on_poll([&in_area, &status] {
        if (term_row < 0 || term_row > TERM_LAST_ROW || term_col < 0 || term_col > 79) in_area = false;
        if (memport_pending(PORT_COM1) == 0 && ComLenRx() == 0 && headless_pending() == 0) {
            // Received text never reaches it: its text and its colours.
            status.clear();
            for (int c = 1; c < 80; c++) {
                uint16_t cell = video().cells[STATUS_ROW][c];
                if (c < 6) status += char(cell & 0xFF);
                if ((cell >> 8) != 0x71) status += '!';
            }
            headless_key(KEY_CODE_ALT_X);
        }
    });
    term_main();
    headless_on_poll(nullptr);
    headless_on_idle(nullptr);
    memport_reset();
    clock_use_real();
    if (!in_area) abort();
    // The settings part of the status line as it was drawn.
    if (status != " COM1") abort();
    return 0;
}
