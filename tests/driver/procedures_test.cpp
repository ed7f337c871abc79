// The measurement procedures of both dialects against a scripted analyzer
// on the in-memory line: what was sent, what the exchange file holds, what
// the screen shows.
#include "driver_fixture.h"
#include "fake_analyzer.h"
#include "sweep_commands.h"

#include "console/dos_bios.h"
#include "platform/dosfs.h"
#include "tests/support/full_disk.h"

#include <cstring>
#include <unistd.h>

namespace {

using Procedures = DriverRun;

void expect_reading(const RECORD1& rec, int freq) {
    FakeReading v = fake_reading(freq);
    EXPECT_EQ(rec.frequency, freq);
    EXPECT_NEAR(rec.resistance, v.r, 0.006);
    EXPECT_NEAR(rec.reactance, v.x, 0.006);
    EXPECT_NEAR(rec.impedance, v.z, 0.006);
    EXPECT_NEAR(rec.phase, v.p, 0.006);
}

// The virtual clock starts at 10:20:30 and moves on while the driver waits for replies, so a
// reading may already carry second 31.
void expect_timed(const RECORD1& rec) {
    EXPECT_EQ(rec.hour, 10);
    EXPECT_EQ(rec.minute, 20);
    EXPECT_TRUE(rec.second == 30 || rec.second == 31) << rec.second;
}

bool blank_row(int row) { return screen_row(row) == std::string(80, ' '); }

// ---- One frequency ------------------------------------------------------

TEST_F(Procedures, OneReadingInEachDialect) {
    // The digit after the A is the kind of run and not part of the number: "A150E" is A1 with
    // frequency 50. The 7300 needs only the frequency and a request.
    struct {
        bool b;
        const char* sent;
    } cases[] = {{true, "B110E\nB35E\nA150E\nD@\n"}, {false, "S50E@"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        fresh_screen();
        open_com1();
        // Cleared after opening the port, so the comparison below covers just what the procedure
        // itself sends.
        memport_clear_sent(PORT_COM1);
        {
            // The fake hooks itself to the line in its constructor and unhooks in its destructor;
            // the block ends that before the port is closed.
            FakeAnalyzer fake(c.b);
            c.b ? OneSubject(50, 0) : OneSubject2(50, 0);
        }
        ComClose();
        EXPECT_EQ(sent(), c.sent);
        std::vector<RECORD1> recs = records();
        ASSERT_EQ(recs.size(), 1u);
        expect_reading(recs[0], 50);
        expect_timed(recs[0]);
        // It waits for one key with the reading on the screen.
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_EQ(screen_text(10, 34, 11), "MEASUREMENT");
        EXPECT_EQ(screen_attr(10, 34), ATTR_LCYAN);
        EXPECT_EQ(screen_text(13, 19, 9), "1-15-2026");
        // The seconds are left out because they may be 30 or 31.
        EXPECT_EQ(screen_text(13, 34, 8).substr(0, 6), "10:20:");
        EXPECT_EQ(screen_text(16, 13, 5), "50KHz");
        // For 50 the fake gives R = 1000 - 25 = 975, X = -12.5, Z = 1100 - 25 = 1075 and P = 0.5 +
        // 1 = 1.5.
        EXPECT_EQ(screen_text(16, 25, 6), "975.0\xEA");
        EXPECT_EQ(screen_text(16, 37, 6), "-12.5\xEA");
        EXPECT_EQ(screen_text(16, 49, 7), "1075.0\xEA");
        EXPECT_EQ(screen_text(16, 61, 6), "  1.5\xF8");
        EXPECT_EQ(screen_attr(16, 61), ATTR_WHITE);
    }
}

// The frequency is sent once, and each further reading costs one "@". The 7300B starts with "A0"
// here instead of the "A1" of a single reading.
TEST_F(Procedures, AContinuousRunReadsUntilAKeyAndShowsItsHeadingOnce) {
    struct {
        bool b;
        const char* sent;
    } cases[] = {{true, "B110E\nB35E\nA050E\nD@\n@\n@\n"}, {false, "S50E@@@"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        fresh_screen();
        open_com1();
        memport_clear_sent(PORT_COM1);
        {
            FakeAnalyzer fake(c.b);
            // The hook runs when a reply has been scheduled but not yet read. Row 10 is therefore
            // wiped after the first reading was shown and before the second is, and a redrawn
            // heading would be seen at the end.
            fake.after_reply = [&](int n) {
                // The heading must not be drawn again after the first reading.
                if (n == 2) lineclr(10, 0, 79);
                // The key is queued before the third reply is read, and that reading is still
                // kept: three requests, three records.
                if (n == 3) headless_key(' ');
            };
            c.b ? OneSubject(50, 1) : OneSubject2(50, 1);
        }
        ComClose();
        EXPECT_EQ(sent(), c.sent);
        EXPECT_EQ(records().size(), 3u);
        EXPECT_TRUE(blank_row(10));
        EXPECT_EQ(headless_pending(), 0);  // the key that ended it was read
    }
}

// ---- Two frequencies -----------------------------------------------------

TEST_F(Procedures, OnePairInEachDialect) {
    // "A225E50E" is A2 with 25 and 50, each closed by an E. The 7300B gets the first reading with
    // "D@" and the second with "I@"; the 7300 asks with "N" for both.
    struct {
        bool b;
        const char* sent;
    } cases[] = {{true, "B110E\nB35E\nA225E50E\nD@\nI@\n"}, {false, "W25E50ENN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        fresh_screen();
        open_com1();
        memport_clear_sent(PORT_COM1);
        {
            FakeAnalyzer fake(c.b);
            c.b ? DualSweep(25, 50, 0) : DualSweep2(25, 50, 0);
        }
        ComClose();
        EXPECT_EQ(sent(), c.sent);
        std::vector<RECORD1> recs = records();
        ASSERT_EQ(recs.size(), 2u);
        expect_reading(recs[0], 25);
        expect_reading(recs[1], 50);
        expect_timed(recs[1]);
        EXPECT_EQ(screen_text(10, 34, 11), "MEASUREMENT");
        EXPECT_EQ(screen_text(16, 13, 5), "25KHz");
        EXPECT_EQ(screen_text(17, 13, 5), "50KHz");
        char ratio[16];
        // The expected ratio is taken from the records in the file: 987.5 / 975 gives 1.012821.
        snprintf(ratio, sizeof ratio, "%8.6f", recs[0].resistance / recs[1].resistance);
        EXPECT_EQ(screen_text(22, 13, 11), "25MHz/50MHz");
        EXPECT_EQ(screen_text(22, 28, 8), ratio);
    }
}

// A nonzero measure_mode suppresses the date row and both reading rows, but not the heading or the
// ratio, and both records still reach the file.
TEST_F(Procedures, WithAMeasureModeTheDualRunShowsHeadingAndRatiosOnly) {
    measure_mode = 1;
    open_com1();
    {
        FakeAnalyzer fake(true);
        DualSweep(25, 50, 0);
    }
    EXPECT_EQ(records().size(), 2u);
    EXPECT_EQ(screen_text(10, 34, 11), "MEASUREMENT");
    EXPECT_TRUE(blank_row(13));
    EXPECT_TRUE(blank_row(16));
    EXPECT_TRUE(blank_row(17));
    EXPECT_EQ(screen_text(22, 13, 11), "25MHz/50MHz");
}

TEST_F(Procedures, AContinuousDualRunAsksForBothRecordsEachPass) {
    open_com1();
    memport_clear_sent(PORT_COM1);
    {
        FakeAnalyzer fake(false);
        fake.after_reply = [](int n) {
            // Reply 4 is the second half of the second pass, so the run ends on a whole pair. The
            // "W" command is sent once, and the two "N" of a pass start again with the first
            // frequency.
            if (n == 4) headless_key(' ');
        };
        DualSweep2(5, 500, 1);
    }
    EXPECT_EQ(sent(), "W5E500ENNNN");
    std::vector<RECORD1> recs = records();
    ASSERT_EQ(recs.size(), 4u);
    expect_reading(recs[2], 5);
    expect_reading(recs[3], 500);
}

// ---- Sweeps -----------------------------------------------------------------

TEST_F(Procedures, SweepBatchBoundariesOfThe7300B) {
    // The sizes lie around multiples of 48: 48 fills one batch, 49 needs a second, 96 fills two
    // and 97 starts a third.
    for (int n : {1, 47, 48, 49, 96, 97}) {
        SCOPED_TRACE(n);
        std::vector<int> f = freqs_from(100, n);
        // Written anew for each size, because the readings of the round before have replaced the
        // list under the same name.
        write_list(f);
        open_com1();
        memport_clear_sent(PORT_COM1);
        {
            FakeAnalyzer fake(true);
            RandomSweep(EXCHANGE_FILE);
        }
        ComClose();
        EXPECT_EQ(sent(), b_sweep_commands(f));
        std::vector<RECORD1> recs = records();
        // The fake ends each measured list with a record of frequency 0; the count shows that no
        // such record gets into the file.
        ASSERT_EQ(int(recs.size()), n);
        for (int i = 0; i < n; i++) expect_reading(recs[i], f[i]);
        EXPECT_EQ(recs[n - 1].hour, 0);  // sweeps leave the time fields unset
    }
}

TEST_F(Procedures, SweepBatchBoundariesOfThe7300) {
    // The 7300 takes 22 frequencies a batch, so the sizes lie around 22 and 44.
    for (int n : {1, 21, 22, 23, 44, 45}) {
        SCOPED_TRACE(n);
        std::vector<int> f = freqs_from(300, n);
        write_list(f);
        open_com1();
        memport_clear_sent(PORT_COM1);
        {
            FakeAnalyzer fake(false);
            RandomSweep2(EXCHANGE_FILE);
        }
        ComClose();
        EXPECT_EQ(sent(), sweep_commands_7300(f));
        std::vector<RECORD1> recs = records();
        ASSERT_EQ(int(recs.size()), n);
        for (int i = 0; i < n; i++) expect_reading(recs[i], f[i]);
    }
}

TEST_F(Procedures, The7300SweepReportsItsProgress) {
    struct {
        int n;
        const char* row24;
    } cases[] = {{22, "Complete 22 freqs."}, {23, "Complete measuring 23 with frequencies."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        fresh_screen();
        write_list(freqs_from(10, c.n));
        open_com1();
        std::string row23, row24;
        {
            FakeAnalyzer fake(false);
            // The progress lines are erased before the sweep returns, so they are copied while it
            // runs, when the analyzer receives a bare "E". A later "E" overwrites the copy, which
            // leaves the state at the last one.
            fake.on_command = [&](const std::string& cmd) {
                if (cmd == "E") {
                    row23 = screen_text(23, 2, 40);
                    row24 = screen_text(24, 2, 40);
                }
            };
            RandomSweep2(EXCHANGE_FILE);
        }
        ComClose();
        // The 22 in substr is the length of the expected text and has nothing to do with the batch
        // size.
        EXPECT_EQ(row23.substr(0, 22), c.n == 22 ? "22 freqs to measure at" : "23 freqs to measure at");
        EXPECT_EQ(row24.substr(0, strlen(c.row24)), c.row24);
        EXPECT_EQ(row24.find("measuring") != std::string::npos, c.n == 23);
        // Both lines are gone once the list has been measured.
        EXPECT_EQ(screen_text(23, 2, 40), std::string(40, ' '));
    }
}

TEST_F(Procedures, SweepResultsArePagedUnlessAMeasureModeIsSet) {
    write_list(freqs_from(100, 10));
    open_com1();
    // Replaces the fixture's idle hook with one that answers ESC without noting the screen;
    // fresh_screen puts the noting hook back for the rounds below.
    headless_on_idle([] { return KEY_CODE_ESC; });
    {
        FakeAnalyzer fake(true);
        RandomSweep(EXCHANGE_FILE);
    }
    ComClose();
    EXPECT_EQ(screen_text(7, 34, 11), "MEASUREMENT");
    EXPECT_EQ(screen_text(12, 4, 4), "Cnt.");
    EXPECT_EQ(screen_text(13, 13, 6), "100KHz");
    EXPECT_EQ(screen_text(10, 19, 9), "1-15-2026");
    EXPECT_EQ(headless_pending(), 0);

    for (bool b : {true, false}) {
        fresh_screen();
        measure_mode = 1;
        write_list(freqs_from(100, 30));
        open_com1();
        {
            FakeAnalyzer fake(b);
            b ? RandomSweep(EXCHANGE_FILE) : RandomSweep2(EXCHANGE_FILE);
        }
        ComClose();
        EXPECT_EQ(records().size(), 30u);
        // With a measure mode set the whole screen stays blank in both dialects, although all
        // thirty readings were stored.
        for (int r = 0; r < 25; r++) EXPECT_TRUE(blank_row(r)) << r << "\n" << screen_dump();
    }
}

TEST_F(Procedures, AWaitingKeyBringsUpTheNoticeOnceAndStaysWaiting) {
    write_list(freqs_from(100, 3));
    open_com1();
    // Old text on row 7 shows whether the sweep clears the screen area it is going to use.
    putstr(7, 0, "row seven", 7);
    headless_key('x');
    std::string notice;
    int notice_attr = 0;
    {
        FakeAnalyzer fake(true);
        fake.on_command = [&](const std::string& cmd) {
            // "0E" closes the list, since a frequency of 0 ends it. The screen is looked at here
            // because row 24 later holds the prompt of the results display. The key must still be
            // pending: the notice only looks at the keyboard.
            if (cmd == "0E") {
                notice = screen_text(24, 32, 14);
                notice_attr = screen_attr(24, 32);
                EXPECT_EQ(headless_pending(), 1);
                EXPECT_TRUE(blank_row(7));
            }
        };
        RandomSweep(EXCHANGE_FILE);
    }
    EXPECT_EQ(notice, "Please Wait...");
    EXPECT_EQ(notice_attr, ATTR_BLINK_LGREEN);
    // The key was left waiting. (The headless screen keeps queued keys
    // across the results display's key flush, so here it ends that wait.)
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(headless_pending(), 0);
    EXPECT_EQ(screen_text(24, 25, 28), "Press any key to continue...");
}

// 512 is the longest list accepted; the refusal test below starts at 513. In batches of 48 it
// takes ten full ones and one of 32.
TEST_F(Procedures, The7300BCanMeasureAFullList) {
    std::vector<int> f = freqs_from(1, 512);
    write_list(f);
    open_com1();
    measure_mode = 1;
    {
        FakeAnalyzer fake(true);
        RandomSweep(EXCHANGE_FILE);
    }
    std::vector<RECORD1> recs = records();
    ASSERT_EQ(recs.size(), 512u);
    expect_reading(recs[511], 512);
}

// ---- Lists that are not measured ---------------------------------------------

TEST_F(Procedures, ListsThatCannotBeMeasuredAreRefused) {
    // The 7300B gets its two "B" commands before the list is judged, the 7300 nothing at all. One
    // bad value refuses the whole list, even when valid ones stand before it. The -3 is written as
    // FD FF and read back signed.
    struct {
        bool b;
        std::vector<int> list;
        const char* message;
        const char* sent;
    } cases[] = {
        {true, {}, "No frequencies", "B110E\nB35E\n"},
        {false, {}, "No frequencies", ""},
        {true, freqs_from(1, 513), "More than 512 frequencies", "B110E\nB35E\n"},
        {false, freqs_from(1, 600), "More than 512 frequencies", ""},
        // A 0 would end the analyzer's list early; 1001 is beyond its range.
        {true, {5, 0, 50}, "Frequency 0 out of range (1 - 1000)", "B110E\nB35E\n"},
        {false, {5, 1000, 1001}, "Frequency 1001 out of range (1 - 1000)", ""},
        {true, {-3}, "Frequency -3 out of range (1 - 1000)", "B110E\nB35E\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        fresh_screen();
        write_list(c.list);
        open_com1();
        memport_clear_sent(PORT_COM1);
        {
            FakeAnalyzer fake(c.b);
            c.b ? RandomSweep(EXCHANGE_FILE) : RandomSweep2(EXCHANGE_FILE);
        }
        ComClose();
        EXPECT_EQ(sent(), c.sent);
        EXPECT_TRUE(dos_exists(EXCHANGE_FILE));
        // The refused list is emptied out of the exchange file, so its bytes cannot be taken for
        // readings.
        EXPECT_EQ(slurp_bytes(EXCHANGE_FILE).size(), 0u);
        ASSERT_EQ(waits.size(), 1u);
        // The screen noted at the wait is searched, since the message has to be visible while the
        // user is asked for a key.
        EXPECT_NE(row_of(waits[0], 11).find(c.message), std::string::npos) << waits[0];
    }
}

// Unlike a refused list, one that cannot be opened ends the sweep before the exchange file is
// created.
TEST_F(Procedures, AMissingListCreatesNothing) {
    for (bool b : {true, false}) {
        fresh_screen();
        open_com1();
        {
            FakeAnalyzer fake(b);
            b ? RandomSweep("NOLIST") : RandomSweep2("NOLIST");
        }
        ComClose();
        EXPECT_FALSE(dos_exists(EXCHANGE_FILE));
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_NE(waits[0].find("500 - Can't open frequency file"), std::string::npos);
    }
}

// ---- Faults ----------------------------------------------------------------------

enum Fault { SILENT, MALFORMED, HANG_UP };

// A fault and the text the user is shown for it. Silence and a hang-up give the same message,
// while a reply that arrives without its "P" has its own.
struct FaultCase {
    Fault fault;
    const char* message;
};
const FaultCase fault_cases[] = {
    {SILENT, "RS232 fault!"},
    {MALFORMED, "Incomplete data message!"},
    {HANG_UP, "RS232 fault!"},
};

// The position counts replies from 1 over the whole run, across batches. Silence lasts from that
// reply on; the other two strike at that one reply.
void arm(FakeAnalyzer& fake, Fault fault, int at) {
    switch (fault) {
    case SILENT: fake.silent_from = at; break;
    case MALFORMED: fake.malformed_at = at; break;
    case HANG_UP: fake.hang_up_at = at; break;
    }
}

TEST_F(Procedures, ASingleOrDualRunKeepsTheReadingsTakenBeforeAFault) {
    for (const FaultCase& c : fault_cases) {
        // Even numbers are the 7300B procedures, odd ones the 7300's; 0 and 1 read one frequency,
        // 2 and 3 a pair.
        for (int proc = 0; proc < 4; proc++) {
            SCOPED_TRACE(std::string(c.message) + " procedure " + std::to_string(proc));
            // A hang-up takes the line down, so each round attaches a fresh one.
            memport_reset();
            memport_attach(PORT_COM1);
            fresh_screen();
            open_com1();
            {
                FakeAnalyzer fake(proc % 2 == 0);
                // With the fault at the third reply two readings are in the file; for a dual run
                // that is one complete pass.
                arm(fake, c.fault, 3);
                fake.after_reply = [](int n) {
                    // A way out for a run that carries on after a malformed reply: the key at
                    // reply 6 ends it, and the record count then fails the test instead of the
                    // loop going on forever.
                    if (n == 6) headless_key(' ');
                };
                if (proc == 0) OneSubject(50, 1);
                if (proc == 1) OneSubject2(50, 1);
                if (proc == 2) DualSweep(5, 50, 1);
                if (proc == 3) DualSweep2(5, 50, 1);
            }
            ComClose();
            EXPECT_EQ(records().size(), 2u);
            ASSERT_EQ(waits.size(), 1u);
            EXPECT_NE(row_of(waits[0], 11).find(c.message), std::string::npos) << waits[0];
            // The run must also let go of its file handle when it ends on a fault.
            EXPECT_EQ(GlobalHd, nullptr);
        }
    }
}

// A sweep is all or nothing: 49 good replies come before the fault, and none of them may be left
// in the file, unlike the single and dual runs above.
TEST_F(Procedures, ASweepThatFailsLeavesTheExchangeFileEmpty) {
    for (const FaultCase& c : fault_cases) {
        for (bool b : {true, false}) {
            SCOPED_TRACE(std::string(c.message) + (b ? " 7300B" : " 7300"));
            memport_reset();
            memport_attach(PORT_COM1);
            fresh_screen();
            write_list(freqs_from(100, 60));
            open_com1();
            {
                FakeAnalyzer fake(b);
                arm(fake, c.fault, 50);  // in the second or third batch
                b ? RandomSweep(EXCHANGE_FILE) : RandomSweep2(EXCHANGE_FILE);
            }
            ComClose();
            EXPECT_TRUE(dos_exists(EXCHANGE_FILE));
            EXPECT_EQ(slurp_bytes(EXCHANGE_FILE).size(), 0u);
            ASSERT_EQ(waits.size(), 1u);
            EXPECT_NE(row_of(waits[0], 11).find(c.message), std::string::npos) << waits[0];
        }
    }
}

TEST_F(Procedures, AnExchangeFileThatCannotBeWrittenIsToldAndEndsTheRun) {
    for (bool sweep : {false, true}) {
        SCOPED_TRACE(sweep ? "sweep" : "one reading");
        memport_reset();
        memport_attach(PORT_COM1);
        fresh_screen();
        // Set back for each round, or the failure of the first would satisfy the check in the
        // second.
        run_end = DRIVER_DONE;
        std::vector<uint8_t> left;
        {
            // Room for less than one record.
            FullDisk disk(20);
            // Only a disk that is really mounted has a directory to move to; otherwise the run
            // stays in the test's own directory.
            if (disk.mounted()) {
                ASSERT_EQ(chdir(disk.path().c_str()), 0);
            }
            // The list in a file of its own, which keeps its room.
            if (sweep) spit_bytes("list", {100, 0, 101, 0, 102, 0});
            if (disk.mounted()) {
                FILE* filler = fopen("filler", "wb");
                std::string block(512, 'x');
                // Blocks are written until the disk takes no more. The fflush matters: without it
                // a write could succeed into the stdio buffer and the full disk would go
                // unnoticed.
                while (fwrite(block.data(), 1, block.size(), filler) == block.size() && fflush(filler) == 0) {
                }
                fclose(filler);
            }
            open_com1();
            {
                FakeAnalyzer fake(true);
                sweep ? RandomSweep("list") : OneSubject(50, 0);
            }
            ComClose();
            // Read while the disk is still the working directory, because the file name is
            // relative.
            left = slurp_bytes(EXCHANGE_FILE);
            // The test leaves the disk before the FullDisk object goes out of scope, as a mount in
            // use as working directory is busy. The next round also starts from here.
            ASSERT_EQ(chdir(dir.path().c_str()), 0);
        }
        EXPECT_EQ(run_end, DRIVER_FAILED);
        EXPECT_EQ(GlobalHd, nullptr);
        // A sweep leaves none of its readings; nothing holds a whole record.
        EXPECT_LT(left.size(), size_t(RECORD1_SIZE));
        if (sweep) {
            EXPECT_EQ(left.size(), 0u);
        }
        // Told last: a sweep shows its readings before it writes them.
        ASSERT_FALSE(waits.empty());
        // The last wait is the one to check, because a sweep has already waited for a key on its
        // results page.
        EXPECT_NE(row_of(waits.back(), 11).find("Can't write the readings to _@KVN~#_"), std::string::npos)
            << waits.back();
    }
}

TEST_F(Procedures, AListRequestWaitsItsFullTimeOut) {
    write_list(freqs_from(100, 2));
    open_com1();
    uint32_t start = clock_ticks();
    {
        FakeAnalyzer fake(true);
        // The first reply still arrives, so the time-out is met in the middle of a list. The clock
        // is virtual, and the minutes pass without real waiting.
        fake.silent_from = 2;
        RandomSweep(EXCHANGE_FILE);
    }
    double waited = (clock_ticks() - start) / TICKS_PER_SECOND;
    // 12000 polls of one tick each.
    EXPECT_GT(waited, 600);
    // At about 18.2 ticks a second 12000 ticks are some 659 seconds, so the bounds admit one
    // time-out and not two.
    EXPECT_LT(waited, 700);
}

}  // namespace

namespace {

TEST_F(Procedures, EscStopsAListWaitAtOnceAndTheRunSaysSo) {
    // ESC some seconds into a silent wait, or typed while the analyzer is
    // still given its list: the sweep stops at once, with no box to dismiss.
    for (int press_at : {400, 5}) {
        for (bool b : {true, false}) {
            SCOPED_TRACE(std::string(b ? "7300B" : "7300") + " poll " + std::to_string(press_at));
            memport_reset();
            memport_attach(PORT_COM1);
            fresh_screen();
            run_end = DRIVER_DONE;
            write_list(freqs_from(100, 30));
            open_com1();
            // The counters are shared with the poll hook, which holds its own references to them
            // for as long as it is installed.
            auto polls = std::make_shared<int>(0);
            auto pressed = std::make_shared<uint32_t>(0);
            headless_on_poll([polls, pressed, press_at] {
                // The test for equality presses ESC exactly once, however many polls follow.
                if (++*polls == press_at) {
                    headless_key(KEY_CODE_ESC);
                    *pressed = clock_ticks();
                }
            });
            int next_requests = 0;
            {
                FakeAnalyzer fake(b);
                // For the early key the analyzer keeps answering, so only the ESC can be what
                // stops the sweep.
                if (press_at > 5) fake.silent_from = 2;
                b ? RandomSweep(EXCHANGE_FILE) : RandomSweep2(EXCHANGE_FILE);
                // Counts requests for a further record in either dialect; the opening "D@" or "Y@"
                // is not among them. It is done inside the block because the fake's command list
                // ends with it.
                for (const std::string& c : fake.commands) next_requests += c == "I@" || c == "N";
            }
            headless_on_poll(nullptr);
            ComClose();
            // Shows that the key was really pressed. The clock starts at 10:20:30, so a noted time
            // is never 0.
            ASSERT_NE(*pressed, 0u);
            if (press_at > 5) {
                // Less than a second, against the ten minutes and more that a silent list request
                // takes to time out.
                EXPECT_LT((clock_ticks() - *pressed) / TICKS_PER_SECOND, 1.0);
            } else {
                EXPECT_EQ(next_requests, 0) << "it stops at the list's first wait";
            }
            EXPECT_EQ(slurp_bytes(EXCHANGE_FILE).size(), 0u);
            // A stop by the user has its own value, apart from DRIVER_DONE and DRIVER_FAILED.
            EXPECT_EQ(run_end, DRIVER_STOPPED);
            EXPECT_EQ(headless_pending(), 0) << "the ESC is taken";
            // waits[0] is evaluated only when the check fails, so it is not reached with an empty
            // vector.
            EXPECT_TRUE(waits.empty()) << waits[0];
        }
    }
}

}  // namespace

namespace {

// The counterpart of the ESC test: another key at the same fifth poll must not stop the sweep. All
// thirty readings are stored, and the key is still queued for whoever reads the keyboard next.
TEST_F(Procedures, AKeyTypedWhileTheAnalyzerAnswersStaysWaitingForImputil) {
    for (bool b : {true, false}) {
        SCOPED_TRACE(b ? "7300B" : "7300");
        memport_reset();
        memport_attach(PORT_COM1);
        fresh_screen();
        measure_mode = 1;  // a continuous sweep of imputil
        write_list(freqs_from(100, 30));
        open_com1();
        auto polls = std::make_shared<int>(0);
        headless_on_poll([polls] {
            if (++*polls == 5) headless_key(' ');
        });
        {
            FakeAnalyzer fake(b);
            b ? RandomSweep(EXCHANGE_FILE) : RandomSweep2(EXCHANGE_FILE);
        }
        headless_on_poll(nullptr);
        ComClose();
        EXPECT_EQ(records().size(), 30u);
        // With a measure mode set no results page is shown, so nothing in the run takes the key.
        EXPECT_EQ(headless_pending(), 1);
        EXPECT_TRUE(waits.empty());
    }
}

}  // namespace
