// The serial port service on the in-memory line: open results, the active
// port, buffers, flow control, modem lines, loop-back and errors.
#include "platform/clock.h"
#include "serial/cport.h"
#include "serial/memport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// ComParam reports port 0 once nothing is open, and that ends the loop. Each ComClose makes the
// port opened before it active again, so the loop works back through all open ports.
void close_all() {
    C_param p;
    for (ComParam(&p); p.port; ComParam(&p)) ComClose();
}

// Each test gets four freshly attached in-memory lines and a virtual clock, so arrival times
// depend only on clock_advance and never on the speed of the machine.
class CportTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_use_virtual(1000);
        memport_reset();
        for (uint16_t c : {PORT_COM1, PORT_COM2, PORT_COM3, PORT_COM4}) memport_attach(c);
    }
    void TearDown() override {
        // The ports go first, while their lines and the virtual clock still exist, because closing
        // a port can still send queued characters.
        close_all();
        memport_reset();
        clock_use_real();
    }
    // Returns 0 when no port is open.
    static uint16_t active_port() {
        C_param p;
        ComParam(&p);
        return p.port;
    }
};

TEST_F(CportTest, OpenResults) {
    // The checks run from refused to accepted: an unknown code, then a zero receive buffer, then a
    // zero transmit buffer. None of them may leave a half-open port behind.
    EXPECT_EQ(ComOpen(0xC300, DIV_9600, LCR_8N1, 256, 256), COM_BAD_CODE);
    EXPECT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 0, 256), COM_NO_RXBUF);
    EXPECT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 0), COM_NO_TXBUF);
    EXPECT_EQ(active_port(), 0) << "a failed open leaves no port";
    EXPECT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
    EXPECT_EQ(ComOpen(PORT_COM1, DIV_1200, LCR_8N1, 256, 256), COM_ALREADY_OPEN);
    // Only the low digits matter here: 0xD3F8 carries 0x3F8, the standard base of COM1, so it
    // counts as the port that is already open.
    EXPECT_EQ(ComOpen(0xD3F8, DIV_1200, LCR_8N1, 256, 256), COM_ALREADY_OPEN)
        << "the base address names the port";
    C_param p;
    ComParam(&p);
    EXPECT_EQ(p.divisor, DIV_9600) << "a refused open leaves the active port alone";
}

// Open ports form a stack. COM2 gets settings unlike its neighbours', so reading them back after
// two closes shows that each port kept its own divisor, framing and buffer sizes.
TEST_F(CportTest, LastOpenedIsActiveAndCloseReturnsToThePrevious) {
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
    ASSERT_EQ(ComOpen(PORT_COM2, DIV_2400, LCR_7E1, 128, 64), COM_OK);
    ASSERT_EQ(ComOpen(PORT_COM3, DIV_1200, LCR_8N1, 256, 256), COM_OK);
    ASSERT_EQ(ComOpen(PORT_COM4, DIV_300, LCR_8N1, 256, 256), COM_OK);
    EXPECT_EQ(active_port(), PORT_COM4);

    // Written while COM4 is active and checked after it is closed, next to the text for COM2, to
    // show that each text went out on its own line.
    ComPuts("to four");
    ComClose();
    C_param p;
    ComParam(&p);
    EXPECT_EQ(p.port, PORT_COM3);
    ComClose();
    ComParam(&p);
    EXPECT_EQ(p.port, PORT_COM2);
    EXPECT_EQ(p.divisor, DIV_2400);
    EXPECT_EQ(p.lcr, LCR_7E1);
    EXPECT_EQ(p.rx_size, 128);
    EXPECT_EQ(p.tx_size, 64);
    ComPuts("to two");
    EXPECT_EQ(memport_sent(PORT_COM2), "to two");
    EXPECT_EQ(memport_sent(PORT_COM4), "to four");
    ComClose();
    ComClose();
    EXPECT_EQ(active_port(), 0);
    ComClose();  // none open: nothing happens
    EXPECT_EQ(ComPuts("x"), 0);
    EXPECT_EQ(ComLenRx(), 0);
    EXPECT_EQ(ComGetc(), 0);
}

