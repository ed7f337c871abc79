// An in-memory serial line for unit tests. Once a port code is attached,
// ComOpen of that code opens the memory line instead of a device, and the
// same Com* calls work on it. The test plays the far end: it schedules
// characters to arrive on the clock of platform/clock.h (use the virtual
// clock, so that a wait costs nothing), reads back what was sent, and sets
// the modem lines and line errors.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Forget every memory line: codes open devices again.
void memport_reset();
// ComOpen(port, ...) opens a memory line from now on.
void memport_attach(uint16_t port);

// `bytes` arrive `after` ticks from now, all at once, or with
// `ticks_per_char` > 0 one after the other: character k at
// now + after + floor(k * ticks_per_char).
void memport_deliver(uint16_t port, const std::string& bytes, uint32_t after = 0,
                     double ticks_per_char = 0);
// Characters scheduled that have not arrived yet.
int memport_pending(uint16_t port);
// Every character the program has handed to the line since attach or the
// last memport_clear_sent, in order.
std::string memport_sent(uint16_t port);
void memport_clear_sent(uint16_t port);
// Called with each run of characters as it reaches the line: a test answers
// a command here with memport_deliver.
void memport_on_sent(uint16_t port, std::function<void(const std::string&)> hook);

// Modem status lines (MS_CTS, MS_DSR, MS_RI, MS_DCD) as the far end drives
// them; all on after attach.
void memport_set_lines(uint16_t port, uint8_t lines);
// Modem control lines as the program last set them (MC_* bits).
uint8_t memport_mcr(uint16_t port);
// The next ComError reports these CE_* bits.
void memport_raise_error(uint16_t port, uint16_t bits);
// The far end goes away: ComLineDown reports 1, nothing more arrives.
void memport_hang_up(uint16_t port);
// The line cannot run at this divisor or this line control (0: none): asked
// for either, it keeps its settings and ComRefused reports 1.
void memport_refuse(uint16_t port, uint16_t divisor, uint8_t lcr);
