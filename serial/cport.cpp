// The serial port service: the table of open ports, their receive and
// transmit buffers, and the calls on the active port.
#include "serial/cport.h"

#include "platform/serial_tty.h"
#include "serial/comline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A fixed-size ring of characters.
struct Ring {
    // The ring owns this memory but has no destructor, so a ComPort whose rings were allocated
    // must release() both before it is deleted.
    char* buf = nullptr;
    // head is the oldest character and (head + count) % size the next free place; count tells an
    // empty ring from a full one, as head alone cannot.
    uint16_t size = 0, head = 0, count = 0;

    bool alloc(uint16_t n) {
        buf = new (std::nothrow) char[n];
        size = buf ? n : 0;
        return buf != nullptr;
    }
    void release() {
        delete[] buf;
        buf = nullptr;
        size = head = count = 0;
    }
    uint16_t room() const { return uint16_t(size - count); }
    // Callers check room() first: on a full ring this would overwrite the oldest character.
    void put(char c) {
        buf[(head + count) % size] = c;
        count++;
    }
    // Needs count > 0, which callers test first; an empty ring would make count wrap to 65535.
    char take() {
        char c = buf[head];
        head = uint16_t((head + 1) % size);
        count--;
        return c;
    }
    char peek(uint16_t k) const { return buf[(head + k) % size]; }
    void drop(uint16_t n) {
        head = uint16_t((head + n) % size);
        count = uint16_t(count - n);
    }
    void clear() { head = count = 0; }
};

struct ComPort {
    C_param param;
    ComLine* line;
    Ring rx, tx;
    uint8_t mcr;
    uint8_t last_lines;  // modem lines at the last ComStatus
    uint16_t errors;     // collected for ComError
    bool refused;        // the device did not take the last rate or framing
};

constexpr int MAX_PORTS = 4;
// ComClose takes the last entry off, and the port opened before it is active again with its
// buffers and settings as it left them.
ComPort* g_open[MAX_PORTS];  // in order of opening; the last is active
int g_count = 0;

ComPort* active() { return g_count ? g_open[g_count - 1] : nullptr; }

// COM number 1-4 of a code by its base address, 0 for none.
int com_number(uint16_t port) {
    // The interrupt bits are masked off: 0xC3F8 & 0x3FF is 0x3F8, COM1. Two codes with the same
    // base therefore count as the same port in ComOpen.
    switch (port & 0x3FF) {
    case 0x3F8: return 1;
    case 0x2F8: return 2;
    case 0x3E8: return 3;
    case 0x2E8: return 4;
    default: return 0;
    }
}

// Modem lines as the port sees them: in loop-back the port's own control
// lines come back (RTS to CTS, DTR to DSR, OUT1 to RI, OUT2 to DCD); a device
// without modem lines reads as a connected one until it goes away.
uint8_t port_lines(ComPort* p) {
    if (p->mcr & MC_LOOP) {
        uint8_t ms = 0;
        if (p->mcr & MC_RTS) ms |= MS_CTS;
        if (p->mcr & MC_DTR) ms |= MS_DSR;
        if (p->mcr & MC_OUT1) ms |= MS_RI;
        if (p->mcr & MC_OUT2) ms |= MS_DCD;
        return ms;
    }
    int ms = p->line->lines();
    if (ms < 0) return p->line->down() ? 0 : MS_CTS | MS_DSR | MS_DCD;
    return uint8_t(ms);
}

// Each handshake flag that asks for a modem line blocks sending while that line is off; with none
// of them set, the lines are not read at all.
bool may_send(ComPort* p) {
    uint8_t hs = p->param.handshake;
    if (!(hs & (HS_CTS | HS_DSR | HS_DCD))) return true;
    uint8_t ms = port_lines(p);
    // The device holds sending on CTS by itself, so characters are handed over even while CTS is
    // off and wait there instead of here. In loop-back the device is out of play and the looped
    // CTS counts.
    if ((hs & HS_CTS) && !(p->mcr & MC_LOOP) && p->line->sends_by_cts()) hs &= uint8_t(~HS_CTS);
    if ((hs & HS_CTS) && !(ms & MS_CTS)) return false;
    if ((hs & HS_DSR) && !(ms & MS_DSR)) return false;
    if ((hs & HS_DCD) && !(ms & MS_DCD)) return false;
    return true;
}

