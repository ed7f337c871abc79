// 7300sim as a program on its pseudo-terminal, reached through the serial
// port service as the driver reaches it.
#include "serial/cport.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One simulator run: started with its options, its tty path read from the
// first line of its output, ended by its process id.
class Sim {
public:
    explicit Sim(std::vector<std::string> args) {
        // If no pipe can be made, pid_ stays at -1 and the path stays empty, which the tests
        // notice when they check the path or open the port.
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::string prog = std::string(KV_BIN_DIR) + "/7300sim";
            std::vector<char*> argv{prog.data()};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(prog.c_str(), argv.data());
            // Reached only when the program could not be started. _exit leaves without running the
            // exit handlers inherited from the test process.
            _exit(127);
        }
        // While the parent held the writing end, a simulator that died early would not show as end
        // of file and the loop below would sit out its 3 seconds.
        close(out[1]);
        struct pollfd p = {out[0], POLLIN, 0};
        char c;
        while (poll(&p, 1, 3000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') path_ += c;
        close(out[0]);
    }
    ~Sim() { stop(); }
    void stop() {
        // Once the child has been waited for, its number may belong to another process, so it must
        // not be signalled again. The wait also ensures that the simulator's own tidying up is
        // finished when stop returns.
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        ended_ = true;
    }
    // True once the simulator has ended by itself.
    bool ended_within(std::chrono::milliseconds t) {
        for (auto waited = 0ms; waited < t; waited += 10ms) {
            // WNOHANG only looks. When it does find the child ended it also collects it, so ended_
            // is set for stop to leave it alone.
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return ended_ = true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    const std::string& path() const { return path_; }

private:
    // Also the guard in stop: kill with -1 would signal every process it may reach.
    pid_t pid_ = -1;
    bool ended_ = false;
    std::string path_;
};

// A request as the driver makes it: discard, send, and take the reply once
// its length has stood still for two polls of 50 ms.
std::string ask(const char* command, std::chrono::milliseconds timeout = 1000ms) {
    ComFlushRx();
    ComPuts(command);
    int noted = ComLenRx(), steady = 0;
    for (auto waited = 0ms; waited < timeout; waited += 50ms) {
        std::this_thread::sleep_for(50ms);
        int now = ComLenRx();
        // Any growth starts the count again. A reply already complete at the first poll is taken
        // at the third, after 150 ms; a gap inside a reply that outlasts the count ends it early,
        // and what has come so far is returned. An empty buffer never counts as steady.
        if (now != noted) {
            noted = now;
            steady = 0;
        } else if (now && ++steady == 2) {
            // Room for 80 characters and the closing zero. The carriage return is kept at the end
            // of the reply.
            char buf[81];
            ComGets(buf, 80, '\r');
            return buf;
        }
    }
    return "";
}

class SimLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(std::string(KV_BIN_DIR) + "/7300sim"))
            << "these tests run the 7300sim program: build it first";
    }
    void TearDown() override {
        C_param p;
        // An assertion that fails leaves its test at once with the port still open, so ports are
        // closed here until none is left.
        for (ComParam(&p); p.port; ComParam(&p)) ComClose();
        unsetenv("KAVREN_COM1");
    }
    bool open_at(const Sim& sim, uint16_t divisor) {
        // The variable names the device that stands for COM1, so it must be set before ComOpen
        // looks for it.
        setenv("KAVREN_COM1", sim.path().c_str(), 1);
        if (ComOpen(PORT_COM1, divisor, LCR_8N1, 256, 256) != COM_OK) return false;
        ComHandshake(18, 500);
        return true;
    }
    TempDir dir;
};

TEST_F(SimLineTest, AnswersOnlyAtItsRateAndLogsEveryByte) {
    Sim sim({"--baud", "19200", "--log", "sim.log"});
    ASSERT_FALSE(sim.path().empty());
    ASSERT_TRUE(open_at(sim, DIV_9600));
    EXPECT_EQ(ask("B110E\nB35E\nA150E\nD@\n", 400ms), "") << "silent at 9600";

    // Same port and same simulator; only the rate changes, so the silence before can only have
    // come from the mismatch.
    ComBaud(DIV_19200);
    ComPuts("B110E\nB35E\n");
    std::string reply = ask("A150E\nD@\n");
    ASSERT_GT(reply.size(), 40u);
    EXPECT_EQ(atoi(reply.c_str()), 50);
    EXPECT_NE(reply.find("KHz "), std::string::npos);
    EXPECT_EQ(reply.back(), '\r');
    // Both rounds are in the log: the bytes sent at the wrong rate are recorded although they
    // brought no answer.
    EXPECT_EQ(slurp("sim.log"), "B110E\nB35E\nA150E\nD@\nB110E\nB35E\nA150E\nD@\n");
}

