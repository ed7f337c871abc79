#include "sim/serve.h"

#include "platform/serial_tty.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_quit = 0;

void on_signal(int) { g_quit = 1; }

double now_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Whether the program on the line has set it up as the analyzer expects:
// the rate it was told, 8 data bits, no parity. A tty of our own is set by
// us and always matches.
bool line_matches(const SIM_OPTIONS& opt, int fd, bool own_pty) {
    if (!own_pty || opt.baud == 0) return true;
    long baud = 0;
    int bits = 0;
    char parity = 0;
    if (stty_pty_line(fd, &baud, &bits, &parity) != 0) return false;
    return baud == opt.baud && bits == 8 && parity == 'N';
}

// The line the analyzer serves: a pseudo-terminal of its own, or the tty
// named, raw at the rate it listens for. Its name goes into `path`; -1 after
// telling why it could not be opened.
int open_line(const SIM_OPTIONS& opt, char* path, size_t size) {
    if (opt.tty.empty()) {
        int fd = stty_open_pty(path, size);
        if (fd < 0) fprintf(stderr, "7300sim: cannot open a pseudo-terminal\n");
        return fd;
    }
    int why;
    snprintf(path, size, "%s", opt.tty.c_str());
    int fd = stty_open(path, &why);
    if (fd < 0 || stty_set_raw(fd) != 0 ||
        stty_set_line(fd, opt.baud ? opt.baud : 9600, 8, 'N', 1) != 0) {
        fprintf(stderr, "7300sim: cannot use %s: %s\n", path,
                why == STTY_NOT_TTY ? "not a tty" : why == STTY_IN_USE ? "in use" : "cannot open");
        if (fd >= 0) stty_close(fd);
        return -1;
    }
    return fd;
}

// The log of what is received, the link to the line and the file naming
// it. False after telling what could not be made; nothing is left open then.
bool open_outputs(const SIM_OPTIONS& opt, const char* path, FILE** log) {
    *log = nullptr;
    if (!opt.log.empty()) {
        *log = fopen(opt.log.c_str(), "ab");
        if (!*log) {
            fprintf(stderr, "7300sim: cannot write the log %s\n", opt.log.c_str());
            return false;
        }
    }
    if (!opt.link.empty()) {
        unlink(opt.link.c_str());
        if (symlink(path, opt.link.c_str()) != 0) {
            fprintf(stderr, "7300sim: cannot make the link %s\n", opt.link.c_str());
            if (*log) fclose(*log);
            *log = nullptr;
            return false;
        }
    }
    if (!opt.path_file.empty()) {
        FILE* f = fopen(opt.path_file.c_str(), "w");
        if (f) {
            fprintf(f, "%s\n", path);
            fclose(f);
        }
    }
    return true;
}

void catch_signals() {
    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

// One serving: the line, the analyzer behind it and the replies waiting to
// leave, by time of leaving.
struct SERVER {
    const SIM_OPTIONS& opt;
    int fd;
    bool own_pty;
    FILE* log;
    SIM_ANALYZER an;
    std::deque<SIM_SEND> queue;
    double char_time;
};

// Waits for input until the next reply is due, 20 ms at the most.
void wait_for_input(SERVER& sv) {
    int wait_ms = 20;
    if (!sv.queue.empty()) {
        double left = sv.queue.front().at - now_seconds();
        wait_ms = left <= 0 ? 0 : left < 0.02 ? int(left * 1000) + 1 : 20;
    }
    stty_wait_input(sv.fd, wait_ms);
}

// Reads what has come, logs it and hands it to the analyzer (garbled when
// the line is not set up as the analyzer listens); queues the replies.
void take_input(SERVER& sv) {
    double now = now_seconds();
    char buf[512];
    long got = stty_read(sv.fd, buf, sizeof buf);
    if (got <= 0) return;
    if (sv.log) {
        fwrite(buf, 1, size_t(got), sv.log);
        fflush(sv.log);
    }
    bool heard = line_matches(sv.opt, sv.fd, sv.own_pty);
    std::vector<SIM_SEND> out;
    for (long i = 0; i < got && !sv.an.stopped; i++) {
        if (heard)
            analyzer_receive(&sv.an, buf[i], now, &out);
        else
            analyzer_garble(&sv.an);
    }
    for (auto& s : out) {
        // Output keeps its order even when a later piece is due sooner.
        if (!sv.queue.empty() && s.at < sv.queue.back().at) s.at = sv.queue.back().at;
        if (sv.opt.pace) {
            for (size_t k = 0; k < s.text.size(); k++)
                sv.queue.push_back({s.at + double(k) * sv.char_time, std::string(1, s.text[k])});
        } else {
            sv.queue.push_back(s);
        }
    }
}

// Writes the replies that are due.
void send_due(SERVER& sv) {
    double now = now_seconds();
    while (!sv.queue.empty() && sv.queue.front().at <= now) {
        // Nothing leaves at a rate the program on the line does not read.
        if (line_matches(sv.opt, sv.fd, sv.own_pty)) {
            const std::string& t = sv.queue.front().text;
            size_t done = 0;
            for (int tries = 0; done < t.size() && tries < 100; tries++) {
                long put = stty_write(sv.fd, t.data() + done, t.size() - done);
                if (put < 0) break;
                if (put == 0) usleep(1000);
                done += size_t(put);
            }
        }
        sv.queue.pop_front();
    }
}

}  // namespace

int sim_serve(const SIM_OPTIONS& opt) {
    char path[256] = "";
    int fd = open_line(opt, path, sizeof path);
    if (fd < 0) return 1;
    FILE* log;
    if (!open_outputs(opt, path, &log)) {
        stty_close(fd);
        return 1;
    }
    catch_signals();
    printf("%s\n", path);
    fflush(stdout);

    SERVER sv{opt, fd, opt.tty.empty(), log, {}, {}, 10.0 / double(opt.baud ? opt.baud : 9600)};
    analyzer_init(&sv.an, &opt);
    while (!g_quit && !sv.an.stopped) {
        wait_for_input(sv);
        take_input(sv);
        send_due(sv);
    }

    if (!opt.link.empty()) unlink(opt.link.c_str());
    if (log) fclose(log);
    stty_close(fd);
    return 0;
}