TEST_F(CportTest, OpenRaisesDtrRtsOut2AndMcrChangesThem) {
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
    EXPECT_EQ(memport_mcr(PORT_COM1), MC_DTR | MC_RTS | MC_OUT2);
    // A first argument of 0 clears the named bits and 1 sets them. Bits not named keep their
    // state, so DTR and OUT2 stay up here.
    ComMcr(0, MC_RTS);
    EXPECT_EQ(memport_mcr(PORT_COM1), MC_DTR | MC_OUT2);
    ComMcr(1, MC_OUT1 | MC_RTS);
    EXPECT_EQ(memport_mcr(PORT_COM1), MC_DTR | MC_RTS | MC_OUT1 | MC_OUT2);
}

TEST_F(CportTest, OpenSAppliesTheHandshake) {
    // The last two values are the handshake bits, 18, and the threshold, 500; plain ComOpen takes
    // neither.
    C_param in{PORT_COM2, DIV_19200, LCR_8N1, 256, 256, 18, 500};
    ASSERT_EQ(ComOpenS(&in), COM_OK);
    C_param out;
    ComParam(&out);
    EXPECT_EQ(out.port, PORT_COM2);
    EXPECT_EQ(out.divisor, DIV_19200);
    EXPECT_EQ(out.handshake, 18);
    EXPECT_EQ(out.threshold, 500);
    // A later change must show up both in the port's own record, read by ComParam, and on the line
    // itself, read by ComProbe.
    ComBaud(DIV_1200);
    ComMode(LCR_7E1);
    ComParam(&out);
    EXPECT_EQ(out.divisor, DIV_1200);
    EXPECT_EQ(out.lcr, LCR_7E1);
    COM_INFO info;
    ASSERT_EQ(ComProbe(PORT_COM2, &info), 1);
    EXPECT_EQ(info.divisor, DIV_1200);
    EXPECT_EQ(info.lcr, LCR_7E1);
    EXPECT_EQ(info.base, 0x2F8);
}

TEST_F(CportTest, ReceiveGetsLinesGetcAndFlush) {
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
    memport_deliver(PORT_COM1, "50KHz 1Z\rnext");
    EXPECT_EQ(ComLenRx(), 13);
    // One more than the maximum of 80 passed to ComGets, for the closing zero.
    char buf[81];
    // The end character is taken and counted: eight characters and the '\r' make 9, which leaves
    // the 4 of "next".
    EXPECT_EQ(ComGets(buf, 80, '\r'), 9);
    EXPECT_STREQ(buf, "50KHz 1Z\r");
    EXPECT_EQ(ComLenRx(), 4);
    EXPECT_EQ(ComGetc(), 'n');
    EXPECT_EQ(ComGets(buf, 80, '\r'), 3) << "without the end character all waiting ones";
    EXPECT_STREQ(buf, "ext");
    EXPECT_EQ(ComGets(buf, 80, '\r'), 0);
    EXPECT_STREQ(buf, "");

    memport_deliver(PORT_COM1, "0123456789\r");
    // The maximum counts characters without the closing zero. The other seven, "456789" and '\r',
    // stay waiting until the flush.
    EXPECT_EQ(ComGets(buf, 4, '\r'), 4) << "cut at the maximum";
    EXPECT_STREQ(buf, "0123");
    ComFlushRx();
    EXPECT_EQ(ComLenRx(), 0);
    EXPECT_EQ(ComGetc(), 0);
}

TEST_F(CportTest, CharactersArriveOnTheClock) {
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
    // The first character is due after 3 and the others 0.5 apart, at 3, 3.5, 4 and 4.5; the
    // fractions are dropped.
    memport_deliver(PORT_COM1, "abcd", 3, 0.5);  // a at +3, b +3, c +4, d +4
    EXPECT_EQ(ComLenRx(), 0);
    clock_advance(2);
    EXPECT_EQ(ComLenRx(), 0);
    clock_advance(1);
    EXPECT_EQ(ComLenRx(), 2);
    ComFlushRx();
    EXPECT_EQ(memport_pending(PORT_COM1), 2) << "a flush takes only what has arrived";
    clock_advance(1);
    EXPECT_EQ(ComLenRx(), 2);
    EXPECT_EQ(ComGetc(), 'c');
}

