#include "tests/support/screen_fixture.h"

#include "platform/printer.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

#include <cstdlib>
#include <sys/stat.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class Printer : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        const char* old = getenv("KAVREN_LPT1");
        saved = old ? old : "";
        had = old != nullptr;
    }
    void TearDown() override {
        lpt_close(0);
        if (had)
            setenv("KAVREN_LPT1", saved.c_str(), 1);
        else
            unsetenv("KAVREN_LPT1");
        ScreenTest::TearDown();
    }
    // Answers each retry box with the next of `answers`, counting the boxes.
    void answer(std::vector<int> answers) {
        headless_on_idle([this, answers] {
            boxes++;
            EXPECT_NE(screen_row(8).find("Printer problem, would you like to:"), std::string::npos)
                << screen_dump();
            EXPECT_NE(screen_row(10).find("1.  Retry"), std::string::npos);
            EXPECT_NE(screen_row(11).find("2.  Abort printing"), std::string::npos);
            return boxes <= int(answers.size()) ? answers[boxes - 1] : '2';
        });
    }
    TempDir dir;
    std::string saved;
    bool had = false;
    int boxes = 0;
};

}  // namespace

TEST_F(Printer, RetryBoxOncePerFailedCharacterUntilAbort) {
    setenv("KAVREN_LPT1", (dir.path() + "/missing/lpt1.out").c_str(), 1);
    paint_background();
    std::string before = snapshot();
    answer({'1', '2'});
    EXPECT_EQ(printer_write(0, "ABC"), -1);
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Printer, RetryGoesOnWithTheNextCharacter) {
    setenv("KAVREN_LPT1", (dir.path() + "/missing/lpt1.out").c_str(), 1);
    answer({'1', '1', '1'});
    EXPECT_EQ(printer_write(0, "ABC"), 1);
    EXPECT_EQ(boxes, 3);
}

TEST_F(Printer, WritesTheTextAndLineEnds) {
    std::string out = dir.path() + "/lpt1.out";
    setenv("KAVREN_LPT1", out.c_str(), 1);
    EXPECT_EQ(printer_write(0, "Page 1"), 1);
    printer_lfcr(0);
    printer_cr(0);
    printer_terminate(0);
    lpt_close(0);
    EXPECT_EQ(slurp(out), std::string("Page 1\n\r\r\0", 10));
}

TEST_F(Printer, TerminateHandsTheJobOverAndTellsAFailure) {
    std::string out = dir.path() + "/lpt1.out";
    setenv("KAVREN_LPT1", out.c_str(), 1);
    printer_write(0, "AB");
    printer_terminate(0);
    // Closed at once: the next print-out is a job of its own.
    EXPECT_EQ(slurp(out), std::string("AB\0", 3));

    setenv("KAVREN_LPT1", "|false", 1);
    std::string shown;
    headless_on_idle([&] {
        std::string all = screen_dump();
        // The command may be gone before the text is written: abort then.
        if (all.find("Printer problem") != std::string::npos) return int('2');
        shown += all;
        return int(' ');
    });
    printer_write(0, "lost");
    printer_terminate(0);
    EXPECT_NE(shown.find("Printer LPT1 failed: the print-out is not complete."), std::string::npos) << shown;
}

// A printer command that does not take the print-out: row 24 says it is
// being handed over, ESC gives it up, and the end of the print-out says so.
TEST_F(Printer, AHandOverThatWaitsSaysSoAndEscAbandonsIt) {
    std::string stuck = dir.path() + "/stuck";
    std::ofstream(stuck) << "#!/bin/sh\nexec sleep 30\n";
    chmod(stuck.c_str(), 0755);
    setenv("KAVREN_LPT1", ("|" + stuck).c_str(), 1);
    headless_keys({27});
    std::string shown, with_box;
    headless_on_idle([&] {
        std::string now = screen_dump();
        if (now.find("was abandoned") != std::string::npos) with_box = now;
        shown += now;
        return int(' ');
    });
    std::string block(4096, 'x');
    int r = 1;
    for (int i = 0; i < 256 && r == 1; i++) r = printer_write(0, block.c_str());
    EXPECT_EQ(r, -1);  // the rest of the print-out is not sent
    EXPECT_NE(screen_row(24).find("Handing the print-out to LPT1...  ESC abandons it"), std::string::npos)
        << screen_dump();
    printer_terminate(0);
    EXPECT_NE(shown.find("Printer LPT1: the print-out was abandoned."), std::string::npos) << shown;
    // The hand-over is over when its end is told: no ESC offered under the box.
    EXPECT_EQ(with_box.find("ESC abandons it"), std::string::npos) << with_box;
    EXPECT_EQ(shown.find("Printer problem"), std::string::npos) << shown;
    EXPECT_EQ(screen_row(24), std::string(80, ' '));  // row 24 is put back
}
