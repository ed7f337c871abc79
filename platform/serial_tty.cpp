/*
 * Opens terminal devices, changes their termios settings and moves bytes without blocking. A port
 * goes through stty_open, stty_set_raw, then stty_set_line and stty_set_flow; the order matters
 * because going raw resets the framing to eight bits without parity and switches flow control off.
 * The settings first found on a descriptor go into a table shared by stty_close, which puts one
 * device back, and the signal handler, which puts back all those recorded. The pseudo-terminal
 * functions create a master whose slave is made raw the same way, and watch the slave's settings
 * and presence from the master side.
 */
#include "platform/serial_tty.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <vector>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct RateEntry {
    long baud;
    speed_t code;
};
const RateEntry rates[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},     {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400},
};

// Linear search for the smallest distance. The strict comparison leaves a tie with the earlier,
// lower rate: 14400 is 4800 away from both 9600 and 19200 and becomes 9600. Zero or a negative
// rate ends up at 50.
speed_t nearest_code(long baud) {
    const RateEntry* best = &rates[0];
    for (const auto& r : rates)
        if (labs(r.baud - baud) < labs(best->baud - baud)) best = &r;
    return best->code;
}

// The reverse lookup is exact: a speed code outside the table, such as B0, reads back as 0.
long baud_of(speed_t code) {
    for (const auto& r : rates)
        if (r.code == code) return r.baud;
    return 0;
}

// Settings of the devices this program has set raw, as it found them: put
// back when it closes them, or on its way out when a signal ends it.
struct SavedLine {
    int fd;
    struct termios found;
};
constexpr int MAX_SAVED = 8;
SavedLine g_saved[MAX_SAVED];
// Read by the signal handler while the main program may be changing it, hence volatile
// sig_atomic_t. Entries 0 to g_nsaved - 1 of g_saved are in use.
volatile sig_atomic_t g_nsaved = 0;
struct sigaction g_before[3];
const int kEndSignals[3] = {SIGINT, SIGTERM, SIGHUP};