TEST_F(CportTest, MoreThanTheReceiveBufferIsHeldNotLost) {
    // The line is 52 characters long against a receive buffer of 8. The full length must be
    // reported and read back in one call, with no overrun error.
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 8, 8), COM_OK);
    std::string line = "  50KHz    503.14Z    500.04R    -55.84X      6.37P\r";
    memport_deliver(PORT_COM1, line);
    EXPECT_EQ(ComLenRx(), int(line.size()));
    char buf[81];
    EXPECT_EQ(ComGets(buf, 80, '\r'), int(line.size()));
    EXPECT_EQ(buf, line);
    EXPECT_EQ(ComError() & CE_RXOVER, 0);
}

TEST_F(CportTest, SendingIsQueuedAndWaitsForTheLinesTheHandshakeNames) {
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 4), COM_OK);
    // Eleven characters pass through a transmit buffer of 4, because a free line takes them as
    // they are queued.
    EXPECT_EQ(ComPuts("B110E\nB35E\n"), 11);
    EXPECT_EQ(memport_sent(PORT_COM1), "B110E\nB35E\n");
    memport_clear_sent(PORT_COM1);

    ComHandshake(HS_RTS | HS_CTS, 500);
    memport_set_lines(PORT_COM1, MS_DSR | MS_DCD);  // CTS off
    // With CTS off nothing leaves, so "abcd" fills the buffer and "ef" is dropped. The return
    // value and CE_TXOVER both tell the caller.
    EXPECT_EQ(ComPuts("abcdef"), 4) << "only what the transmit buffer holds";
    EXPECT_EQ(ComError(), CE_TXOVER);
    EXPECT_EQ(ComError(), 0) << "errors are cleared once reported";
    EXPECT_EQ(ComPutc('x'), 0);
    EXPECT_EQ(memport_sent(PORT_COM1), "");

    memport_set_lines(PORT_COM1, MS_CTS | MS_DSR | MS_DCD);
    // Once CTS is back the queued "abcd" goes out ahead of the new character, so the order is
    // kept.
    EXPECT_EQ(ComPutc('e'), 1);
    EXPECT_EQ(memport_sent(PORT_COM1), "abcde");

    // The new handshake replaces the old one: now DCD alone holds back sending.
    ComHandshake(HS_DCD, 0);
    memport_set_lines(PORT_COM1, MS_CTS | MS_DSR);
    ComPuts("held");
    EXPECT_EQ(memport_sent(PORT_COM1), "abcde");
    memport_set_lines(PORT_COM1, MS_CTS | MS_DSR | MS_DCD);
    // A receive call also gives the service the chance to send what is queued, so "held" goes out
    // without another ComPuts.
    ComLenRx();
    EXPECT_EQ(memport_sent(PORT_COM1), "abcdeheld");
}

TEST_F(CportTest, ClosingSendsWhatIsQueuedOnlyWhenTheFarEndAllows) {
    // DSR is off while "E" is queued. In the first round it comes up before the close and "E" is
    // sent; in the second it stays off, and the close must return with "E" unsent.
    for (bool ready : {true, false}) {
        // Attaching again empties the record of sent characters; otherwise the "E" of the first
        // round would still be there in the second.
        memport_attach(PORT_COM1);
        ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 16), COM_OK);
        ComHandshake(HS_DSR, 0);
        memport_set_lines(PORT_COM1, MS_CTS | MS_DCD);
        ComPuts("E");
        EXPECT_EQ(memport_sent(PORT_COM1), "");
        if (ready) memport_set_lines(PORT_COM1, MS_CTS | MS_DSR | MS_DCD);
        ComClose();
        EXPECT_EQ(memport_sent(PORT_COM1), ready ? "E" : "") << ready;
    }
}