// What an interrupt service would have done by now: queued characters
// handed on, received ones taken into the receive buffer.
void pump(ComPort* p) {
    // In loop-back the transmit queue empties straight into the receive buffer, whatever the
    // handshake. Characters that find no room are lost and flagged, so the transmit side never
    // stays full.
    if (p->mcr & MC_LOOP) {
        while (p->tx.count) {
            char c = p->tx.take();
            if (p->rx.room())
                p->rx.put(c);
            else
                p->errors |= CE_RXOVER;
        }
        return;
    }
    while (p->tx.count && may_send(p)) {
        uint16_t first = p->tx.head;
        uint16_t run = p->tx.count;
        // The line takes one contiguous block, so a wrapped queue goes in two: with size 8, head 6
        // and count 5, run is cut to 2, and the next pass writes the other 3 from index 0.
        if (first + run > p->tx.size) run = uint16_t(p->tx.size - first);
        long put = p->line->write(p->tx.buf + first, run);
        if (put <= 0) break;
        // Only what the line accepted leaves the queue; the rest keeps its order for the next
        // pump.
        p->tx.drop(uint16_t(put));
    }
    while (p->rx.room()) {
        char chunk[256];
        // Never asking for more than there is room for lets the loop below put without a check.
        // What does not fit stays with the line and is counted by ComLenRx through held().
        uint16_t want = p->rx.room() < sizeof chunk ? p->rx.room() : uint16_t(sizeof chunk);
        long got = p->line->read(chunk, want);
        if (got <= 0) break;
        for (long i = 0; i < got; i++) p->rx.put(chunk[i]);
    }
}

// In loop-back the device gets all control lines off, while p->mcr keeps the wanted bits for when
// loop-back ends.
void apply_mcr(ComPort* p) { p->line->set_mcr(p->mcr & MC_LOOP ? 0 : p->mcr); }

}  // namespace

// The environment is read on each call, and the result points to a static buffer per COM number,
// which the next call for that number rewrites.
const char* ComDevice(uint16_t port) {
    static char paths[5][256];
    int n = com_number(port);
    if (!n) return "";
    char name[16];
    snprintf(name, sizeof name, "KAVREN_COM%d", n);
    const char* set = getenv(name);
    if (set && *set)
        snprintf(paths[n], sizeof paths[n], "%s", set);
    else
        snprintf(paths[n], sizeof paths[n], "/dev/ttyS%d", n - 1);
    return paths[n];
}

// Everything is built before the port enters g_open, so a failed open frees what it took and
// leaves the active port unchanged.
int16_t ComOpen(uint16_t port, uint16_t divisor, uint8_t lcr, uint16_t rx_size, uint16_t tx_size) {
    int n = com_number(port);
    if (!n) return COM_BAD_CODE;
    for (int i = 0; i < g_count; i++)
        if (com_number(g_open[i]->param.port) == n) return COM_ALREADY_OPEN;
    if (g_count == MAX_PORTS) return COM_TOO_MANY;

    ComPort* p = new (std::nothrow) ComPort{};
    if (!p) return COM_NO_RXBUF;
    // A size of 0 is turned away here because the ring's modulo needs a size above 0.
    if (rx_size == 0 || !p->rx.alloc(rx_size)) {
        delete p;
        return COM_NO_RXBUF;
    }
    if (tx_size == 0 || !p->tx.alloc(tx_size)) {
        p->rx.release();
        delete p;
        return COM_NO_TXBUF;
    }
    int why = STTY_OK;
    p->line = memline_attached(port) ? memline_open(port) : ttyline_open(ComDevice(port), &why);
    if (!p->line) {
        p->rx.release();
        p->tx.release();
        delete p;
        return COM_NO_UART;
    }
    p->param = C_param{port, divisor, uint8_t(lcr & 0x3F), rx_size, tx_size, 0, 0};
    // A refused rate or framing does not fail the open; the caller learns of it from ComRefused.
    p->refused = !p->line->set_line(divisor, p->param.lcr);
    p->line->set_flow(0);
    // Flushed after the rate is set, so that characters received under the former settings do not
    // reach the program.
    p->line->flush_rx();
    p->mcr = MC_DTR | MC_RTS | MC_OUT2;
    apply_mcr(p);
    // The first ComStatus reports changes against this reading, so it has to follow apply_mcr.
    p->last_lines = port_lines(p);
    g_open[g_count++] = p;
    return COM_OK;
}

int16_t ComOpenS(const C_param* param) {
    int16_t r = ComOpen(param->port, param->divisor, param->lcr, param->rx_size, param->tx_size);
    // Only after a successful open: otherwise the active port is still an earlier one, and its
    // handshake would be changed.
    if (r == COM_OK) ComHandshake(param->handshake, param->threshold);
    return r;
}

void ComClose() {
    ComPort* p = active();
    if (!p) return;
    // In loop-back nothing is sent on closing; the queued characters go with the buffer.
    if (!(p->mcr & MC_LOOP)) {
        pump(p);
        // What is still queued goes out as far as the device takes it, unless
        // the far end has not allowed sending.
        if (!may_send(p)) p->tx.clear();
        char rest[256];
        // take() empties the queue whether or not finish() gets the characters out, so this loop
        // ends even on a line that has gone.
        while (p->tx.count) {
            uint16_t k = 0;
            while (p->tx.count && k < sizeof rest) rest[k++] = p->tx.take();
            p->line->finish(rest, k);
        }
    }
    delete p->line;
    p->rx.release();
    p->tx.release();
    delete p;
    g_count--;
}

void ComHandshake(uint8_t flags, uint16_t threshold) {
    ComPort* p = active();
    if (!p) return;
    p->param.handshake = flags;
    p->param.threshold = threshold;
    p->line->set_flow(flags);
}

