// Dispatch of the screen and keyboard calls to the backend in use.
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

#include <unistd.h>

#include <cctype>

// Hands out a reference to the pointer itself, so that assigning to the result switches the
// backend. The static is set up on the first call, so a screen or key call made before a screen is
// opened finds the headless one.
const ScreenBackend*& current_backend() {
    static const ScreenBackend* b = &headless_backend;
    return b;
}

bool screen_is_terminal() { return current_backend() == &terminal_backend; }
bool stderr_is_terminal() { return isatty(STDERR_FILENO) != 0; }
void screen_flush() { current_backend()->flush(); }
void screen_suspend() { current_backend()->suspend(); }
void screen_resume() { current_backend()->resume(); }
void screen_beep() { current_backend()->beep(); }
bool screen_has_colour() { return current_backend()->colour(); }

// The backend closes while it is still the selected one; after that, later screen and key calls go
// to the headless screen.
void screen_close() {
    current_backend()->close();
    current_backend() = &headless_backend;
}

int kbd_ready() { return current_backend()->ready(); }
int kbd_read() { return current_backend()->read(); }
int kbd_take(int key) { return current_backend()->take(key); }
void kbd_flush() { current_backend()->drop_input(); }

int alt_key_code(int letter) {
    // PC scan codes of the letter keys A..Z.
    static const unsigned char scan[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                           49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
    if (letter >= 'a' && letter <= 'z') letter -= 'a' - 'A';
    if (letter < 'A' || letter > 'Z') return 0;
    // 128 keeps these codes clear of ASCII: 'a' folds to 'A', scan code 30, and gives 158; 'O'
    // gives 128 + 24 = 152.
    return 128 + scan[letter - 'A'];
}
