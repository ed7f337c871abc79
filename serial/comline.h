// One open line under a port of the serial service: a terminal device or an
// in-memory test line. The port keeps the buffers; the line moves characters
// and knows the device's settings, modem lines and errors.
#pragma once
#include <cstddef>
#include <cstdint>

class ComLine {
public:
    virtual ~ComLine() {}
    // Characters moved, 0 when none could be, -1 when the line has gone.
    virtual long read(char* buf, size_t n) = 0;
    virtual long write(const char* buf, size_t n) = 0;
    // Received characters the line still holds.
    virtual int held() = 0;
    virtual void flush_rx() = 0;
    // Sets rate and framing; false when the device, read back, runs at
    // others (it cannot take them). A divisor of 0 leaves the rate as it is.
    virtual bool set_line(uint16_t divisor, uint8_t lcr) = 0;
    virtual void set_flow(uint8_t handshake) = 0;
    // MS_CTS, MS_DSR, MS_RI, MS_DCD; -1 when the device has no modem lines.
    virtual int lines() = 0;
    // MC_DTR and MC_RTS reach the device; the others stay with the port.
    virtual void set_mcr(uint8_t mcr) = 0;
    // CE_* bits of errors since the last call.
    virtual uint16_t errors() = 0;
    virtual bool down() = 0;
    // True when the device itself holds sending while CTS is off.
    virtual bool sends_by_cts() = 0;
    // Last characters before closing: sent as far as the device takes them
    // in a short while.
    virtual void finish(const char* rest, size_t n) = 0;
};

// Opens the device; nullptr with *why (STTY_*) when it cannot.
ComLine* ttyline_open(const char* path, int* why);
// The memory line attached to the code, nullptr when none is or it is open.
ComLine* memline_open(uint16_t port);
bool memline_attached(uint16_t port);
// Port information of a memory line as the program last set it.
struct COM_INFO;
void memline_probe(uint16_t port, COM_INFO* info);

// Divisor and line control as termios takes them.
long divisor_baud(uint16_t divisor);
uint16_t baud_divisor(long baud);
void lcr_framing(uint8_t lcr, int* data_bits, char* parity, int* stop_bits);
uint8_t framing_lcr(int data_bits, char parity, int stop_bits);
