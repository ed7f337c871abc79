// The in-memory test line: characters scheduled by the test arrive as the
// clock reaches their tick.
#include "serial/memport.h"

#include "platform/clock.h"
#include "serial/comline.h"
#include "serial/cport.h"

#include <deque>
#include <map>
#include <new>

namespace {

// Plays the far end of a serial line in memory: tests put characters in a schedule, and each moves
// to the arrived text once the clock passes its due tick. Nothing runs in the background; the move
// happens when the port reads, counts or flushes, or when a test asks what is pending. The
// memport_* calls and the open line share one state per port code, so a test can change lines,
// errors or refusals while the program has the port open. A code must be attached before the other
// calls have an effect on it.
struct Arrival {
    uint64_t due;
    char ch;
};

struct MemState {
    std::deque<Arrival> scheduled;  // in order of arrival
    std::string arrived;            // arrived, not yet read by the port
    std::string sent;
    std::function<void(const std::string&)> hook;
    uint8_t lines = MS_CTS | MS_DSR | MS_DCD;
    uint8_t mcr = 0;
    uint16_t divisor = DIV_9600;
    uint8_t lcr = LCR_8N1;
    uint16_t errors = 0;
    uint16_t refused_divisor = 0;
    uint8_t refused_lcr = 0;
    bool hung_up = false;
    bool open = false;
};

// Keyed by the whole port code, interrupt bits included. An open MemLine holds a reference to its
// entry; a map leaves that valid while other entries come and go, but the entry itself must not be
// erased.
std::map<uint16_t, MemState> g_lines;

// The tick count without its midnight wrap, so that schedules keep their
// order across midnight.
uint64_t mono_now() {
    static uint32_t last = clock_ticks();
    static uint64_t total = 0;
    uint32_t t = clock_ticks();
    // A tick count below the last one means midnight has passed: from TICKS_PER_DAY - 10 to 5 adds
    // 15. A gap of a whole day between two calls would go unnoticed.
    total += t >= last ? t - last : t + TICKS_PER_DAY - last;
    last = t;
    return total;
}

// Looking only at the front is enough because memport_deliver keeps the due ticks in rising order.
void take_arrivals(MemState& s) {
    uint64_t now = mono_now();
    while (!s.scheduled.empty() && s.scheduled.front().due <= now) {
        // After a hang-up, due characters are dropped but still leave the schedule, so
        // memport_pending goes down to 0.
        if (!s.hung_up) s.arrived += s.scheduled.front().ch;
        s.scheduled.pop_front();
    }
}

class MemLine : public ComLine {
public:
    explicit MemLine(MemState& s) : s_(s) { s_.open = true; }
    ~MemLine() override { s_.open = false; }

    long read(char* buf, size_t n) override {
        take_arrivals(s_);
        size_t k = s_.arrived.size() < n ? s_.arrived.size() : n;
        s_.arrived.copy(buf, k);
        s_.arrived.erase(0, k);
        // What arrived before the hang-up can still be read; the line reports itself gone only
        // once that is used up.
        if (k == 0 && s_.hung_up) return -1;
        return long(k);
    }
    long write(const char* buf, size_t n) override {
        if (s_.hung_up) return -1;
        std::string run(buf, n);
        // Recorded before the hook runs, so the hook already finds this run in memport_sent. The
        // hook is called inside the write, before the port drops the run from its queue.
        s_.sent += run;
        if (s_.hook) {
            // The hook may reset the memory lines: keep it alive while it runs.
            auto hook = s_.hook;
            hook(run);
        }
        return long(n);
    }
    int held() override {
        take_arrivals(s_);
        return int(s_.arrived.size());
    }
    void flush_rx() override {
        take_arrivals(s_);
        s_.arrived.clear();
    }
    bool set_line(uint16_t divisor, uint8_t lcr) override {
        // A refused value of 0 matches nothing. If either value is refused neither is stored: with
        // divisor 1 refused, asking for 1 and LCR_7E1 leaves the old framing too.
        bool taken = !(divisor && divisor == s_.refused_divisor) && !(lcr && lcr == s_.refused_lcr);
        if (!taken) return false;
        if (divisor) s_.divisor = divisor;
        s_.lcr = lcr;
        return true;
    }
    void set_flow(uint8_t) override {}
    int lines() override { return s_.hung_up ? 0 : s_.lines; }
    void set_mcr(uint8_t mcr) override { s_.mcr = mcr; }
    uint16_t errors() override {
        uint16_t e = s_.errors;
        s_.errors = 0;
        return e;
    }
    bool down() override { return s_.hung_up; }
    // The port then checks CTS itself, so a test can hold sending by turning CTS off with
    // memport_set_lines.
    bool sends_by_cts() override { return false; }
    void finish(const char* rest, size_t n) override {
        if (n) write(rest, n);
    }

private:
    MemState& s_;
};

}  // namespace

