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

}  // namespace

int sim_serve(const SIM_OPTIONS& opt) {
    char path[256] = "";
    int fd;
    bool own_pty = opt.tty.empty();
    if (own_pty) {
        fd = stty_open_pty(path, sizeof path);
        if (fd < 0) {
            fprintf(stderr, "7300sim: cannot open a pseudo-terminal\n");
            return 1;
        }
    } else {
        int why;
        snprintf(path, sizeof path, "%s", opt.tty.c_str());
        fd = stty_open(path, &why);
        if (fd < 0 || stty_set_raw(fd) != 0 ||
            stty_set_line(fd, opt.baud ? opt.baud : 9600, 8, 'N', 1) != 0) {
            fprintf(stderr, "7300sim: cannot use %s: %s\n", path,
                    why == STTY_NOT_TTY ? "not a tty" : why == STTY_IN_USE ? "in use" : "cannot open");
            return 1;
        }
    }

    FILE* log = nullptr;
    if (!opt.log.empty()) {
        log = fopen(opt.log.c_str(), "ab");
        if (!log) {
            fprintf(stderr, "7300sim: cannot write the log %s\n", opt.log.c_str());
            stty_close(fd);
            return 1;
        }
    }
    if (!opt.link.empty()) {
        unlink(opt.link.c_str());
        if (symlink(path, opt.link.c_str()) != 0) {
            fprintf(stderr, "7300sim: cannot make the link %s\n", opt.link.c_str());
            if (log) fclose(log);
            stty_close(fd);
            return 1;
        }
    }
    if (!opt.path_file.empty()) {
        FILE* f = fopen(opt.path_file.c_str(), "w");
        if (f) {
            fprintf(f, "%s\n", path);
            fclose(f);
        }
    }

    struct sigaction sa = {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    printf("%s\n", path);
    fflush(stdout);

    SIM_ANALYZER an;
    analyzer_init(&an, &opt);
    std::deque<SIM_SEND> queue;  // by time of leaving
    double char_time = 10.0 / double(opt.baud ? opt.baud : 9600);

    while (!g_quit && !an.stopped) {
        double now = now_seconds();
        int wait_ms = 20;
        if (!queue.empty()) {
            double left = queue.front().at - now;
            wait_ms = left <= 0 ? 0 : left < 0.02 ? int(left * 1000) + 1 : 20;
        }
        stty_wait_input(fd, wait_ms);
        now = now_seconds();

        char buf[512];
        long got = stty_read(fd, buf, sizeof buf);
        if (got > 0) {
            if (log) {
                fwrite(buf, 1, size_t(got), log);
                fflush(log);
            }
            bool heard = line_matches(opt, fd, own_pty);
            std::vector<SIM_SEND> out;
            for (long i = 0; i < got && !an.stopped; i++) {
                if (heard)
                    analyzer_receive(&an, buf[i], now, &out);
                else
                    analyzer_garble(&an);
            }
            for (auto& s : out) {
                // Output keeps its order even when a later piece is due sooner.
                if (!queue.empty() && s.at < queue.back().at) s.at = queue.back().at;
                if (opt.pace) {
                    for (size_t k = 0; k < s.text.size(); k++)
                        queue.push_back({s.at + double(k) * char_time, std::string(1, s.text[k])});
                } else {
                    queue.push_back(s);
                }
            }
        }

        now = now_seconds();
        while (!queue.empty() && queue.front().at <= now) {
            // Nothing leaves at a rate the program on the line does not read.
            if (line_matches(opt, fd, own_pty)) {
                const std::string& t = queue.front().text;
                size_t done = 0;
                for (int tries = 0; done < t.size() && tries < 100; tries++) {
                    long put = stty_write(fd, t.data() + done, t.size() - done);
                    if (put < 0) break;
                    if (put == 0) usleep(1000);
                    done += size_t(put);
                }
            }
            queue.pop_front();
        }
    }

    if (!opt.link.empty()) unlink(opt.link.c_str());
    if (log) fclose(log);
    stty_close(fd);
    return 0;
}