// Puts the devices back first, because the handler called next may end the process. An earlier
// handler gets the signal directly; without one, the default action is reinstated and the signal
// raised again, so that the parent process sees a death by that signal.
void on_end_signal(int sig) {
    stty_restore_all();
    for (int i = 0; i < 3; i++) {
        if (kEndSignals[i] != sig) continue;
        if (g_before[i].sa_handler != SIG_DFL && g_before[i].sa_handler != SIG_IGN) {
            g_before[i].sa_handler(sig);
            return;
        }
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// Chained in front of whatever handles the ending signals now (the screen's
// restore), once.
void hook_end_signals() {
    // A second pass would record on_end_signal as its own predecessor, and the handler would then
    // call itself without end. A handler installed later with signal() replaces this one, so the
    // terminal screen has to be opened before the first device is set raw.
    static bool hooked = false;
    if (hooked) return;
    hooked = true;
    for (int i = 0; i < 3; i++) {
        struct sigaction sa = {};
        sigaction(kEndSignals[i], nullptr, &g_before[i]);
        // A signal that was being ignored, as SIGHUP is under nohup, stays ignored.
        if (g_before[i].sa_handler == SIG_IGN) continue;
        sa.sa_handler = on_end_signal;
        sigaction(kEndSignals[i], &sa, nullptr);
    }
}

// The first record for a descriptor wins: a repeated stty_set_raw would otherwise save the raw
// settings as the ones to go back to.
void save_found(int fd, const struct termios& t) {
    for (int i = 0; i < g_nsaved; i++)
        if (g_saved[i].fd == fd) return;
    if (g_nsaved == MAX_SAVED) return;
    g_saved[g_nsaved].fd = fd;
    g_saved[g_nsaved].found = t;
    // Raised after the slot is filled, because the signal handler restores every slot below this
    // count.
    g_nsaved = g_nsaved + 1;
    hook_end_signals();
}

void restore_found(int fd) {
    for (int i = 0; i < g_nsaved; i++) {
        if (g_saved[i].fd != fd) continue;
        tcsetattr(fd, TCSANOW, &g_saved[i].found);
        // The last entry fills the gap, so the table stays dense without keeping its order. With
        // one entry it copies onto itself.
        g_saved[i] = g_saved[g_nsaved - 1];
        g_nsaved = g_nsaved - 1;
        return;
    }
}

// CLOCAL makes the line ignore carrier, and clearing HUPCL keeps the last close from dropping the
// modem lines. VMIN and VTIME of 0 make a read return at once with whatever is there.
void make_raw(struct termios* t) {
    cfmakeraw(t);
    t->c_cflag |= CREAD | CLOCAL;
    t->c_cflag &= ~(CRTSCTS | HUPCL);
    t->c_iflag &= ~(IXON | IXOFF | IXANY);
    t->c_cc[VMIN] = 0;
    t->c_cc[VTIME] = 0;
}

// A null pointer skips that value. CMSPAR turns the parity bit into a constant, so PARODD then
// tells mark from space instead of odd from even.
void decode_line(const struct termios& t, long* baud, int* data_bits, char* parity, int* stop_bits) {
    if (baud) *baud = baud_of(cfgetospeed(&t));
    if (data_bits) {
        switch (t.c_cflag & CSIZE) {
        case CS5: *data_bits = 5; break;
        case CS6: *data_bits = 6; break;
        case CS7: *data_bits = 7; break;
        default: *data_bits = 8; break;
        }
    }
    if (parity) {
        if (!(t.c_cflag & PARENB))
            *parity = 'N';
        else if (t.c_cflag & CMSPAR)
            *parity = (t.c_cflag & PARODD) ? 'M' : 'S';
        else
            *parity = (t.c_cflag & PARODD) ? 'O' : 'E';
    }
    if (stop_bits) *stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
}

}  // namespace

int stty_open(const char* path, int* why, bool exclusive) {
    int dummy;
    if (!why) why = &dummy;
    *why = STTY_OK;
    // O_NOCTTY keeps the device from becoming the controlling terminal, O_NONBLOCK keeps the open
    // from waiting for carrier, and O_CLOEXEC keeps the descriptor out of programs this one
    // starts.
    int fd = open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == EBUSY ? STTY_IN_USE : STTY_NO_DEVICE;
        return -1;
    }
    if (!isatty(fd)) {
        close(fd);
        *why = STTY_NOT_TTY;
        return -1;
    }
    // An advisory lock, as other serial programs take it: a device is used by
    // one program at a time.
    if (exclusive && flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        *why = STTY_IN_USE;
        return -1;
    }
    return fd;
}

int stty_set_raw(int fd) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return -1;
    // Recorded before anything changes; make_raw then edits the same copy, so unrelated settings
    // such as the speed carry over.
    save_found(fd, t);
    make_raw(&t);
    return tcsetattr(fd, TCSANOW, &t);
}

int stty_access_denied(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return 0;
    // errno counts only once access has failed; other failures, such as a read-only file system,
    // are not reported as denied.
    return access(path, R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM);
}

namespace {

bool in_group(gid_t gid) {
    // The effective group is tested apart because getgroups need not include it.
    if (getegid() == gid) return true;
    int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups{};
    groups.resize(size_t(n));
    // Should this second call fail, n is -1 and the loop below does not run.
    n = getgroups(n, groups.data());
    for (int i = 0; i < n; i++)
        if (groups[size_t(i)] == gid) return true;
    return false;
}

}  // namespace

std::string stty_access_problem(const char* path) {
    struct stat st;
    if (!path || !*path) return "";
    // Other stat failures give an empty string, since they do not prove the device is missing.
    if (stat(path, &st) != 0) return errno == ENOENT ? "no such device; is the adapter plugged in?" : "";
    if (!stty_access_denied(path)) return "";
    const struct passwd* pw = getpwuid(st.st_uid);
    const struct group* gr = getgrgid(st.st_gid);
    // An id without an account or group name is shown as its number.
    std::string owner = pw ? pw->pw_name : std::to_string(st.st_uid);
    std::string group = gr ? gr->gr_name : std::to_string(st.st_gid);
    char mode[8];
    snprintf(mode, sizeof mode, "%03o", unsigned(st.st_mode & 0777));
    // The class of the mode that applies to this user, as the kernel picks it.
    std::string missing;
    const mode_t rw_group = S_IRGRP | S_IWGRP;
    // The first matching class decides, even if a later one would allow more. For root:dialout
    // with mode 660, a user outside dialout is told to look at the group; with mode 600 the same
    // user gets the message about others, since joining would not help.
    if (geteuid() == st.st_uid)
        missing = "its owner may not read and write it";
    else if (in_group(st.st_gid))
        missing = "its group may not read and write it";
    else if ((st.st_mode & rw_group) == rw_group)
        missing = "you are not in the group " + group;
    else
        missing = "others may not read and write it";
    return "no read and write access\nowner " + owner + ", group " + group + ", mode " + mode + ": " + missing;
}