TEST_F(CportTest, LoopBackReturnsWhatIsSentAndTheControlLines) {
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
    ComMcr(1, MC_LOOP);
    // These 13 characters are held while loop-back is on and arrive once MC_LOOP is cleared at the
    // end.
    memport_deliver(PORT_COM1, "from the line");
    EXPECT_EQ(ComPuts("ping"), 4);
    EXPECT_EQ(ComLenRx(), 4) << "the line is cut off in loop-back";
    char buf[81];
    ComGets(buf, 80, '\r');
    EXPECT_STREQ(buf, "ping");
    EXPECT_EQ(memport_sent(PORT_COM1), "");

    // Read once to clear the change bits, so the next read shows only the changes made below.
    ComStatus();
    ComMcr(0, MC_RTS | MC_OUT2);
    ComMcr(1, MC_OUT1);
    uint8_t ms = ComStatus();
    // In loop-back RTS feeds CTS, DTR feeds DSR, OUT1 feeds RI and OUT2 feeds DCD. DTR and OUT1
    // are left on, hence DSR and RI.
    EXPECT_EQ(ms & 0xF0, MS_DSR | MS_RI);
    // CTS and DCD went off and count as changes. RI only came on, and its change bit marks the end
    // of a ring, so it is not set.
    EXPECT_EQ(ms & 0x0F, MS_DCTS | MS_DDCD);
    ComMcr(0, MC_LOOP);
    EXPECT_EQ(ComLenRx(), 13);
}

TEST_F(CportTest, StatusReportsLinesAndTheirChanges) {
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
    EXPECT_EQ(ComStatus(), MS_CTS | MS_DSR | MS_DCD);
    memport_set_lines(PORT_COM1, MS_CTS | MS_RI);
    // The high four bits are the lines as they stand, the low four what changed since the last
    // read. DSR and DCD dropped; RI coming on sets no change bit.
    EXPECT_EQ(ComStatus(), MS_CTS | MS_RI | MS_DDSR | MS_DDCD);
    EXPECT_EQ(ComStatus(), MS_CTS | MS_RI);
    memport_set_lines(PORT_COM1, MS_CTS);
    // RI going off is what sets MS_TERI.
    EXPECT_EQ(ComStatus(), MS_CTS | MS_TERI);
}

TEST_F(CportTest, ErrorsAreCollectedUntilReported) {
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
    memport_raise_error(PORT_COM1, CE_PARITY);
    memport_raise_error(PORT_COM1, CE_FRAMING);
    // Both errors come back in one value, and reading it clears them.
    EXPECT_EQ(ComError(), CE_PARITY | CE_FRAMING);
    EXPECT_EQ(ComError(), 0);
}

TEST_F(CportTest, AHungUpLineReadsDown) {
    ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
    EXPECT_EQ(ComLineDown(), 0);
    // Due after 5, but the line is hung up first, so the characters never arrive even when the
    // clock passes that time.
    memport_deliver(PORT_COM1, "late", 5);
    memport_hang_up(PORT_COM1);
    clock_advance(10);
    EXPECT_EQ(ComLineDown(), 1);
    EXPECT_EQ(ComLenRx(), 0);
    EXPECT_EQ(ComStatus() & 0xF0, 0);
}

TEST(ComDeviceTest, PortCodesNameDevices) {
    // Removed first, so that a setting in the environment of the test run cannot hide the built-in
    // device name.
    unsetenv("KAVREN_COM1");
    setenv("KAVREN_COM2", "/dev/ttyUSB0", 1);
    setenv("KAVREN_COM3", "", 1);
    EXPECT_STREQ(ComDevice(PORT_COM1), "/dev/ttyS0");
    EXPECT_STREQ(ComDevice(PORT_COM2), "/dev/ttyUSB0");
    EXPECT_STREQ(ComDevice(PORT_COM3), "/dev/ttyS2") << "an empty setting is none";
    EXPECT_STREQ(ComDevice(PORT_COM4), "/dev/ttyS3");
    EXPECT_STREQ(ComDevice(0x1234), "");
    unsetenv("KAVREN_COM2");
    unsetenv("KAVREN_COM3");
}

}  // namespace