TEST_F(SimLineTest, Plain7300DialectAndAPortReopened) {
    Sim sim({"--model", "7300", "--baud", "1200"});
    ASSERT_TRUE(open_at(sim, DIV_1200));
    ComPuts("S100E");
    std::string reply = ask("@", 3000ms);
    EXPECT_EQ(atoi(reply.c_str()), 100);
    EXPECT_NE(reply.find(" R "), std::string::npos);
    ComClose();

    // The next run of the driver finds the line again.
    ASSERT_TRUE(open_at(sim, DIV_1200));
    ComPuts("W5E500E");
    EXPECT_EQ(atoi(ask("N", 5000ms).c_str()), 5);
    EXPECT_EQ(atoi(ask("N", 2000ms).c_str()), 500);
}

// Each fault as the driver's request sees it on the real line.
TEST_F(SimLineTest, FaultsReachTheLine) {
    struct Case {
        std::vector<std::string> args;
        const char* expect;  // "" no reply, else the reply's form
    } cases[] = {
        {{"--silent-from", "1"}, ""},
        {{"--late-at", "1", "--late-by", "1.5"}, ""},
        {{"--split-at", "1", "--split-pause", "0.4"}, "first half"},
        {{"--split-at", "1", "--split-pause", "0.01"}, "whole"},
        {{"--truncate-at", "1"}, "no phase"},
        {{"--malformed-at", "1"}, "no X"},
        {{"--zero", "50"}, "zero"},
        {{"--pace", "--baud", "1200"}, "whole"},
    };
    // The expected forms follow from how ask waits. A pause of 0.4 s outlasts its two steady polls
    // and yields the first half, one of 0.01 s falls between polls and passes unseen, and a reply
    // 1.5 s late misses the timeout of 1 s.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Sim sim(c.args);
        // At 1200 baud a character takes ten bits, so a paced line of 53 characters needs about
        // 0.44 s, which still fits the timeout.
        bool slow = c.args[0] == "--pace";
        ASSERT_TRUE(open_at(sim, slow ? DIV_1200 : DIV_9600));
        std::string reply = ask("A150E\nD@\n");
        std::string e = c.expect;
        if (e.empty()) {
            EXPECT_EQ(reply, "");
        } else if (e == "whole") {
            EXPECT_GT(reply.size(), 40u);
            EXPECT_EQ(reply.back(), '\r');
        } else if (e == "first half") {
            EXPECT_GT(reply.size(), 10u);
            EXPECT_LT(reply.size(), 40u);
        } else if (e == "no phase") {
            EXPECT_NE(reply.find('X'), std::string::npos);
            EXPECT_EQ(reply.find('P'), std::string::npos);
        } else if (e == "no X") {
            EXPECT_EQ(reply.find('X'), std::string::npos);
            EXPECT_NE(reply.find('P'), std::string::npos);
        } else if (e == "zero") {
            EXPECT_EQ(reply, "   50KHz      0.00Z      0.00R      0.00X      0.00P\r");
        }
        // Closed before the simulator goes at the end of the round, so the next round can open the
        // port on a new path.
        ComClose();
    }
}

TEST_F(SimLineTest, ALineThatStopsGoesDown) {
    Sim sim({"--stop-at", "2"});
    ASSERT_TRUE(open_at(sim, DIV_9600));
    ComPuts("A310E\n20E\n0E\n");
    EXPECT_EQ(atoi(ask("D@\n").c_str()), 10);
    EXPECT_EQ(ask("I@\n", 300ms), "");
    // The simulator has to end by itself: nothing has signalled it at this point.
    EXPECT_TRUE(sim.ended_within(2000ms));
    EXPECT_EQ(ComLineDown(), 1);
}

TEST_F(SimLineTest, EndingTheSimulatorRemovesItsLink) {
    std::string link = dir.path() + "/com1";
    Sim sim({"--link", link, "--path-file", "tty.txt"});
    ASSERT_FALSE(sim.path().empty());
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.path());
    EXPECT_EQ(slurp("tty.txt"), sim.path() + "\n");
    setenv("KAVREN_COM1", link.c_str(), 1);
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
    // Returns only after the process has ended, so the checks below do not race with the removal
    // of the link.
    sim.stop();
    // symlink_status looks at the link itself. A plain exists would follow it, find the terminal
    // gone and report false even if the link had been left behind.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_EQ(ComLineDown(), 1);
}

}  // namespace