void stty_close(int fd) {
    if (fd < 0) return;
    // Needs the descriptor still open, and its record has to go before the number can be reused by
    // another open.
    restore_found(fd);
    flock(fd, LOCK_UN);
    close(fd);
}

void stty_restore_all() {
    for (int i = 0; i < g_nsaved; i++) tcsetattr(g_saved[i].fd, TCSANOW, &g_saved[i].found);
}

// Edits the current settings instead of building new ones, so raw mode and flow control survive a
// change of rate or framing.
int stty_set_line(int fd, long baud, int data_bits, char parity, int stop_bits) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return -1;
    speed_t code = nearest_code(baud);
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    // The old framing bits have to go first: the size codes share one field, and a leftover PARODD
    // would turn 'E' into odd.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    switch (data_bits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
    }
    switch (parity) {
    case 'E': t.c_cflag |= PARENB; break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (stop_bits == 2) t.c_cflag |= CSTOPB;
    // Parity errors are counted by the kernel, not passed as marks.
    t.c_iflag &= ~(INPCK | PARMRK | IGNPAR);
    if (parity != 'N') t.c_iflag |= INPCK;
    return tcsetattr(fd, TCSANOW, &t);
}

int stty_get_line(int fd, long* baud, int* data_bits, char* parity, int* stop_bits) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return -1;
    decode_line(t, baud, data_bits, parity, stop_bits);
    return 0;
}

// IXOFF lets the kernel send XOFF when its input buffer fills; IXON makes its output obey an XOFF
// received. Both directions are set independently, and a mode not asked for is switched off.
int stty_set_flow(int fd, bool rts_cts, bool xoff_rx, bool xon_tx) {
    struct termios t;
    if (tcgetattr(fd, &t) != 0) return -1;
    t.c_cflag &= ~CRTSCTS;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (rts_cts) t.c_cflag |= CRTSCTS;
    if (xoff_rx) t.c_iflag |= IXOFF;
    if (xon_tx) t.c_iflag |= IXON;
    return tcsetattr(fd, TCSANOW, &t);
}

long stty_read(int fd, void* buf, size_t n) {
    // A zero-length read returns 0 as well, which would be mistaken for a possible hang-up below.
    if (n == 0) return 0;
    long got = read(fd, buf, n);
    if (got > 0) return got;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    // End of file or an I/O error: the line has gone (the far end of a
    // pseudo-terminal closed, the adapter was pulled). A tty that merely has
    // nothing to read answers EAGAIN, since VMIN and VTIME are 0 and the
    // descriptor is non-blocking; a read of 0 means a hang-up there.
    return got == 0 && !stty_hung_up(fd) ? 0 : -1;
}

// May take fewer than n bytes; the caller has to offer the rest again.
long stty_write(int fd, const void* buf, size_t n) {
    if (n == 0) return 0;
    long put = write(fd, buf, n);
    if (put >= 0) return put;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return -1;
}

int stty_rx_queued(int fd) {
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

int stty_tx_queued(int fd) {
    int n = 0;
    return ioctl(fd, TIOCOUTQ, &n) == 0 ? n : 0;
}

void stty_flush_rx(int fd) { tcflush(fd, TCIFLUSH); }

void stty_flush_tx(int fd) { tcflush(fd, TCOFLUSH); }

// Counts sleeps of 5 ms, not elapsed time, so the wait rounds up: 12 allows three sleeps, 15 ms.
// An unknown queue length reads as 0 and ends the wait.
void stty_drain(int fd, int ms) {
    for (int waited = 0; waited < ms && stty_tx_queued(fd) > 0; waited += 5) usleep(5000);
}

int stty_hung_up(int fd) {
    struct pollfd p = {fd, POLLIN, 0};
    // A timeout of 0 just looks. The three conditions tested next are reported without being asked
    // for, and a closed descriptor counts as hung up through POLLNVAL.
    if (poll(&p, 1, 0) < 0) return 0;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) ? 1 : 0;
}

