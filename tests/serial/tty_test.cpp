// The serial port service over a real terminal device: a pseudo-terminal
// stands for the cable, its master side for the analyzer.
#include "platform/serial_tty.h"
#include "serial/comline.h"
#include "serial/cport.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// The slave's name is put into KAVREN_COM1, so opening PORT_COM1 opens the pseudo-terminal, and
// the test plays the far end through master_.
class TtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        master_ = stty_open_pty(slave_, sizeof slave_);
        ASSERT_GE(master_, 0);
        setenv("KAVREN_COM1", slave_, 1);
    }
    void TearDown() override {
        C_param p;
        for (ComParam(&p); p.port; ComParam(&p)) ComClose();
        // A test that closes the master itself sets master_ to -1, which keeps the descriptor from
        // being closed twice.
        if (master_ >= 0) close(master_);
        unsetenv("KAVREN_COM1");
        unsetenv("KAVREN_COM2");
    }
    // What the far end receives within a second.
    std::string far_reads(size_t want) {
        // Up to 100 waits of 10 ms. After a timeout the part that did come is returned, so a
        // failed comparison shows it.
        std::string got;
        for (int i = 0; i < 100 && got.size() < want; i++) {
            stty_wait_input(master_, 10);
            char buf[256];
            long n = stty_read(master_, buf, sizeof buf);
            if (n > 0) got.append(buf, size_t(n));
        }
        return got;
    }
    // Waiting characters once `want` have come, or after a second.
    int wait_rx(int want) {
        // Real characters take time to cross the terminal, so the count is polled every 10 ms
        // instead of being read once.
        for (int i = 0; i < 100; i++) {
            if (ComLenRx() >= want) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ComLenRx();
    }
    // -1 means that no master is open.
    int master_ = -1;
    char slave_[256] = "";
};

TEST_F(TtyTest, OpensTheNamedDeviceAtTheRateAndFraming) {
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_19200, LCR_8N1, 256, 256), COM_OK);
    long baud = 0;
    int bits = 0;
    char parity = 0;
    // Read from the master's side, so the check sees what the device was really set to and not
    // what the service remembers.
    ASSERT_EQ(stty_pty_line(master_, &baud, &bits, &parity), 0);
    EXPECT_EQ(baud, 19200);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(parity, 'N');

    EXPECT_EQ(ComRefused(), 0);

    // A pseudo-terminal keeps the rate but always frames 8N1: read back, the
    // framing is told as refused.
    ComBaud(DIV_1200);
    EXPECT_EQ(ComRefused(), 0);
    ComMode(LCR_7E1);
    EXPECT_EQ(ComRefused(), 1);
    ASSERT_EQ(stty_pty_line(master_, &baud, &bits, &parity), 0);
    EXPECT_EQ(baud, 1200);
    EXPECT_EQ(bits, 8);
    C_param p;
    ComParam(&p);
    // The service keeps the framing that was asked for even though the device refused it;
    // ComRefused is what tells the two apart.
    EXPECT_EQ(p.lcr, LCR_7E1);
    ComMode(LCR_8N1);
    EXPECT_EQ(ComRefused(), 0);

    COM_INFO info;
    ASSERT_EQ(ComProbe(PORT_COM1, &info), 1);
    EXPECT_EQ(info.present, 1);
    EXPECT_EQ(info.divisor, DIV_1200);
    // A terminal device has no port address to report.
    EXPECT_EQ(info.base, 0);
    EXPECT_EQ(info.msr, MS_CTS | MS_DSR | MS_DCD) << "a pseudo-terminal reads as connected";
}

TEST_F(TtyTest, CharactersPassBothWays) {
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
    ComHandshake(18, 500);
    EXPECT_EQ(ComPuts("A150E\nD@\n"), 9);
    EXPECT_EQ(far_reads(9), "A150E\nD@\n");

    // The closing '\r' must come through as it is: a terminal that turned it into '\n' would leave
    // ComGets without its end character.
    std::string reply = "   50KHz    503.14Z    500.04R    -55.84X      6.37P\r";
    ASSERT_EQ(stty_write(master_, reply.data(), reply.size()), long(reply.size()));
    EXPECT_EQ(wait_rx(int(reply.size())), int(reply.size()));
    char buf[81];
    EXPECT_EQ(ComGets(buf, 80, '\r'), int(reply.size()));
    EXPECT_EQ(std::string(buf), reply);
    EXPECT_EQ(ComError(), 0) << "a pseudo-terminal keeps no error counters";

    stty_write(master_, "stale", 5);
    // A flush drops only what has already arrived, so the text must be in before it; otherwise it
    // could turn up afterwards.
    wait_rx(5);
    ComFlushRx();
    EXPECT_EQ(ComLenRx(), 0);
}

