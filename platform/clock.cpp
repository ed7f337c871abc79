/*
 * Gives the time of day as ticks since local midnight and as a broken-down date and time, from the
 * system clock or from a simulated one. One flag selects the source for both readings and for the
 * idle pause, so a waiting loop moves simulated time forward by itself. The simulated state is
 * plain globals without locking.
 */
#include "platform/clock.h"

#include <ctime>
#include <sys/time.h>
#include <unistd.h>

namespace {

bool g_virtual = false;
uint32_t g_ticks = 0;
int g_year = 2026, g_month = 1, g_day = 15;

}  // namespace

uint32_t clock_ticks() {
    if (g_virtual) return g_ticks;
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm lt;
    localtime_r(&tv.tv_sec, &lt);
    double secs = lt.tm_hour * 3600.0 + lt.tm_min * 60.0 + lt.tm_sec + tv.tv_usec / 1e6;
    // 01:00:00 is 3600 seconds and gives 65543 ticks, the fraction dropped.
    auto t = uint32_t(secs * (double(TICKS_PER_DAY) / 86400.0));
    // A leap second can bring the count to a full day, so it is held at the last tick.
    return t >= TICKS_PER_DAY ? TICKS_PER_DAY - 1 : t;
}

void clock_idle() {
    if (g_virtual) {
        clock_advance(1);
        return;
    }
    usleep(5000);
}

ClockDateTime clock_now() {
    ClockDateTime d{};
    if (g_virtual) {
        // Tick 1000 is 54.925 seconds, read as 00:00:54 and 92 hundredths.
        double secs = g_ticks / (double(TICKS_PER_DAY) / 86400.0);
        auto whole = long(secs);
        d.year = g_year;
        d.month = g_month;
        d.day = g_day;
        d.hour = int(whole / 3600);
        d.minute = int(whole / 60 % 60);
        d.second = int(whole % 60);
        d.hundredths = int((secs - whole) * 100);
        return d;
    }
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm lt;
    localtime_r(&tv.tv_sec, &lt);
    d.year = lt.tm_year + 1900;
    d.month = lt.tm_mon + 1;
    d.day = lt.tm_mday;
    d.hour = lt.tm_hour;
    d.minute = lt.tm_min;
    d.second = lt.tm_sec;
    d.hundredths = int(tv.tv_usec / 10000);
    return d;
}

void clock_use_virtual(uint32_t ticks) {
    g_virtual = true;
    g_ticks = ticks % TICKS_PER_DAY;
}

void clock_set_virtual_date(int year, int month, int day) {
    g_year = year;
    g_month = month;
    g_day = day;
}

void clock_advance(uint32_t ticks) {
    // Passing midnight starts the count again, as the BIOS does; the date is
    // left alone (nothing in the suite reads it across midnight).
    g_ticks = uint32_t((uint64_t(g_ticks) + ticks) % TICKS_PER_DAY);
}

// The simulated ticks and date keep their values.
void clock_use_real() { g_virtual = false; }

bool clock_is_virtual() { return g_virtual; }
