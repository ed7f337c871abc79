// Printers LPT1-LPT3 as a file that bytes are appended to, or a command that
// bytes are piped to.
#include "platform/printer.h"

#include "platform/dosfs.h"
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int LPT_READY = LPT_SELECTED | LPT_NOT_BUSY;    // 0x90
constexpr int LPT_FAILED = LPT_TIMEOUT | LPT_IO_ERROR;    // not selected, busy

// Bytes are handed over in blocks of this size, not one by one.
constexpr size_t kBlock = 65536;
// How often the wait hook is asked while a destination keeps the print-out
// waiting, in milliseconds.
constexpr int kWaitPoll = 20;

struct Port {
    int fd = -1;
    pid_t child = -1;  // the command of a "|command" destination
    std::string dest;  // the destination the descriptor was opened for
    std::string pending;  // bytes not handed over yet
    bool job_failed = false;  // a write or a hand-over of this print-out failed
    bool abandoned = false;   // the operator gave this print-out up
};
Port g_ports[3];
int (*g_wait_hook)(int port) = nullptr;

// Whether the operator gives the print-out up while its destination keeps
// it waiting.
bool give_up(int port) { return g_wait_hook && g_wait_hook(port) != 0; }

std::vector<std::string> split_blanks(const std::string& s) {
    std::vector<std::string> v;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') j++;
        if (j > i) v.push_back(s.substr(i, j - i));
        i = j;
    }
    return v;
}

// The destination of a port: its setting, or "|lp" for LPT1 when lp exists.
std::string destination(int port) {
    if (port < 0 || port > 2) return "";
    char var[] = "KAVREN_LPT?";
    var[10] = char('1' + port);
    const char* s = getenv(var);
    if (s) return s;
    if (port == 0 && !find_on_path("lp").empty()) return "|lp";
    return "";
}

// Whether the port's setting still names the destination that is open:
// asked for every byte, so without building the destination anew.
bool still_open_for(int port, const std::string& open_dest) {
    char var[] = "KAVREN_LPT?";
    var[10] = char('1' + port);
    const char* s = getenv(var);
    return s ? open_dest == s : port == 0 && open_dest == "|lp";
}

bool is_command(const std::string& dest) { return !dest.empty() && dest[0] == '|'; }

// Whether a destination not yet open could be written.
bool usable(const std::string& dest) {
    if (dest.empty()) return false;
    if (is_command(dest)) {
        auto args = split_blanks(dest.substr(1));
        return !args.empty() && !find_on_path(args[0].c_str()).empty();
    }
    // The read-only rule of every file first (it holds for root too), then
    // what this process may do.
    if (dos_host_writable(dest) != 0) return false;
    struct stat st;
    if (stat(dest.c_str(), &st) == 0) return access(dest.c_str(), W_OK) == 0;
    size_t slash = dest.rfind('/');
    std::string dir = slash == std::string::npos ? "." : dest.substr(0, slash + 1);
    return access(dir.c_str(), W_OK) == 0;
}

// Hands the pending bytes to the destination. A command that does not read
// them keeps this waiting: the wait hook is asked meanwhile, and giving up
// ends the command. False when they could not all be handed over.
bool flush_port(Port& p, int port) {
    size_t done = 0;
    bool ok = true;
    while (ok && done < p.pending.size()) {
        ssize_t n = write(p.fd, p.pending.data() + done, p.pending.size() - done);
        if (n > 0) {
            done += size_t(n);
        } else if (n < 0 && errno == EINTR) {
        } else if (n < 0 && errno == EAGAIN) {
            struct pollfd pf = {p.fd, POLLOUT, 0};
            if (poll(&pf, 1, kWaitPoll) == 0 && give_up(port)) {
                p.abandoned = true;
                ok = false;
            }
        } else {
            ok = false;
        }
    }
    p.pending.clear();
    return ok;
}

// Ends a command that was given up, with whatever it started (a script's
// own printer program): its process group is asked first, then made to.
void stop_command(pid_t child) {
    kill(-child, SIGTERM);
    bool ended = false;
    for (int i = 0; i < 20 && !ended; i++) {
        ended = waitpid(child, nullptr, WNOHANG) == child;
        if (!ended) poll(nullptr, 0, 50);
    }
    // What is left of the group (a child that takes no notice of SIGTERM)
    // goes with the command.
    kill(-child, SIGKILL);
    if (!ended)
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}
}

