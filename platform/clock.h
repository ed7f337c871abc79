// Clock: BIOS-style tick count since local midnight, the date, and a virtual
// clock for tests on which waiting costs nothing.
#pragma once
#include <cstdint>

constexpr uint32_t TICKS_PER_DAY = 1573040;  // 0x1800B0
constexpr double TICKS_PER_SECOND = 18.2;

uint32_t clock_ticks();
// One pause between two polls of a waiting loop: a few milliseconds of real
// sleep, or one tick on the virtual clock.
void clock_idle();

struct ClockDateTime {
    int year, month, day;
    int hour, minute, second, hundredths;
};
ClockDateTime clock_now();

// Tests: from here on the clock stands at `ticks` and only moves when a
// waiting loop idles or the test advances it. The date is 2026-01-15 unless
// set otherwise.
void clock_use_virtual(uint32_t ticks);
void clock_set_virtual_date(int year, int month, int day);
void clock_advance(uint32_t ticks);
void clock_use_real();
bool clock_is_virtual();
