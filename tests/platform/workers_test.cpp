// Worker processes: results come back in task order whatever order the
// workers finish in, each worker starts once, and a worker that dies takes
// only its own task with it, as does one that hands back more than a result
// can hold.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/workers.h"

namespace {

struct Back {
    int task;
    bool ok;
    std::string bytes;
};

std::vector<Back> run(int jobs, int count, int dies_at, int killed_at = -1,
                      size_t max_bytes = size_t(64) << 20) {
    std::vector<Back> back;
    static int started;  // in each worker its own copy
    started = 0;
    bool ran = run_in_workers(
        jobs, count, [] { started++; },
        [dies_at, killed_at](int task) {
            if (task == dies_at) _exit(3);
            if (task == killed_at) raise(SIGKILL);
            usleep((7 - task % 7) * 2000);  // later tasks tend to finish first
            return std::to_string(task * task) + "/" + std::to_string(started) + "/" +
                   std::string(task == 5 ? 200000 : 1, 'x');  // one result beyond a pipe's buffer
        },
        [&](int task, bool ok, const std::string& bytes) { back.push_back({task, ok, bytes}); }, max_bytes);
    EXPECT_TRUE(ran);
    return back;
}

TEST(Workers, ResultsInTaskOrderFromWorkersStartedOnce) {
    std::vector<Back> back = run(4, 20, -1);
    ASSERT_EQ(back.size(), 20u);
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(back[i].task, i);
        EXPECT_TRUE(back[i].ok);
        EXPECT_EQ(back[i].bytes.substr(0, back[i].bytes.find('x')),
                  std::to_string(i * i) + "/1/");
    }
    EXPECT_EQ(back[5].bytes.size(), std::string("25/1/").size() + 200000);
}

TEST(Workers, ADeadWorkerLosesOnlyItsTask) {
    std::vector<Back> back = run(3, 12, 4);
    ASSERT_EQ(back.size(), 12u);
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(back[i].task, i);
        EXPECT_EQ(back[i].ok, i != 4) << i;
    }
    EXPECT_EQ(back[4].bytes, "its worker ended with exit status 3");
    // The first task's worker dies at once: the other one runs the rest.
    back = run(2, 6, 0);
    ASSERT_EQ(back.size(), 6u);
    EXPECT_FALSE(back[0].ok);
    for (int i = 1; i < 6; i++) EXPECT_TRUE(back[i].ok) << i;
    // A worker killed by a signal: the task's end names it.
    back = run(2, 6, -1, 3);
    ASSERT_EQ(back.size(), 6u);
    EXPECT_FALSE(back[3].ok);
    EXPECT_EQ(back[3].bytes, "its worker died of signal 9 (Killed)");
    // A length beyond what a result can be is not read: that task has none,
    // and its worker ends on the closed pipe without holding up the others.
    back = run(2, 8, -1, -1, 1000);
    ASSERT_EQ(back.size(), 8u);
    for (int i = 0; i < 8; i++) EXPECT_EQ(back[i].ok, i != 5) << i;
    EXPECT_EQ(back[5].bytes, "its worker handed back more than a result can hold");
}

}  // namespace

// The default worker count follows the CPU set the program is given (taskset,
// a container), not the machine's processors.
TEST(Workers, ProcessorCountIsTheCpuSetAndTheQuota) {
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    if (CPU_COUNT(&all) < 3) GTEST_SKIP() << "needs three processors to narrow the set to two";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t two;
        CPU_ZERO(&two);
        int kept = 0;
        for (int c = 0; c < CPU_SETSIZE && kept < 2; c++)
            if (CPU_ISSET(c, &all)) CPU_SET(c, &two), kept++;
        if (sched_setaffinity(0, sizeof two, &two) != 0) _exit(10);
        _exit(processor_count() == 2 ? 0 : 11);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    struct Case {
        const char* text;
        int count;
    } cases[] = {{"max 100000\n", 0},   {"200000 100000\n", 2}, {"150000 100000\n", 2},
                 {"50000 100000\n", 1}, {"garbage\n", 0},       {"-5 100000\n", 0}};
    char path[] = "/tmp/kv_cpu_max_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const Case& c : cases) {
        FILE* f = fopen(path, "w");
        ASSERT_TRUE(f);
        fputs(c.text, f);
        fclose(f);
        EXPECT_EQ(cpu_quota_count(path), c.count) << c.text;
    }
    unlink(path);
    EXPECT_EQ(cpu_quota_count("/nonexistent/cpu.max"), 0);
}
