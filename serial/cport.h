// Serial port service: up to four open ports with receive and transmit
// buffers, of which the last opened is the active port that every other
// call addresses. COM1-COM4 are /dev/ttyS0-/dev/ttyS3 unless KAVREN_COM1 ...
// KAVREN_COM4 name another tty (a USB adapter, the simulated analyzer's
// pseudo-terminal). A port code can instead be pointed at an in-memory line
// for tests (serial/memport.h).
//
// There is no interrupt service: every call below first moves what the
// device has received into the port's receive buffer and hands queued
// characters on to the device.
#pragma once

#include <string>
#include <cstdint>

// ---- Port codes: base I/O address in bits 0-9, interrupt vector in 12-15 ----
constexpr uint16_t PORT_COM1 = 0xC3F8;
constexpr uint16_t PORT_COM2 = 0xB2F8;
constexpr uint16_t PORT_COM3 = 0xC3E8;
constexpr uint16_t PORT_COM4 = 0xB2E8;

// ---- Divisors: 115200 / baud ---------------------------------------------
constexpr uint16_t DIV_115200 = 1;
constexpr uint16_t DIV_57600 = 2;
constexpr uint16_t DIV_38400 = 3;
constexpr uint16_t DIV_19200 = 6;
constexpr uint16_t DIV_9600 = 12;
constexpr uint16_t DIV_4800 = 24;
constexpr uint16_t DIV_2400 = 48;
constexpr uint16_t DIV_1200 = 96;
constexpr uint16_t DIV_300 = 384;

// ---- Line control: UART line-control bits 0-5 ------------------------------
// bits 0-1 data bits - 5, bit 2 two stop bits, bit 3 parity on, bit 4 even,
// bit 5 stick parity.
constexpr uint8_t LCR_8N1 = 0x03;
constexpr uint8_t LCR_7E1 = 0x1A;

// ---- Handshake flags --------------------------------------------------------
// On a terminal device RTS/CTS is the kernel's hardware flow control: its own
// buffer decides when RTS drops, so the threshold is only kept for ComParam.
// A Linux tty has no DTR flow control; HS_DTR is kept and not applied.
constexpr uint8_t HS_DTR = 0x01;      // DTR flow control
constexpr uint8_t HS_RTS = 0x02;      // RTS withheld at the threshold, restored below half
constexpr uint8_t HS_XOFF_RX = 0x04;  // XOFF/XON sent for the receive side
constexpr uint8_t HS_XON_TX = 0x08;   // XOFF/XON obeyed when sending
constexpr uint8_t HS_CTS = 0x10;      // CTS must be on to send
constexpr uint8_t HS_DSR = 0x20;      // DSR must be on to send
constexpr uint8_t HS_DCD = 0x80;      // DCD must be on to send

// ---- ComOpen results ----------------------------------------------------------
enum {
    COM_OK = 0,
    COM_ALREADY_OPEN = 1,
    COM_BAD_CODE = 2,
    COM_NO_UART = 3,  // device missing, not a tty, or in use by another program
    COM_NO_RXBUF = 4,
    COM_NO_TXBUF = 5,
    COM_TOO_MANY = 6,
    COM_IRQ_IN_USE = 7,
};

// ---- ComError bits, collected since the last call -----------------------------
constexpr uint16_t CE_OVERRUN = 0x02;
constexpr uint16_t CE_PARITY = 0x04;
constexpr uint16_t CE_FRAMING = 0x08;
constexpr uint16_t CE_BREAK = 0x10;
constexpr uint16_t CE_TXOVER = 0x100;
constexpr uint16_t CE_RXOVER = 0x200;

// ---- ComStatus: UART modem status ------------------------------------------------
constexpr uint8_t MS_DCTS = 0x01;  // changed since the last ComStatus
constexpr uint8_t MS_DDSR = 0x02;
constexpr uint8_t MS_TERI = 0x04;  // RI went off
constexpr uint8_t MS_DDCD = 0x08;
constexpr uint8_t MS_CTS = 0x10;
constexpr uint8_t MS_DSR = 0x20;
constexpr uint8_t MS_RI = 0x40;
constexpr uint8_t MS_DCD = 0x80;

