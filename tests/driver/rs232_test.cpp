// Request and reply on the in-memory line, on the virtual clock: one poll of
// 0.05 s is one tick.
#include "driver/rs232.h"

#include "platform/clock.h"
#include "platform/headless.h"
#include "serial/cport.h"
#include "serial/memport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t START = 1000;

class Rs232Read : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        clock_use_virtual(START);
        memport_reset();
        memport_attach(PORT_COM1);
        ASSERT_EQ(ComOpen(PORT_COM1, DIV_9600, LCR_8N1, 256, 256), COM_OK);
    }
    // Going back to the real clock keeps virtual time from reaching tests that run later in the
    // same program.
    void TearDown() override {
        ComClose();
        memport_reset();
        clock_use_real();
    }
    // Answers the next command with `parts`: (text, ticks after the command).
    void answer(std::vector<std::pair<std::string, uint32_t>> parts) {
        // The handler holds its own copy of parts, since it runs only when a command is sent,
        // after this function has returned.
        memport_on_sent(PORT_COM1, [parts](const std::string&) {
            for (const auto& [text, after] : parts) memport_deliver(PORT_COM1, text, after);
        });
    }
    uint32_t waited() const { return clock_ticks() - START; }
    char reply[REPLY_MAX + 1];
};

TEST_F(Rs232Read, TakesTheReplyOnceItsCountHoldsOverTwoPolls) {
    answer({{"50KHz 512.3Z 500.1R -60.2X 6.9P\r", 3}});
    ASSERT_EQ(RS232_read("D@\n", reply, 1.0f), 1);
    EXPECT_STREQ(reply, "50KHz 512.3Z 500.1R -60.2X 6.9P\r");
    EXPECT_EQ(memport_sent(PORT_COM1), "D@\n");
    EXPECT_EQ(waited(), 5u);  // arrives at poll 3, holds at polls 4 and 5
}

TEST_F(Rs232Read, WhatArrivedBeforeTheRequestIsDiscarded) {
    memport_deliver(PORT_COM1, "stale 1KHz 1Z 1R 1X 1P\r");
    // The stale text is given time to arrive, so it is already waiting when the request goes out.
    clock_advance(2);
    answer({{"7KHz R 1 X 2 Z 3 P 4\r", 1}});
    ASSERT_EQ(RS232_read("@", reply, 3.0f), 1);
    EXPECT_STREQ(reply, "7KHz R 1 X 2 Z 3 P 4\r");
}

// The count seen at poll 2 holds at poll 3 only. The rest at poll 4 changes it, and the settling
// starts again.
TEST_F(Rs232Read, APauseOfLessThanTwoPollsIsTakenWhole) {
    answer({{"50KHz 512.3Z ", 2}, {"500.1R -60.2X 6.9P\r", 4}});
    ASSERT_EQ(RS232_read("D@\n", reply, 1.0f), 1);
    EXPECT_STREQ(reply, "50KHz 512.3Z 500.1R -60.2X 6.9P\r");
}

// One tick later than in the test above: the count holds at polls 3 and 4, so the read ends before
// poll 5. It still returns 1, which leaves judging completeness to the caller.
TEST_F(Rs232Read, APauseOfTwoPollsEndsTheReply) {
    answer({{"50KHz 512.3Z ", 2}, {"500.1R -60.2X 6.9P\r", 5}});
    ASSERT_EQ(RS232_read("D@\n", reply, 1.0f), 1);
    EXPECT_STREQ(reply, "50KHz 512.3Z ");
}

// Both replies arrive in one delivery, so only the first carriage return can separate them.
TEST_F(Rs232Read, TheReplyEndsAtItsCarriageReturn) {
    answer({{"1KHz 1Z 1R 1X 1P\r2KHz 2Z 2R 2X 2P\r", 1}});
    ASSERT_EQ(RS232_read("I@\n", reply, 1.5f), 1);
    EXPECT_STREQ(reply, "1KHz 1Z 1R 1X 1P\r");
}

// Of the 101 characters 80 are returned. The 21 left over would stand before "9KHz" if the second
// request did not drop them.
TEST_F(Rs232Read, AnOverlongReplyIsCutAfter80AndTheRestDiscardedByTheNextRequest) {
    std::string longline = std::string(100, 'x') + "\r";
    answer({{longline, 1}});
    ASSERT_EQ(RS232_read("D@\n", reply, 1.0f), 1);
    EXPECT_EQ(std::string(reply), std::string(80, 'x'));
    answer({{"9KHz 9Z 9R 9X 9P\r", 1}});
    ASSERT_EQ(RS232_read("I@\n", reply, 1.0f), 1);
    EXPECT_STREQ(reply, "9KHz 9Z 9R 9X 9P\r");
}

// The expected counts are the timeout over 0.05 s: 1.0 gives 20, 600.0 gives 12000.
TEST_F(Rs232Read, NoReplyTimesOutAfterTheCountedPolls) {
    struct {
        float timeout;
        uint32_t polls;
    } cases[] = {{1.0f, 20}, {3.0f, 60}, {600.0f, 12000}};
    for (const auto& c : cases) {
        uint32_t before = clock_ticks();
        EXPECT_EQ(RS232_read("@", reply, c.timeout), -1);
        uint32_t polls = clock_ticks() - before;
        EXPECT_GE(polls, c.polls) << c.timeout;
        EXPECT_LE(polls, c.polls + 2) << c.timeout;  // the total is summed in floats
    }
}

// The 40 characters outnumber the 20 polls of the timeout, so the count can still be growing when
// time runs out.
TEST_F(Rs232Read, ATrickleThatNeverSettlesTimesOut) {
    memport_on_sent(PORT_COM1, [](const std::string&) {
        memport_deliver(PORT_COM1, std::string(40, '7'), 1, 1.0);
    });
    EXPECT_EQ(RS232_read("D@\n", reply, 1.0f), -1);
}

// Running out the timeout would take 12000 polls. A bound of two ticks shows that the wait ends on
// the state of the line.
TEST_F(Rs232Read, ALineThatWentDownEndsTheWaitAtOnce) {
    memport_on_sent(PORT_COM1, [](const std::string&) { memport_hang_up(PORT_COM1); });
    EXPECT_EQ(RS232_read("Y@", reply, 600.0f), -1);
    EXPECT_LE(waited(), 2u);
}

}  // namespace
