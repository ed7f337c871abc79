// The serial service's line over a terminal device.
#include "platform/serial_tty.h"
#include "serial/comline.h"
#include "serial/cport.h"

#include <new>

// Carries the port service's calls to a terminal device and translates between UART terms
// (divisor, line-control bits, modem bits) and what the stty_* layer takes. An open line keeps a
// descriptor, the last error counts and a flag that the device has gone; once a read, a write or
// the hang-up test sets that flag, it stays set and later transfers fail at once. ComProbe uses
// the same translations the other way round on a descriptor of its own, which it closes again.
long divisor_baud(uint16_t divisor) { return divisor ? 115200L / divisor : 0; }

uint16_t baud_divisor(long baud) {
    if (baud <= 0) return 0;
    // Rounds to the nearest divisor, then accepts it only if its true rate lies within 97 to 103
    // percent of the one asked for. 9600 gives 12; 230400 gives 1, but 115200 is only 50 percent
    // of it, so the result is 0.
    long d = (115200L + baud / 2) / baud;
    return (d >= 1 && d <= 0xFFFF && 115200L / d * 100 / baud >= 97 && 115200L / d * 100 / baud <= 103)
               ? uint16_t(d)
               : 0;
}

void lcr_framing(uint8_t lcr, int* data_bits, char* parity, int* stop_bits) {
    *data_bits = (lcr & 0x03) + 5;
    *stop_bits = (lcr & 0x04) ? 2 : 1;
    // Bit 3 switches parity on; without it bits 4 and 5 mean nothing. LCR_7E1, 0x1A, has 2 in the
    // low bits for 7 data bits, bit 2 off for one stop bit, and bits 3 and 4 on for even.
    if (!(lcr & 0x08))
        *parity = 'N';
    else if (lcr & 0x20)
        *parity = (lcr & 0x10) ? 'S' : 'M';
    else
        *parity = (lcr & 0x10) ? 'E' : 'O';
}

uint8_t framing_lcr(int data_bits, char parity, int stop_bits) {
    // The inverse of lcr_framing: 7, 'E' and 1 give 0x02 | 0x18 = 0x1A. A parity letter outside
    // the four cases counts as none.
    uint8_t lcr = uint8_t((data_bits - 5) & 0x03);
    if (stop_bits == 2) lcr |= 0x04;
    switch (parity) {
    case 'E': lcr |= 0x18; break;
    case 'O': lcr |= 0x08; break;
    case 'S': lcr |= 0x38; break;
    case 'M': lcr |= 0x28; break;
    default: break;
    }
    return lcr;
}

namespace {

class TtyLine : public ComLine {
public:
    // The counts at opening are the baseline, so errors from before are not reported as this
    // port's own.
    explicit TtyLine(int fd) : fd_(fd) { stty_counts(fd_, &last_); }
    ~TtyLine() override {
        // Output held back by the far end (CTS off, no cable) would make the
        // close wait for the port's closing time, half a minute on most
        // ports: it gets a short while to leave, and what is left is dropped.
        if (!gone_ && stty_tx_queued(fd_) > 0) {
            stty_drain(fd_, 2000);
            if (stty_tx_queued(fd_) > 0) stty_flush_tx(fd_);
        }
        stty_close(fd_);
    }

