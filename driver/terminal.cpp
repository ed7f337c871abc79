// The driver draws on the video memory imputil shares with it. Started from
// a terminal it shows it there; without one (a batch run) it draws on the
// headless screen, and every wait for a key ends at once as if ESC had been
// pressed, with the screen written to the error output so that the run can
// be followed.
#include "driver/terminal.h"

#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

#include <cstdio>

void driver_screen_open() {
    if (screen_open_terminal()) return;
    screen_open_headless();
    headless_on_idle([] {
        fputs(screen_dump().c_str(), stderr);
        return int(KEY_CODE_ESC);
    });
}

void driver_screen_close() { screen_close(); }
