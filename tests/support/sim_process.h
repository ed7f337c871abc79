// The simulated analyzer as a child process on its own pseudo-terminal.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs the simulator in a child whose standard output is a pipe, and takes the first line written
// there as the path of its tty. A second start() needs a stop() in between, since pid_ and out_
// hold one child and one pipe. A failed start() may leave both open; stop(), which the destructor
// calls too, ends and reaps the child and closes the pipe.
class SimProcess {
public:
    // Starts 7300sim with `args` and reads the tty path it prints.
    bool start(const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            std::string bin = std::string(KV_BIN_DIR) + "/7300sim";
            std::vector<char*> argv{const_cast<char*>(bin.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            _exit(127);
        }
        // With the parent's copy of the write end closed, a child that dies early, or an execv
        // that fails, shows as end of file at once, not after the five seconds allowed for each
        // byte.
        close(fds[1]);
        out_ = fds[0];
        std::string line;
        char ch;
        while (line.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0 || read(out_, &ch, 1) != 1) return false;
            line += ch;
        }
        tty = line.substr(0, line.find('\n'));
        return !tty.empty();
    }
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (out_ >= 0) close(out_);
        out_ = -1;
    }
    ~SimProcess() { stop(); }
    // True once the simulator has ended by itself within t.
    bool ended_within(std::chrono::milliseconds t) {
        using namespace std::chrono_literals;
        for (auto waited = 0ms; waited < t; waited += 10ms) {
            if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) {
                // The child is reaped and its number may be given to another process, so stop()
                // must not signal it.
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    std::string tty;

private:
    pid_t pid_ = -1;
    int out_ = -1;
};
