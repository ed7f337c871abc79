// Request and reply: the analyzer answers a request with one line; the line
// is taken when the receive count has stopped changing.
#include "driver/rs232.h"

#include "console/dos_bios.h"
#include "platform/keyboard.h"
#include "serial/cport.h"

namespace {

constexpr float POLL = 0.05f;
// Waits longer than this (a measured list's 600 s) end at ESC at once; the
// short ones end by themselves within seconds. Other keys stay waiting: for
// the run's closing step, or for imputil, which ends its continuous sweeps on
// them (on ESC too: the driver's exit status tells it the run was stopped).
constexpr float LONG_WAIT = 10.0f;

}  // namespace

int RS232_fault = RS232_NO_FAULT;
int RS232_replies = 0;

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
        if (ComLineDown()) {
            RS232_fault = RS232_LINE_DOWN;
            return -1;
        }
        // The operator gives up on the wait.
        if (timeout > LONG_WAIT && kbd_take(KEY_CODE_ESC)) return RS232_STOPPED;
        int n = ComLenRx();
        if (n != noted) {
            noted = n;
            steady = 0;
        } else if (n != 0 && ++steady >= 2) {
            ComGets(reply, REPLY_MAX, '\r');
            RS232_fault = RS232_NO_FAULT;
            RS232_replies++;
            return 1;
        }
    }
    RS232_fault = noted == 0 ? RS232_NO_REPLY : RS232_NO_END;
    return -1;
}
