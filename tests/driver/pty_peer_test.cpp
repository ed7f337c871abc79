// 7300drv on a pseudo-terminal whose far end this test plays itself, on the
// real clock: replies no simulated analyzer would give.
#include "driver_fixture.h"

#include "platform/serial_tty.h"

#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

// The driver opens the slave side by the path in KAVREN_COM1, while a thread answers on master.
// That thread runs until TearDown sets stop.
class PtyPeer : public DriverRun {
protected:
    void SetUp() override {
        DriverRun::SetUp();
        clock_use_real();
        memport_reset();
        master = stty_open_pty(slave, sizeof slave);
        ASSERT_GE(master, 0);
        setenv("KAVREN_COM1", slave, 1);
    }
    // The thread is joined before master is closed because it still reads that descriptor.
    // Destroying a std::thread that is still joinable would end the whole program.
    void TearDown() override {
        stop = true;
        if (peer.joinable()) peer.join();
        if (master >= 0) close(master);
        unsetenv("KAVREN_COM1");
        DriverRun::TearDown();
    }
    // Answers every request ending in "@\n" with `reply`.
    void answer_with(std::string reply) {
        peer = std::thread([this, reply] {
            std::string got;
            while (!stop) {
                stty_wait_input(master, 20);
                char buf[256];
                long n = stty_read(master, buf, sizeof buf);
                if (n <= 0) continue;
                got.append(buf, size_t(n));
                // A read may hold half a request or several, so got keeps the unfinished tail.
                // With "50E\nD@\nI" one reply goes out and "I" stays for the next read.
                for (size_t at; (at = got.find("@\n")) != std::string::npos; got.erase(0, at + 2))
                    stty_write(master, reply.data(), reply.size());
            }
        });
    }
    int drive(std::vector<const char*> args) {
        args.insert(args.begin(), "7300drv");
        return rs232exe_main(int(args.size()), args.data());
    }

    int master = -1;
    char slave[256] = "";
    std::thread peer;
    std::atomic<bool> stop{false};
};

TEST_F(PtyPeer, AReadingNoAnalyzerCanGiveIsRefusedAsIncomplete) {
    // 1e38 is below the largest float, about 3.4e38, and the carriage return is there, so the
    // refusal rests on neither overflow while reading nor a cut reply.
    answer_with("50KHz 1e38Z 1e38R -1e38X 1e38P\r");
    drive({"SINGLE", "50", "0", "1", "0", "1"});
    ASSERT_FALSE(waits.empty());
    EXPECT_NE(row_of(waits[0], 11).find("Incomplete data message!"), std::string::npos) << waits[0];
    EXPECT_TRUE(records().empty());
}

}  // namespace