// Queues until the text ends or the buffer stays full after a pump. The characters after that
// point are dropped with CE_TXOVER set, so a result below the text's length tells the caller where
// to resume.
int16_t ComPuts(const char* text) {
    ComPort* p = active();
    if (!p || !text) return 0;
    int16_t queued = 0;
    for (; *text; text++) {
        if (!p->tx.room()) pump(p);
        if (!p->tx.room()) {
            p->errors |= CE_TXOVER;
            break;
        }
        p->tx.put(*text);
        queued++;
    }
    pump(p);
    return queued;
}

int16_t ComPutc(char ch) {
    ComPort* p = active();
    if (!p) return 0;
    if (!p->tx.room()) pump(p);
    if (!p->tx.room()) {
        p->errors |= CE_TXOVER;
        return 0;
    }
    p->tx.put(ch);
    pump(p);
    return 1;
}

int16_t ComLenRx() {
    ComPort* p = active();
    if (!p) return 0;
    pump(p);
    // In loop-back the device's own characters are left out, since pump does not read them then.
    // The sum is held at 32767 to fit the result.
    long n = p->rx.count + ((p->mcr & MC_LOOP) ? 0 : p->line->held());
    return int16_t(n > 0x7FFF ? 0x7FFF : n);
}

void ComFlushRx() {
    ComPort* p = active();
    if (!p) return;
    // Pumping first also sends what is queued; in loop-back it brings those characters back, so
    // that they are cleared too.
    pump(p);
    p->rx.clear();
    if (!(p->mcr & MC_LOOP)) p->line->flush_rx();
}

int16_t ComGets(char* buf, int16_t max, char end) {
    ComPort* p = active();
    int16_t k = 0;
    if (p && buf) {
        pump(p);
        while (k < max) {
            // Pumping again when the buffer runs dry lets one call return more than the receive
            // buffer holds.
            if (!p->rx.count) pump(p);
            if (!p->rx.count) break;
            char c = p->rx.take();
            buf[k++] = c;
            if (c == end) break;
        }
    }
    // k can reach max, hence the extra place in the buffer. With no port open the result is an
    // empty string.
    if (buf && max >= 0) buf[k] = '\0';
    return k;
}

int16_t ComGetc() {
    ComPort* p = active();
    if (!p) return 0;
    pump(p);
    // The cast through uint8_t keeps 0xFF at 255 instead of -1. A received NUL gives 0 just as an
    // empty buffer does; ComLenRx tells them apart.
    return p->rx.count ? int16_t(uint8_t(p->rx.take())) : 0;
}

void ComParam(C_param* param) {
    ComPort* p = active();
    *param = p ? p->param : C_param{};
}

void ComBaud(uint16_t divisor) {
    ComPort* p = active();
    if (!p) return;
    // Queued characters are handed to the line before the rate changes, as far as it takes them.
    pump(p);
    p->param.divisor = divisor;
    p->refused = !p->line->set_line(divisor, p->param.lcr);
}

void ComMode(uint8_t lcr) {
    ComPort* p = active();
    if (!p) return;
    pump(p);
    p->param.lcr = uint8_t(lcr & 0x3F);
    p->refused = !p->line->set_line(p->param.divisor, p->param.lcr);
}

void ComMcr(int on, uint8_t bits) {
    ComPort* p = active();
    if (!p) return;
    // Pumped before and after: what was queued so far travels under the old mode, and the second
    // pump acts on the new lines or loop-back at once.
    pump(p);
    bits &= MC_DTR | MC_RTS | MC_OUT1 | MC_OUT2 | MC_LOOP;
    p->mcr = on ? uint8_t(p->mcr | bits) : uint8_t(p->mcr & ~bits);
    apply_mcr(p);
    pump(p);
}

uint16_t ComError() {
    ComPort* p = active();
    if (!p) return 0;
    pump(p);
    // The port's own overflow bits join those of the line, and both are cleared by being read.
    uint16_t e = uint16_t(p->errors | p->line->errors());
    p->errors = 0;
    return e;
}

uint8_t ComStatus() {
    ComPort* p = active();
    if (!p) return 0;
    pump(p);
    // The change bits compare only this reading with the last one, so a line that went off and on
    // in between shows no change. From CTS, DSR and DCD on (0xB0) to CTS off (0xA0) the result is
    // 0xA1.
    uint8_t now = port_lines(p);
    uint8_t was = p->last_lines;
    p->last_lines = now;
    uint8_t delta = 0;
    if ((now ^ was) & MS_CTS) delta |= MS_DCTS;
    if ((now ^ was) & MS_DSR) delta |= MS_DDSR;
    if ((was & MS_RI) && !(now & MS_RI)) delta |= MS_TERI;
    if ((now ^ was) & MS_DCD) delta |= MS_DDCD;
    return uint8_t(now | delta);
}

int ComLineDown() {
    ComPort* p = active();
    if (!p) return 0;
    pump(p);
    return p->line->down() ? 1 : 0;
}

int ComRefused() {
    ComPort* p = active();
    return p && p->refused ? 1 : 0;
}
