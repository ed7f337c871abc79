// Request and reply: the analyzer answers a request with one line; the line
// is taken when the receive count has stopped changing.
#include "driver/rs232.h"

#include "console/dos_bios.h"
#include "platform/keyboard.h"
#include "serial/cport.h"

namespace {

constexpr float POLL = 0.05f;
// Waits longer than this (a measured list's 600 s) can be abandoned with ESC
// once the analyzer has been silent this long; the short ones end by
// themselves within seconds. A key pressed before stays waiting: for the
// run's closing step, or for imputil, which ends its continuous sweeps on it.
constexpr float ESC_WAIT = 10.0f;

}  // namespace

void RS232_send(const char* command) { ComPuts(command); }

int RS232_read(const char* command, char* reply, float timeout) {
    reply[0] = '\0';
    ComFlushRx();
    ComPuts(command);
    int noted = ComLenRx();
    int steady = 0;
    // The elapsed total counts the polls, not clock time.
    for (float elapsed = 0; elapsed < timeout; elapsed += POLL) {
        delay(POLL);
        // A line whose far end has gone will never answer.
        if (ComLineDown()) return -1;
        // The operator gives up on a silent analyzer: as the time-out would.
        if (timeout > ESC_WAIT && elapsed >= ESC_WAIT && kbd_take(KEY_CODE_ESC)) return -1;
        int n = ComLenRx();
        if (n != noted) {
            noted = n;
            steady = 0;
        } else if (n != 0 && ++steady >= 2) {
            ComGets(reply, REPLY_MAX, '\r');
            return 1;
        }
    }
    return -1;
}
