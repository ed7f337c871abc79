// 7300drv on a pseudo-terminal whose far end this test plays itself, on the
// real clock: replies no simulated analyzer would give.
#include "driver_fixture.h"

#include "platform/serial_tty.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace {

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
    void TearDown() override {
        stop = true;
        if (peer.joinable()) peer.join();
        if (master >= 0) close(master);
        unsetenv("KAVREN_COM1");
        DriverRun::TearDown();
    }
    // Answers the requests ending in "@\n" with the replies in turn, the
    // last one again once they have run out.
    void answer_with(std::vector<std::string> replies) {
        peer = std::thread([this, replies] {
            size_t next = 0;
            std::string got;
            while (!stop) {
                stty_wait_input(master, 20);
                char buf[256];
                long n = stty_read(master, buf, sizeof buf);
                if (n <= 0) continue;
                got.append(buf, size_t(n));
                for (size_t at; (at = got.find("@\n")) != std::string::npos; got.erase(0, at + 2)) {
                    const std::string& reply = replies[std::min(next++, replies.size() - 1)];
                    stty_write(master, reply.data(), reply.size());
                }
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
    answer_with({"50KHz 1e38Z 1e38R -1e38X 1e38P\r"});
    drive({"SINGLE", "50", "0", "1", "0", "1"});
    ASSERT_FALSE(waits.empty());
    EXPECT_NE(row_of(waits[0], 11).find("Incomplete data message!"), std::string::npos) << waits[0];
    EXPECT_TRUE(records().empty());
}

// An electrode off gives one reading of megohms: the sweep keeps it with
// the others, and the fit's verdict is left to tell the operator.
TEST_F(PtyPeer, ASweepKeepsAReadingOfMegohms) {
    write_list({5, 50, 500});
    answer_with({"5KHz 700.0Z 690.1R -20.0X -1.6P\r", "50KHz 1500000Z 1499000R -60.2X -2.3P\r",
                 "500KHz 440.0Z 437.5R -40.0X -5.2P\r", "0KHz 0Z 0R 0X 0P\r"});
    EXPECT_EQ(drive({"SWEEP", EXCHANGE_FILE, "0", "1", "1", "1"}), DRIVER_DONE);
    EXPECT_TRUE(waits.empty()) << waits[0];
    std::vector<RECORD1> recs = records();
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[1].frequency, 50);
    EXPECT_FLOAT_EQ(recs[1].impedance, 1.5e6f);
    EXPECT_FLOAT_EQ(recs[1].resistance, 1.499e6f);
    EXPECT_FLOAT_EQ(recs[2].phase, -5.2f);
}

TEST_F(PtyPeer, AFieldThatSpellsNoNumberIsIncomplete) {
    answer_with({"50KHz nanZ 500.1R -60.2X 6.9P\r"});
    drive({"SINGLE", "50", "0", "1", "0", "1"});
    ASSERT_FALSE(waits.empty());
    EXPECT_NE(row_of(waits[0], 11).find("Incomplete data message!"), std::string::npos) << waits[0];
    EXPECT_TRUE(records().empty());
}

}  // namespace
