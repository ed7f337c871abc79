// The cable search: every installed port at every cable-test rate, the
// attempt lines and their scrolling, the reply that counts as an answer, the
// time it takes when nothing answers, and ESC.
#include "portdiag_fixture.h"

#include "platform/keyboard.h"
#include "portdiag/program.h"

#include <functional>
#include <set>
#include <vector>

namespace {

struct Attempt {
    uint16_t port;
    uint16_t divisor;
    std::vector<std::string> rows;  // rows 5-23 inside the frame as it was sent
};

// Inside the frame, without trailing blanks.
std::string inside(int row) { return trimmed(row, 1, 78); }

class CableTest : public PortdiagTest {
protected:
    void SetUp() override {
        PortdiagTest::SetUp();
        for (uint16_t port : {PORT_COM1, PORT_COM2, PORT_COM3, PORT_COM4})
            memport_on_sent(port, [this, port](const std::string& sent) { on_sent(port, sent); });
    }
    // Each "A15E\n" is an attempt; an analyzer on `answer_port_` answers the
    // request after it with `reply_` only at `answer_divisor_`.
    void on_sent(uint16_t port, const std::string& sent) {
        C_param p;
        ComParam(&p);
        if (sent == "A15E\n") {
            Attempt a{port, p.divisor, {}};
            for (int r = 5; r <= 23; r++) a.rows.push_back(inside(r));
            attempts_.push_back(a);
        }
        if (sent == "@\n" && port == answer_port_ && p.divisor == answer_divisor_) memport_deliver(port, reply_, 2);
    }
    void analyzer_on(uint16_t port, uint16_t divisor, const std::string& reply) {
        answer_port_ = port;
        answer_divisor_ = divisor;
        reply_ = reply;
    }
    // Runs the test from "Press any key when ready..."; `at_box` sees the
    // screen when the closing message box waits for its key.
    void run(std::function<void()> at_box = nullptr) {
        headless_keys({' '});
        headless_on_idle([this, at_box] {
            box_ = trimmed(21);
            if (at_box) at_box();
            return int(' ');
        });
        CableTesting();
    }

    std::vector<Attempt> attempts_;
    uint16_t answer_port_ = 0, answer_divisor_ = 0;
    std::string reply_;
    std::string box_;  // the message box's text row
};

const std::string kReading41 = "  5KHz  578.43Z  577.68R  -29.41X  2.91P\r";  // 41 with the CR
const char* const kRateNames[] = {"300  ", "1200 ", "2400 ", "4800 ", "9600 ", "19200"};

std::string attempt_line(int port, int rate, const char* result) {
    return std::string(" Try COM") + std::to_string(port) + " at " + kRateNames[rate] + " baud   " + result;
}

TEST_F(CableTest, FindsTheAnalyzerOnItsPortAndRate) {
    analyzer_on(PORT_COM3, DIV_4800, kReading41);
    paint_background();
    std::string before = snapshot();
    std::vector<std::string> lines;
    run([&] {
        for (int r = 6; r <= 19; r++) lines.push_back(inside(r));
        EXPECT_EQ(screen_char(4, 0), 0xDA);
        EXPECT_EQ(screen_char(24, 79), 0xD9);
        EXPECT_EQ(screen_attr(4, 0), 2);
        EXPECT_EQ(screen_attr(6, 2), ATTR_WHITE);
    });
    ASSERT_EQ(lines.size(), 14u);
    for (int k = 0; k < 12; k++) EXPECT_EQ(lines[k], attempt_line(1 + k / 6, k % 6, "Fails."));
    EXPECT_EQ(lines[12], attempt_line(3, 0, "Fails."));
    EXPECT_EQ(lines[15 - 6], attempt_line(2, 3, "Fails."));
    EXPECT_NE(box_.find("Found a connection at COM3:4800 ,N,8,1"), std::string::npos) << box_;
    EXPECT_EQ(snapshot(), before) << "the screen is restored";
    ASSERT_EQ(attempts_.size(), 16u) << "COM1 and COM2 at six rates, COM3 up to 4800";
    EXPECT_EQ(attempts_.back().port, PORT_COM3);
    EXPECT_EQ(attempts_.back().divisor, DIV_4800);
    EXPECT_EQ(attempts_.back().rows[16], " Try COM3 at 4800  baud...") << "the line is written first";
    EXPECT_EQ(memport_sent(PORT_COM3).substr(0, 7), "A15E\n@\n");
    EXPECT_EQ(memport_mcr(PORT_COM3) & (MC_DTR | MC_RTS), MC_DTR | MC_RTS);
}

TEST_F(CableTest, AttemptLineEighteenFillsRow23AndNineteenScrolls) {
    run();
    ASSERT_EQ(attempts_.size(), 24u);
    // Each attempt's rows as its line was written: rows 5-23 are [0]-[18].
    const Attempt& a18 = attempts_[17];
    EXPECT_EQ(a18.rows[0], "") << "row 5 stays empty";
    EXPECT_EQ(a18.rows[1], attempt_line(1, 0, "Fails."));
    EXPECT_EQ(a18.rows[18], " Try COM3 at 19200 baud...") << "the 18th on row 23, nothing scrolled";
    const Attempt& a19 = attempts_[18];
    EXPECT_EQ(a19.rows[0], "");
    EXPECT_EQ(a19.rows[1], attempt_line(1, 1, "Fails.")) << "the first scrolled away";
    EXPECT_EQ(a19.rows[17], attempt_line(3, 5, "Fails."));
    EXPECT_EQ(a19.rows[18], " Try COM4 at 300   baud...");
    EXPECT_NE(box_.find("No connection found. Check your cable again."), std::string::npos) << box_;
}

TEST_F(CableTest, ReplyMustBeLongerThanFortyCharacters) {
    ASSERT_EQ(kReading41.size(), 41u);
    struct {
        std::string reply;
        bool passes;
    } cases[] = {{kReading41.substr(1), false}, {kReading41, true}, {"ok\r", false}};
    cport2.installed = cport3.installed = cport4.installed = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.reply.size());
        headless_reset();
        attempts_.clear();
        analyzer_on(PORT_COM1, DIV_300, c.reply);
        std::string row6;
        run([&] { row6 = inside(6); });
        // A failed first attempt is seen when the second begins.
        ASSERT_GE(attempts_.size(), c.passes ? 1u : 2u);
        EXPECT_EQ(c.passes ? row6 : attempts_[1].rows[1], attempt_line(1, 0, c.passes ? "Passes." : "Fails."));
        EXPECT_NE(box_.find(c.passes ? "Found a connection at COM1:300  ,N,8,1" : "No connection found."),
                  std::string::npos)
            << box_;
    }
}