// ---- ComMcr: UART modem control -------------------------------------------------
constexpr uint8_t MC_DTR = 0x01;
constexpr uint8_t MC_RTS = 0x02;
constexpr uint8_t MC_OUT1 = 0x04;
constexpr uint8_t MC_OUT2 = 0x08;
constexpr uint8_t MC_LOOP = 0x10;  // what is sent comes back; the device sees nothing

struct C_param {
    uint16_t port;       // port code
    uint16_t divisor;
    uint8_t lcr;         // line control
    uint16_t rx_size;    // receive buffer, characters
    uint16_t tx_size;    // transmit buffer, characters
    uint8_t handshake;   // HS_* flags
    uint16_t threshold;  // receive count at which RTS is withheld
};

// Opens the port with DTR, RTS and OUT2 on and makes it active.
// COM_OK or one of the results above.
int16_t ComOpen(uint16_t port, uint16_t divisor, uint8_t lcr, uint16_t rx_size, uint16_t tx_size);
// ComOpen from the record, then ComHandshake.
int16_t ComOpenS(const C_param* param);
// Closes the active port; the one opened before it becomes active. Nothing
// when no port is open.
void ComClose();
void ComHandshake(uint8_t flags, uint16_t threshold);
// Queued for sending, not waiting: the number of characters queued.
int16_t ComPuts(const char* text);
// 1 queued, 0 when the transmit buffer is full.
int16_t ComPutc(char ch);
// Characters waiting: those the port holds plus those the device holds.
int16_t ComLenRx();
void ComFlushRx();
// Copies waiting characters up to and including `end`, or `max` of them, then
// a NUL (the buffer holds max + 1). The number copied.
int16_t ComGets(char* buf, int16_t max, char end);
// The next character, 0 when none.
int16_t ComGetc();
// Fills the record from the active port (all zero when none is open).
void ComParam(C_param* param);
void ComBaud(uint16_t divisor);
void ComMode(uint8_t lcr);
// on != 0 sets the MC_* bits, 0 clears them.
void ComMcr(int on, uint8_t bits);
uint16_t ComError();
uint8_t ComStatus();

// ---- Beyond the kit: what a Linux machine can tell ----------------------------

// The device path a port code stands for ("/dev/ttyS0", or the KAVREN_COMn
// setting), "" for a code that is none of COM1-COM4. For messages.
const char* ComDevice(uint16_t port);
// 1 when the port's device exists but this user may not read and write it:
// why an open failed, told so that the operator can ask for the access (on
// Debian, the group dialout).
int ComAccessDenied(uint16_t port);
// Why the port's device cannot be opened by this user, as stty_access_problem
// of platform/serial_tty.h tells it; "" when nothing is known.
std::string ComAccessProblem(uint16_t port);
// 1 when the active port's device has gone away (the far end of a
// pseudo-terminal closed, a USB adapter pulled); its modem lines then read off.
int ComLineDown();
// 1 when the active port's device did not take the rate or framing last set
// (by ComOpen, ComBaud or ComMode): read back after setting, it runs at
// others. ComParam still gives what was asked for.
int ComRefused();

// What a port is set to, read without opening it for use: port information.
struct COM_INFO {
    int16_t present;   // 1 when the device exists and is a tty
    uint16_t divisor;  // 115200 / rate, 0 when the rate is none of the divisor rates
    uint8_t lcr;       // data bits, parity and stop bits in line-control form
    uint8_t msr;       // modem lines (MS_* bits), all on where the device has none
    uint16_t base;     // I/O base from the kernel's description, 0 when it gives none
};
// 1 and the record filled when the device could be read, 0 otherwise.
int ComProbe(uint16_t port, COM_INFO* info);