    long read(char* buf, size_t n) override {
        if (gone_) return -1;
        long got = stty_read(fd_, buf, n);
        // Only a negative result marks the device as gone; 0 just means that nothing is there now.
        if (got < 0) gone_ = true;
        return got;
    }
    long write(const char* buf, size_t n) override {
        if (gone_) return -1;
        long put = stty_write(fd_, buf, n);
        if (put < 0) gone_ = true;
        return put;
    }
    int held() override { return gone_ ? 0 : stty_rx_queued(fd_); }
    void flush_rx() override {
        if (!gone_) stty_flush_rx(fd_);
    }
    bool set_line(uint16_t divisor, uint8_t lcr) override {
        int bits, stop;
        char parity;
        lcr_framing(lcr, &bits, &parity, &stop);
        long baud = divisor_baud(divisor);
        // Divisor 0 keeps the rate: the present one is read and set again with the new framing,
        // and the check below then compares against it.
        if (baud == 0) stty_get_line(fd_, &baud, nullptr, nullptr, nullptr);
        if (stty_set_line(fd_, baud, bits, parity, stop) != 0) return false;
        // As a terminal program checks: what the device runs at now. A
        // pseudo-terminal, for one, always frames 8 bits without parity.
        long got_baud = 0;
        int got_bits = 0, got_stop = 0;
        char got_parity = 0;
        if (stty_get_line(fd_, &got_baud, &got_bits, &got_parity, &got_stop) != 0) return false;
        return got_baud == baud && got_bits == bits && got_parity == parity && got_stop == stop;
    }
    void set_flow(uint8_t hs) override {
        // Either RTS or CTS switches hardware flow control on for both directions. The two
        // XON/XOFF directions are set separately.
        stty_set_flow(fd_, (hs & (HS_RTS | HS_CTS)) != 0, (hs & HS_XOFF_RX) != 0, (hs & HS_XON_TX) != 0);
    }
    int lines() override {
        // down() tests for a hang-up first, so a lost device reads as all lines off and not as -1,
        // which the port would take for a connected device without modem lines.
        if (gone_ || down()) return 0;
        int m = stty_get_modem(fd_);
        if (m < 0) return -1;
        int ms = 0;
        if (m & STTY_CTS) ms |= MS_CTS;
        if (m & STTY_DSR) ms |= MS_DSR;
        if (m & STTY_RI) ms |= MS_RI;
        if (m & STTY_DCD) ms |= MS_DCD;
        return ms;
    }
    void set_mcr(uint8_t mcr) override {
        if (gone_) return;
        // Both lines are cleared first and the wanted ones then set, so one missing from mcr ends
        // up off.
        stty_set_modem(fd_, STTY_DTR | STTY_RTS, false);
        int on = ((mcr & MC_DTR) ? STTY_DTR : 0) | ((mcr & MC_RTS) ? STTY_RTS : 0);
        if (on) stty_set_modem(fd_, on, true);
    }
    uint16_t errors() override {
        STTY_COUNTS now;
        if (gone_ || stty_counts(fd_, &now) != 0) return 0;
        uint16_t e = 0;
        // The counters run on from opening, so any difference from the last reading means new
        // errors; how many there were is not passed on.
        if (now.overrun != last_.overrun) e |= CE_OVERRUN;
        if (now.parity != last_.parity) e |= CE_PARITY;
        if (now.frame != last_.frame) e |= CE_FRAMING;
        if (now.brk != last_.brk) e |= CE_BREAK;
        if (now.buf_overrun != last_.buf_overrun) e |= CE_RXOVER;
        // Moves the baseline up, so that each error is reported once.
        last_ = now;
        return e;
    }
    bool down() override {
        // The hang-up is remembered, so the device is not asked again after the first time.
        if (!gone_ && stty_hung_up(fd_)) gone_ = true;
        return gone_;
    }
    bool sends_by_cts() override { return true; }
    void finish(const char* rest, size_t n) override {
        // A write that moves nothing waits briefly for the output to drain before the next try.
        // Successful writes count as tries too, so 200 rounds bound the loop, and what is left by
        // then is dropped.
        for (int tries = 0; n > 0 && tries < 200 && !gone_; tries++) {
            long put = write(rest, n);
            if (put > 0) {
                rest += put;
                n -= size_t(put);
            } else {
                stty_drain(fd_, 5);
            }
        }
        // The close that follows gives them their while to leave.
    }

private:
    int fd_;
    bool gone_ = false;
    STTY_COUNTS last_;
};

}  // namespace

ComLine* ttyline_open(const char* path, int* why) {
    int fd = stty_open(path, why);
    if (fd < 0) return nullptr;
    if (stty_set_raw(fd) != 0) {
        // No TtyLine owns the descriptor yet, so each failure from here on has to close it.
        stty_close(fd);
        *why = STTY_NOT_TTY;
        return nullptr;
    }
    ComLine* line = new (std::nothrow) TtyLine(fd);
    if (!line) stty_close(fd);
    return line;
}

int ComAccessDenied(uint16_t port) {
    // A memory line has no device behind it, so permissions do not come into it.
    if (memline_attached(port)) return 0;
    return stty_access_denied(ComDevice(port));
}

std::string ComAccessProblem(uint16_t port) {
    if (memline_attached(port)) return "";
    return stty_access_problem(ComDevice(port));
}

int ComProbe(uint16_t port, COM_INFO* info) {
    *info = COM_INFO{};
    const char* path = ComDevice(port);
    if (!*path) return 0;
    // Tested after the path, so a code that is none of COM1-COM4 gives 0 even when a memory line
    // is attached to it.
    if (memline_attached(port)) {
        memline_probe(port, info);
        return 1;
    }
    int why;
    // Looking does not take the device from a program that uses it.
    int fd = stty_open(path, &why, false);
    if (fd < 0) return 0;
    // These stand if the settings cannot be read: the record then shows divisor 0 and 8-1-N.
    long baud = 0;
    int bits = 8, stop = 1;
    char parity = 'N';
    stty_get_line(fd, &baud, &bits, &parity, &stop);
    info->present = 1;
    info->divisor = baud_divisor(baud);
    info->lcr = framing_lcr(bits, parity, stop);
    int m = stty_get_modem(fd);
    if (m < 0) {
        // The same rule as for an open port: without modem lines the device reads as connected
        // unless it has hung up.
        info->msr = stty_hung_up(fd) ? 0 : MS_CTS | MS_DSR | MS_DCD;
    } else {
        if (m & STTY_CTS) info->msr |= MS_CTS;
        if (m & STTY_DSR) info->msr |= MS_DSR;
        if (m & STTY_RI) info->msr |= MS_RI;
        if (m & STTY_DCD) info->msr |= MS_DCD;
    }
    info->base = uint16_t(stty_base_address(fd));
    stty_close(fd);
    return 1;
}