ComLine* memline_open(uint16_t port) {
    auto it = g_lines.find(port);
    // A second open of the same code fails until the first line is deleted, as its destructor
    // clears the flag.
    if (it == g_lines.end() || it->second.open) return nullptr;
    return new (std::nothrow) MemLine(it->second);
}

bool memline_attached(uint16_t port) { return g_lines.count(port) != 0; }

void memline_probe(uint16_t port, COM_INFO* info) {
    // Call only for an attached code: operator[] would add an entry for another one and so attach
    // it.
    const MemState& s = g_lines[port];
    info->present = 1;
    info->divisor = s.divisor;
    info->lcr = s.lcr;
    info->msr = s.hung_up ? 0 : s.lines;
    info->base = uint16_t(port & 0x3FF);
}

void memport_reset() {
    // Lines still open by a port keep their state until they are closed.
    for (auto it = g_lines.begin(); it != g_lines.end();)
        it = it->second.open ? std::next(it) : g_lines.erase(it);
}

void memport_attach(uint16_t port) {
    MemState& s = g_lines[port];
    // Attaching a closed line again starts it afresh, with hook, schedule and sent text gone; an
    // open one is left as it is.
    if (!s.open) s = MemState{};
}

void memport_deliver(uint16_t port, const std::string& bytes, uint32_t after, double ticks_per_char) {
    auto it = g_lines.find(port);
    if (it == g_lines.end()) return;
    // With start 100 and 0.5 ticks per character, four characters are due at 100, 100, 101 and
    // 101.
    uint64_t start = mono_now() + after;
    auto& q = it->second.scheduled;
    for (size_t k = 0; k < bytes.size(); k++) {
        uint64_t due = start + uint64_t(double(k) * ticks_per_char);
        // Later deliveries never overtake earlier ones on the same wire.
        if (!q.empty() && q.back().due > due) due = q.back().due;
        q.push_back({due, bytes[k]});
    }
}

int memport_pending(uint16_t port) {
    auto it = g_lines.find(port);
    if (it == g_lines.end()) return 0;
    take_arrivals(it->second);
    return int(it->second.scheduled.size());
}

std::string memport_sent(uint16_t port) {
    auto it = g_lines.find(port);
    return it == g_lines.end() ? std::string() : it->second.sent;
}

void memport_clear_sent(uint16_t port) {
    auto it = g_lines.find(port);
    if (it != g_lines.end()) it->second.sent.clear();
}

void memport_on_sent(uint16_t port, std::function<void(const std::string&)> hook) {
    auto it = g_lines.find(port);
    if (it != g_lines.end()) it->second.hook = std::move(hook);
}

void memport_set_lines(uint16_t port, uint8_t lines) {
    auto it = g_lines.find(port);
    // Change bits are masked off; ComStatus works those out itself.
    if (it != g_lines.end()) it->second.lines = lines & (MS_CTS | MS_DSR | MS_RI | MS_DCD);
}

uint8_t memport_mcr(uint16_t port) {
    auto it = g_lines.find(port);
    return it == g_lines.end() ? 0 : it->second.mcr;
}

void memport_raise_error(uint16_t port, uint16_t bits) {
    auto it = g_lines.find(port);
    // Bits add up until the port next reads the errors, which clears them.
    if (it != g_lines.end()) it->second.errors |= bits;
}

void memport_hang_up(uint16_t port) {
    auto it = g_lines.find(port);
    // Stays so until the code is attached afresh after closing; no call takes it back on an open
    // line.
    if (it != g_lines.end()) it->second.hung_up = true;
}

void memport_refuse(uint16_t port, uint16_t divisor, uint8_t lcr) {
    auto it = g_lines.find(port);
    if (it == g_lines.end()) return;
    // Takes effect at the next change of settings; those already in force stay, even if they
    // match.
    it->second.refused_divisor = divisor;
    it->second.refused_lcr = lcr;
}