// Closes the destination, which hands a command its job; false when the
// close failed or the command did not end with status 0. While the command
// works on its job the wait hook is asked, and giving up ends it.
bool close_port(Port& p, int port) {
    bool ok = true;
    if (p.fd >= 0 && !p.pending.empty() && !flush_port(p, port)) ok = false;
    if (p.fd >= 0 && close(p.fd) != 0) ok = false;
    p.fd = -1;
    if (p.child > 0) {
        if (p.abandoned) {
            stop_command(p.child);
        } else {
            int status = 0;
            pid_t r;
            while ((r = waitpid(p.child, &status, WNOHANG)) == 0) {
                if (give_up(port)) {
                    p.abandoned = true;
                    stop_command(p.child);
                    break;
                }
                poll(nullptr, 0, kWaitPoll);
            }
            if (!p.abandoned && (r != p.child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)) ok = false;
        }
    }
    p.child = -1;
    p.dest.clear();
    p.pending.clear();
    return ok && !p.abandoned;
}

// Starts the command with a pipe to its standard input. Its own output goes
// nowhere, so that it cannot write over the screen.
bool start_command(Port& p, const std::string& dest) {
    auto args = split_blanks(dest.substr(1));
    if (args.empty()) return false;
    std::string exe = find_on_path(args[0].c_str());
    if (exe.empty()) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    // A command that ends early must make writes fail, not end this program.
    signal(SIGPIPE, SIG_IGN);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // A group of its own, so that giving the print-out up ends the
        // command's children too.
        setpgid(0, 0);
        dup2(fds[0], STDIN_FILENO);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        signal(SIGPIPE, SIG_DFL);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    // Set here too, so the group exists whichever of the two runs first.
    setpgid(pid, pid);
    close(fds[0]);
    // Not blocking, so that a command slow to read lets the operator give
    // the print-out up.
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    p.fd = fds[1];
    p.child = pid;
    return true;
}

bool open_port(Port& p, const std::string& dest) {
    if (is_command(dest)) {
        if (!start_command(p, dest)) return false;
    } else {
        if (dos_host_writable(dest) != 0) return false;
        p.fd = open(dest.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (p.fd < 0) return false;
    }
    p.dest = dest;
    return true;
}

void close_all() {
    // At exit nobody is there to give a print-out up.
    g_wait_hook = nullptr;
    for (int i = 0; i < 3; i++) close_port(g_ports[i], i);
}

}  // namespace

int lpt_status(int port) {
    if (port < 0 || port > 2) return LPT_FAILED;
    Port& p = g_ports[port];
    std::string dest = destination(port);
    if (p.fd >= 0 && p.dest == dest) return LPT_READY;
    return usable(dest) ? LPT_READY : LPT_FAILED;
}

void lpt_on_wait(int (*hook)(int port)) { g_wait_hook = hook; }

int lpt_write(int port, int ch) {
    if (port < 0 || port > 2) return LPT_FAILED;
    Port& p = g_ports[port];
    // The rest of a print-out that was given up goes nowhere.
    if (p.abandoned) return LPT_READY | LPT_ABANDONED;
    if (p.fd < 0 || !still_open_for(port, p.dest)) {
        // The setting changed: what was sent so far is a job of its own.
        if (p.fd >= 0 && !close_port(p, port)) p.job_failed = true;
        if (p.abandoned) return LPT_READY | LPT_ABANDONED;
    }
    if (p.fd < 0) {
        std::string dest = destination(port);
        static bool hooked = false;
        if (!hooked) {
            hooked = true;
            atexit(close_all);  // a pending print job is handed over at exit
        }
        if (!open_port(p, dest)) {
            p.job_failed = true;
            return LPT_FAILED;
        }
    }
    p.pending += char((unsigned char)ch);
    if (p.pending.size() < kBlock) return LPT_READY;
    if (flush_port(p, port)) return LPT_READY;
    if (p.abandoned) {
        close_port(p, port);
        return LPT_READY | LPT_ABANDONED;
    }
    // The command ended or the file cannot take more: start afresh on the
    // next byte; the print-out counts as failed.
    close_port(p, port);
    p.job_failed = true;
    return LPT_FAILED;
}

int lpt_close(int port) {
    if (port < 0 || port > 2) return -1;
    Port& p = g_ports[port];
    bool ok = close_port(p, port) && !p.job_failed;
    bool abandoned = p.abandoned;
    p.job_failed = false;
    p.abandoned = false;
    if (abandoned) return LPT_JOB_ABANDONED;
    return ok ? 0 : -1;
}
