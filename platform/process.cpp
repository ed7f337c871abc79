// Child programs: started with fork and exec, never through a shell.
#include "platform/process.h"

#include "platform/dosfs.h"
#include "platform/screen.h"
#include "platform/video.h"

#include <cerrno>
#include <climits>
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

bool is_executable_file(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

std::vector<std::string> split_blanks(const char* s) {
    std::vector<std::string> v;
    while (*s) {
        while (*s == ' ' || *s == '\t') s++;
        const char* start = s;
        while (*s && *s != ' ' && *s != '\t') s++;
        if (s > start) v.emplace_back(start, s);
    }
    return v;
}

// The program a command line names: beside our own executable first (the
// suite's programs are installed together), then on PATH. A name written
// as a DOS path is translated.
std::string locate_program(const std::string& name) {
    if (name.find('\\') != std::string::npos || (name.size() > 1 && name[1] == ':')) {
        std::string h = dos_host_path(name.c_str());
        return !h.empty() && is_executable_file(h) ? h : "";
    }
    if (name.find('/') != std::string::npos) return is_executable_file(name) ? name : "";
    std::string dir = program_dir();
    if (!dir.empty() && is_executable_file(dir + "/" + name)) return dir + "/" + name;
    return find_on_path(name.c_str());
}

}  // namespace

std::string program_dir() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "";
    self[n] = '\0';
    std::string dir(self);
    dir.erase(dir.rfind('/'));
    return dir.empty() ? "/" : dir;
}

std::string find_on_path(const char* name) {
    if (!name || !*name) return "";
    if (strchr(name, '/')) return is_executable_file(name) ? name : "";
    const char* path = getenv("PATH");
    std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find(':', i);
        if (j == std::string::npos) j = p.size();
        std::string dir = j > i ? p.substr(i, j - i) : ".";
        std::string cand = dir + "/" + name;
        if (is_executable_file(cand)) return cand;
        i = j + 1;
    }
    return "";
}

int run_program(const char* command_line) {
    auto args = split_blanks(command_line ? command_line : "");
    if (args.empty()) return -1;
    std::string exe = locate_program(args[0]);
    if (exe.empty()) return -1;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Map video memory now, so that KAVREN_VIDEO_FD is set and the child
    // draws on the same screen.
    video();
    // A pipe that closes on a successful exec tells a failed exec apart
    // from a program that ran.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    screen_suspend();
    // While the child has the terminal, a Ctrl-C or Ctrl-\ typed there is
    // the child's: this program waits on and takes the screen back after.
    struct sigaction ignore = {}, old_int, old_quit;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        signal(SIGPIPE, SIG_DFL);
        execv(exe.c_str(), argv.data());
        int err = errno;
        ssize_t w = write(fds[1], &err, sizeof err);
        (void)w;
        _exit(127);
    }
    close(fds[1]);
    int result = -1;
    if (pid > 0) {
        int err = 0;
        ssize_t r;
        while ((r = read(fds[0], &err, sizeof err)) < 0 && errno == EINTR) {}
        int status = 0;
        pid_t w;
        while ((w = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {}
        if (r == 0 && w == pid) {
            if (WIFEXITED(status)) result = WEXITSTATUS(status);
            else if (WIFSIGNALED(status)) result = 128 + WTERMSIG(status);
        }
    }
    close(fds[0]);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    screen_resume();
    return result;
}
