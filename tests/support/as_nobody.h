// Tests of what permissions refuse: they run as root, whom no permission
// stops, so the part under test runs in a forked child that has become the
// user nobody.
#pragma once
#include <cstddef>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/serial_tty.h"

// The child's exit status on a failure to become nobody.
constexpr int AS_NOBODY_UNAVAILABLE = 77;

// Runs body as the user nobody in a child and returns what it returned (its
// exit status), AS_NOBODY_UNAVAILABLE when the user could not be taken on,
// or -1 when the child did not end normally. Only what the child leaves in
// files or its status reaches the test: its expectations are not counted.
inline int run_as_nobody(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(AS_NOBODY_UNAVAILABLE);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A pseudo-terminal that only root may open, as a serial port is for a user
// outside its group: its master (kept open by the test, -1 on failure) and
// the device's path in path.
inline int open_root_only_pty(char* path, size_t n) {
    int master = stty_open_pty(path, n);
    if (master < 0) return -1;
    if (chown(path, 0, 0) != 0 || chmod(path, 0600) != 0) {
        close(master);
        return -1;
    }
    return master;
}
