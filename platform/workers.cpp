// Worker processes over pipes: a task pipe into each worker carries task
// numbers (-1 ends it), a result pipe back carries (task, length, bytes).
#include "platform/workers.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A pipe may take only part of the data, so it loops until all has gone. False means the reader is
// gone, which shows up as an error only while SIGPIPE is ignored.
bool write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// False also when the pipe ends partway through, so a record cut short by a dying worker is not
// taken for a whole one.
bool read_all(int fd, void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

struct Worker {
    pid_t pid = -1;
    int task_fd = -1;    // this process writes task numbers
    int result_fd = -1;  // this process reads results
    int task = -1;       // task being run, -1 when idle
};

[[noreturn]] void worker_main(int task_fd, int result_fd, const std::function<void()>& start,
                              const std::function<std::string(int)>& work) {
    start();
    int32_t task;
    while (read_all(task_fd, &task, sizeof task) && task >= 0) {
        if (worker_task_taken) worker_task_taken(task);
        std::string bytes = work(task);
        uint64_t size = bytes.size();
        if (!write_all(result_fd, &task, sizeof task) || !write_all(result_fd, &size, sizeof size) ||
            !write_all(result_fd, bytes.data(), bytes.size()))
            break;
    }
    _exit(0);  // no exit handlers, no flushing of buffers this process owns
}

// Waits for a worker to end and says how it did.
std::string worker_end(pid_t pid) {
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (got != pid) return "its worker ended";
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        const char* name = strsignal(sig);
        return "its worker died of signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return "its worker ended with exit status " + std::to_string(WEXITSTATUS(status));
    return "its worker ended without its result";
}

// Setting -1 makes a second call harmless and, for result_fd, takes the worker out of the poll
// set.
void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

void (*worker_task_taken)(int task) = nullptr;

void worker_silence_output() {
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    // The copies made by dup2 do not carry O_CLOEXEC, so programs the worker starts stay silent as
    // well.
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(null);
}

int cpu_quota_count(const char* cpu_max_path) {
    // cgroup v2: "QUOTA PERIOD" in microseconds, or "max PERIOD" without a limit.
    FILE* f = fopen(cpu_max_path, "r");
    if (!f) return 0;
    char quota[32] = "";
    long period = 0;
    int got = fscanf(f, "%31s %ld", quota, &period);
    fclose(f);
    if (got != 2 || period <= 0 || strcmp(quota, "max") == 0) return 0;
    char* end = nullptr;
    long q = strtol(quota, &end, 10);
    if (end == quota || *end != '\0' || q <= 0) return 0;
    return int((q + period - 1) / period);  // a part of a processor still needs one worker
}

int parse_jobs(const char* text) {
    char* end;
    long n = strtol(text, &end, 10);
    return *text >= '0' && *text <= '9' && *end == '\0' && n >= 1 && n <= 1024 ? int(n) : 0;
}

int processor_count() {
    // The processors this process may run on (taskset, a container's CPU set),
    // not those the machine has: more workers than that only wait for each other.
    int n = 0;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n < 1) {
        long online = sysconf(_SC_NPROCESSORS_ONLN);
        n = online >= 1 ? int(online) : 1;
    }
    int quota = cpu_quota_count("/sys/fs/cgroup/cpu.max");
    if (quota >= 1 && quota < n) n = quota;
    return n;
}

bool run_in_workers(int jobs, int count, const std::function<void()>& start,
                    const std::function<std::string(int)>& work,
                    const std::function<void(int, bool, const std::string&)>& done, size_t max_bytes) {
    if (jobs > count) jobs = count;
    // A worker that has died must not take this process with it.
    struct sigaction ignore {}, old_pipe {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old_pipe);
    fflush(nullptr);  // nothing buffered may be written twice

    std::vector<Worker> workers;
    for (int w = 0; w < jobs; w++) {
        int to_worker[2], from_worker[2];
        if (pipe(to_worker) != 0) break;
        if (pipe(from_worker) != 0) {
            close(to_worker[0]);
            close(to_worker[1]);
            break;
        }
        pid_t pid = fork();
        if (pid == 0) {
            for (Worker& other : workers) {
                close(other.task_fd);
                close(other.result_fd);
            }
            close(to_worker[1]);
            close(from_worker[0]);
            worker_main(to_worker[0], from_worker[1], start, work);
        }
        close(to_worker[0]);
        close(from_worker[1]);
        if (pid < 0) {
            close(to_worker[1]);
            close(from_worker[0]);
            break;
        }
        Worker k;
        k.pid = pid;
        k.task_fd = to_worker[1];
        k.result_fd = from_worker[0];
        workers.push_back(k);
    }

    if (workers.empty()) {
        sigaction(SIGPIPE, &old_pipe, nullptr);
        return false;
    }
    int next = 0, handed = 0;  // next task to give, next result to hand on
    std::map<int, std::pair<bool, std::string>> back;
    auto give = [&](Worker& k) {
        int32_t task = next < count ? next : -1;
        if (task >= 0 && write_all(k.task_fd, &task, sizeof task)) {
            k.task = task;
            next++;
            return;
        }
        k.task = -1;
        close_fd(k.task_fd);  // no more work: the worker ends
    };
    auto hand_on = [&] {
        for (auto it = back.find(handed); it != back.end(); it = back.find(handed)) {
            done(handed, it->second.first, it->second.second);
            back.erase(it);
            handed++;
        }
    };
    for (Worker& k : workers) give(k);

    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Worker*> owner;
        for (Worker& k : workers)
            if (k.result_fd >= 0) {
                fds.push_back({k.result_fd, POLLIN, 0});
                owner.push_back(&k);
            }
        if (fds.empty()) break;
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (size_t n = 0; n < fds.size(); n++) {
            if (!fds[n].revents) continue;
            Worker& k = *owner[n];
            int32_t task;
            uint64_t size;
            std::string bytes;
            bool ok = read_all(k.result_fd, &task, sizeof task) && task == k.task &&
                      read_all(k.result_fd, &size, sizeof size);
            bool too_long = ok && size > max_bytes;
            if (ok && !too_long) {
                bytes.resize(size);
                ok = read_all(k.result_fd, bytes.data(), size);
            }
            if (!ok || too_long) {  // the worker ended or broke off: its task has no result
                close_fd(k.result_fd);
                close_fd(k.task_fd);  // one that broke off then ends too
                std::string how = worker_end(k.pid);
                // It ends on the closed pipe, having said more than a result holds.
                if (too_long) how = "its worker handed back more than a result can hold";
                k.pid = -1;
                if (k.task >= 0) back[k.task] = {false, how};
                k.task = -1;
                continue;
            }
            back[task] = {true, std::move(bytes)};
            give(k);
        }
        hand_on();
    }
    // Tasks no worker was left to run.
    for (; next < count; next++) back[next] = {false, "no worker was left to run it"};
    hand_on();
    for (Worker& k : workers) {
        close_fd(k.task_fd);
        close_fd(k.result_fd);
        if (k.pid > 0) worker_end(k.pid);
    }
    sigaction(SIGPIPE, &old_pipe, nullptr);
    return true;
}
