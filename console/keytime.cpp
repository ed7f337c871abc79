// Keyboard, tick clock, delays and the date and time of day.
#include "console/dos_bios.h"

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

// Passes keyboard and clock calls to the platform layer and keeps a snapshot of the clock in DATE
// and TIME. The snapshot does not advance by itself: GetDate, GetTime or DateTime has to be called
// before the globals are read.
DATE_REC DATE;
TIME_REC TIME;

int bufready() { return kbd_ready(); }

int readkey() { return kbd_read(); }

void flushkey() { kbd_flush(); }

uint32_t SystemTime() { return clock_ticks(); }

void delay(float seconds) {
    screen_flush();
    uint32_t last = SystemTime();
    float elapsed = 0;
    while (elapsed < seconds) {
        clock_idle();
        uint32_t now = SystemTime();
        if (now != last) {
            uint32_t n = now;
            // The tick count restarts at midnight, and without this the unsigned difference would
            // be huge. From TICKS_PER_DAY - 2 to 3 counts as 5 ticks.
            if (n < last) n += TICKS_PER_DAY;  // midnight passed
            elapsed += float(n - last) * (1 / 18.2f);
            last = now;
        }
    }
}

void GetDate() {
    ClockDateTime d = clock_now();
    DATE.day = uint8_t(d.day);
    DATE.month = uint8_t(d.month);
    DATE.year = uint16_t(d.year);
}

void GetTime() {
    ClockDateTime d = clock_now();
    TIME.hour = uint8_t(d.hour);
    TIME.minute = uint8_t(d.minute);
    TIME.second = uint8_t(d.second);
    TIME.hundredths = uint8_t(d.hundredths);
}

void DateTime() {
    GetDate();
    GetTime();
}

int isnum(int ch) {
    return (ch >= '0' && ch <= '9') || ch == '.' || ch == 'e' || ch == 'E' || ch == '+' || ch == '-';
}