TEST_F(CableTest, NothingAnswersEndsWithinTheTimeOuts) {
    cport2.installed = 0;
    uint32_t start = clock_ticks();
    run();
    uint32_t took = clock_ticks() - start;
    EXPECT_NE(box_.find("No connection found. Check your cable again."), std::string::npos) << box_;
    ASSERT_EQ(attempts_.size(), 18u) << "COM2 is not tried";
    EXPECT_EQ(memport_sent(PORT_COM2), "");
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(attempts_[6].rows[7 + k], attempt_line(2, k, "Fails.")) << "a port not installed fails";
    // 0.12 s pause and a 1 s wait for each of 18 attempts, on a clock that
    // moves a tick at each idle poll.
    EXPECT_GE(took, uint32_t(18 * 1.12 * 18.2) - 18);
    EXPECT_LE(took, uint32_t(18 * 1.3 * 18.2));
}

TEST_F(CableTest, EscStopsTheSearch) {
    paint_background();
    std::string before = snapshot();
    headless_on_poll([&] {
        if (attempts_.size() == 3) headless_key(KEY_CODE_ESC);
    });
    headless_keys({' '});
    CableTesting();
    EXPECT_EQ(attempts_.size(), 3u);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(headless_pending(), 0);

    // ESC at the notice leaves before anything is tried.
    headless_keys({KEY_CODE_ESC});
    CableTesting();
    EXPECT_EQ(attempts_.size(), 3u);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CableTest, NoticeBeforeTheSearch) {
    bool seen = false;
    headless_on_idle([&] {
        seen = true;
        EXPECT_EQ(inside(6).substr(9), "This process will try to find the connection between the PC and");
        EXPECT_EQ(inside(7).substr(9), "the Kavren 7300. Please assure that the RS232 cable is connected");
        EXPECT_EQ(inside(8).substr(9), "between this PC and the 7300.");
        EXPECT_EQ(screen_attr(6, 10), ATTR_WHITE);
        EXPECT_EQ(text(10, 26, 27), "Press any key when ready...");
        EXPECT_EQ(screen_attr(10, 26), ATTR_YELLOW);
        return int(KEY_CODE_ESC);
    });
    CableTesting();
    EXPECT_TRUE(seen);
}

}  // namespace