int stty_get_modem(int fd) {
    int m = 0;
    if (ioctl(fd, TIOCMGET, &m) != 0) return -1;
    int bits = 0;
    if (m & TIOCM_DTR) bits |= STTY_DTR;
    if (m & TIOCM_RTS) bits |= STTY_RTS;
    if (m & TIOCM_CTS) bits |= STTY_CTS;
    if (m & TIOCM_DSR) bits |= STTY_DSR;
    if (m & TIOCM_RI) bits |= STTY_RI;
    if (m & TIOCM_CD) bits |= STTY_DCD;
    return bits;
}

// DTR and RTS are the lines this end drives; other bits are ignored, and a request with neither
// succeeds without touching the device. The ioctl changes the named lines and leaves the other one
// as it was.
int stty_set_modem(int fd, int bits, bool on) {
    int m = 0;
    if (bits & STTY_DTR) m |= TIOCM_DTR;
    if (bits & STTY_RTS) m |= TIOCM_RTS;
    if (!m) return 0;
    return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &m);
}

// The counters are cleared first, so a device that keeps none leaves zeros along with the -1.
int stty_counts(int fd, STTY_COUNTS* c) {
    *c = STTY_COUNTS{};
    struct serial_icounter_struct ic;
    memset(&ic, 0, sizeof ic);
    if (ioctl(fd, TIOCGICOUNT, &ic) != 0) return -1;
    c->frame = ic.frame;
    c->overrun = ic.overrun;
    c->parity = ic.parity;
    c->brk = ic.brk;
    c->buf_overrun = ic.buf_overrun;
    return 0;
}

unsigned stty_base_address(int fd) {
    struct serial_struct ss;
    memset(&ss, 0, sizeof ss);
    if (ioctl(fd, TIOCGSERIAL, &ss) != 0) return 0;
    return ss.port;
}

int stty_open_pty(char* path, size_t n) {
    int m = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m < 0) return -1;
    // The slave cannot be opened until it has been unlocked.
    if (grantpt(m) != 0 || unlockpt(m) != 0) {
        close(m);
        return -1;
    }
    if (ptsname_r(m, path, n) != 0) {
        close(m);
        return -1;
    }
    // Settle the slave's settings once so that a program opening it finds a
    // raw line; the master keeps the pair alive after this close.
    int s = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    // Failing to prepare the slave is not an error: the master is still returned.
    if (s >= 0) {
        struct termios t;
        if (tcgetattr(s, &t) == 0) {
            make_raw(&t);
            cfsetispeed(&t, B9600);
            cfsetospeed(&t, B9600);
            tcsetattr(s, TCSANOW, &t);
        }
        close(s);
    }
    return m;
}

int stty_pty_line(int master, long* baud, int* data_bits, char* parity) {
    // On Linux the master's terminal settings are its slave's.
    struct termios t;
    if (tcgetattr(master, &t) != 0) return -1;
    decode_line(t, baud, data_bits, parity, nullptr);
    return 0;
}

int stty_pty_connected(int master) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 0) < 0) return 0;
    // The master shows a hang-up once the last descriptor on the slave has been closed. A failed
    // poll counts as not connected.
    return (p.revents & POLLHUP) ? 0 : 1;
}

void stty_wait_input(int fd, int ms) {
    struct pollfd p = {fd, POLLIN, 0};
    // Input left behind by a far side that has gone still sets POLLIN and returns at once, so it
    // can be read. A hang-up with nothing to read sleeps for ms, which keeps a caller's loop at
    // its usual pace.
    int r = poll(&p, 1, ms);
    // A hung-up descriptor is readable at once; do not spin on it.
    if (r > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) usleep(ms * 1000);
}