TEST_F(TtyTest, ADeviceThatCannotServeGivesNoUart) {
    TempDir dir;
    FILE* f = fopen("plain", "w");
    fclose(f);
    std::string plain = dir.path() + "/plain";
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {{"missing", dir.path() + "/none"}, {"not a tty", plain}};
    for (const auto& c : cases) {
        setenv("KAVREN_COM2", c.path.c_str(), 1);
        // A path that does not exist and a plain file that is no terminal give the same result,
        // and neither leaves an active port.
        EXPECT_EQ(ComOpen(PORT_COM2, DIV_9600, LCR_8N1, 256, 256), COM_NO_UART) << c.what;
        C_param p;
        ComParam(&p);
        EXPECT_EQ(p.port, 0) << c.what;
    }
    COM_INFO info;
    // KAVREN_COM2 still names the plain file from the last round.
    EXPECT_EQ(ComProbe(PORT_COM2, &info), 0);
    EXPECT_EQ(info.present, 0);
}

TEST_F(TtyTest, ADeviceInUseIsRefused) {
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
    // Two port codes now name one device. The second open must fail while the first holds it, and
    // succeed after the close.
    setenv("KAVREN_COM2", slave_, 1);
    EXPECT_EQ(ComOpen(PORT_COM2, DIV_9600, LCR_8N1, 256, 256), COM_NO_UART);
    ComClose();
    EXPECT_EQ(ComOpen(PORT_COM2, DIV_9600, LCR_8N1, 256, 256), COM_OK)
        << "closing gives the device back";
}

TEST_F(TtyTest, TheFarEndClosingTakesTheLineDown) {
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
    EXPECT_EQ(ComLineDown(), 0);
    close(master_);
    // Tells TearDown that the master is already closed.
    master_ = -1;
    EXPECT_EQ(ComLineDown(), 1);
    EXPECT_EQ(ComStatus() & 0xF0, 0);
    EXPECT_EQ(ComLenRx(), 0);
    ComPuts("@\n");  // goes nowhere, harms nothing
}

TEST_F(TtyTest, TheDeviceGetsBackTheSettingsItHadWhenItIsClosed) {
    long baud = 0;
    int bits = 0;
    char parity = 0;
    ASSERT_EQ(stty_pty_line(master_, &baud, &bits, &parity), 0);
    // The starting rate must differ from the rates set below, or a missing restore would go
    // unnoticed.
    ASSERT_EQ(baud, 9600);
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_1200, LCR_7E1, 256, 256), COM_OK);
    ComBaud(DIV_38400);
    stty_pty_line(master_, &baud, &bits, &parity);
    EXPECT_EQ(baud, 38400);
    ComClose();
    stty_pty_line(master_, &baud, &bits, &parity);
    EXPECT_EQ(baud, 9600);

    // On the way out (a signal) every device still open is put back.
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_2400, LCR_7E1, 256, 256), COM_OK);
    // Works without closing the port: the old rate is back while COM1 is still open, and the
    // ComClose after it must cope with that.
    stty_restore_all();
    stty_pty_line(master_, &baud, &bits, &parity);
    EXPECT_EQ(baud, 9600);
    ComClose();
}

TEST(LineSettingsTest, LineControlAndDivisorsMapToTermios) {
    struct Case {
        uint8_t lcr;
        int bits;
        char parity;
        int stop;
    } cases[] = {{LCR_8N1, 8, 'N', 1}, {LCR_7E1, 7, 'E', 1}, {0x0A, 7, 'O', 1},
                 {0x07, 8, 'N', 2},    {0x3B, 8, 'S', 1},   {0x28, 5, 'M', 1}};
    for (const auto& c : cases) {
        int bits, stop;
        char parity;
        lcr_framing(c.lcr, &bits, &parity, &stop);
        EXPECT_EQ(bits, c.bits) << int(c.lcr);
        EXPECT_EQ(parity, c.parity) << int(c.lcr);
        EXPECT_EQ(stop, c.stop) << int(c.lcr);
        // The way back must give the same byte, so no setting is lost between the two forms.
        EXPECT_EQ(framing_lcr(bits, parity, stop), c.lcr);
    }
    EXPECT_EQ(divisor_baud(DIV_9600), 9600);
    // The rate is 115200 over the divisor with the fraction dropped: 115200 / 58 = 1986.2.
    EXPECT_EQ(divisor_baud(58), 1986) << "the 2000 baud of the rate table";
    EXPECT_EQ(baud_divisor(38400), DIV_38400);
    // 115200 / 110 = 1047.3, which gives 1047.
    EXPECT_EQ(baud_divisor(110), 1047);
    // 115200 / 230400 is below 1, and 0 stands for a rate that has no divisor.
    EXPECT_EQ(baud_divisor(230400), 0) << "faster than any divisor";
}

}  // namespace
