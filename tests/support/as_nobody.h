// Tests of what permissions refuse: they run as root, whom no permission
// stops, so the part under test runs in a forked child that has become the
// user nobody.
#pragma once
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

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
