// The data checker with its editor, on any file and any answers: the first
// byte seeds the operator's keys, the rest is the measurement file. The
// measurement file is only ever replaced whole, so after the check it is
// either the input or a file the checker wrote.
#include "fuzz/fuzz_support.h"
#include "imputil/core/run.h"
#include "imputil/model/impclean.h"
#include "imputil/model/model.h"
#include "platform/dosfs.h"
#include "platform/headless.h"
#include "platform/keyboard.h"

namespace {

// Keys an operator may press in the checker's prompts and editor.
const int kKeys[] = {'s', 'd', 'e', 'y', 'n', 'Y', KEY_CODE_ESC, KEY_CODE_PGDN, KEY_CODE_PGUP,
                     KEY_CODE_ENTER, '1', '0', ' ', KEY_CODE_BACKSPACE, KEY_CODE_RIGHT};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    fuzz_enter_workdir();
    headless_reset();
    run_context.batch = false;
    uint32_t seed = data[0];
    int budget = 200;
    // After the budget the answers alternate ESC and 's', which ends every
    // prompt, editor and question the checker can show.
    headless_on_idle([&]() {
        if (budget-- > 0) {
            seed = seed * 1103515245u + 12345u;
            return kKeys[(seed >> 16) % (sizeof kKeys / sizeof kKeys[0])];
        }
        return (budget & 1) ? int(KEY_CODE_ESC) : int('s');
    });
    fuzz_write_file("CHECK.DAT", data + 1, size - 1);
    check_imp_data("CHECK.DAT");
    if (dos_exists(imp_work_file)) abort();  // the work file never stays behind
    return 0;
}
