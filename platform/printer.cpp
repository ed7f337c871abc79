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
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int LPT_READY = LPT_SELECTED | LPT_NOT_BUSY;    // 0x90
constexpr int LPT_FAILED = LPT_TIMEOUT | LPT_IO_ERROR;    // not selected, busy

struct Port {
    int fd = -1;
    pid_t child = -1;  // the command of a "|command" destination
    std::string dest;  // the destination the descriptor was opened for
    bool job_failed = false;  // a write or a hand-over of this print-out failed
};
Port g_ports[3];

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

// Closes the destination, which hands a command its job; false when the
// close failed or the command did not end with status 0.
bool close_port(Port& p) {
    bool ok = true;
    if (p.fd >= 0 && close(p.fd) != 0) ok = false;
    p.fd = -1;
    if (p.child > 0) {
        int status = 0;
        pid_t r;
        while ((r = waitpid(p.child, &status, 0)) < 0 && errno == EINTR) {}
        if (r != p.child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    }
    p.child = -1;
    p.dest.clear();
    return ok;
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
    close(fds[0]);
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
    for (auto& p : g_ports) close_port(p);
}

}  // namespace

int lpt_status(int port) {
    if (port < 0 || port > 2) return LPT_FAILED;
    Port& p = g_ports[port];
    std::string dest = destination(port);
    if (p.fd >= 0 && p.dest == dest) return LPT_READY;
    return usable(dest) ? LPT_READY : LPT_FAILED;
}

int lpt_write(int port, int ch) {
    if (port < 0 || port > 2) return LPT_FAILED;
    Port& p = g_ports[port];
    std::string dest = destination(port);
    // The setting changed: what was sent so far is a job of its own.
    if (p.fd >= 0 && p.dest != dest && !close_port(p)) p.job_failed = true;
    if (p.fd < 0) {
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
    unsigned char b = (unsigned char)ch;
    for (;;) {
        ssize_t n = write(p.fd, &b, 1);
        if (n == 1) return LPT_READY;
        if (n < 0 && errno == EINTR) continue;
        // The command ended or the file cannot take more: start afresh on
        // the next byte; the print-out counts as failed.
        close_port(p);
        p.job_failed = true;
        return LPT_FAILED;
    }
}

int lpt_close(int port) {
    if (port < 0 || port > 2) return -1;
    Port& p = g_ports[port];
    bool ok = close_port(p) && !p.job_failed;
    p.job_failed = false;
    return ok ? 0 : -1;
}
