// 7300drv against the simulated analyzer on a pseudo-terminal, on the real
// clock: the bytes the analyzer received, the exchange file, the screen, and
// the way each of its faults ends a run.
#include "driver_fixture.h"
#include "tests/support/sim_process.h"
#include "sweep_commands.h"

#include "platform/dosfs.h"
#include "tests/support/files.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Runs the driver's own main in this process against a simulator in another one. The two meet only
// through the terminal named in KAVREN_COM1, so a test calls start_sim before drive, and received
// only after drive has returned.
class SimRun : public DriverRun {
protected:
    void SetUp() override {
        DriverRun::SetUp();
        // The base set-up has chosen the virtual clock and in-memory ports. The simulator is a
        // separate process that lives in real time, so both are given up before a run.
        clock_use_real();
        memport_reset();
    }
    void TearDown() override {
        // A second stop after received or run_faults is normal: this one also covers a test that
        // left early on a failed assertion.
        sim.stop();
        unsetenv("KAVREN_COM1");
        headless_on_poll(nullptr);
        DriverRun::TearDown();
    }
    // The extra options follow the fixed ones. A failed start ends only this helper, since a fatal
    // gtest assertion returns from the function it stands in, not from the test.
    void start_sim(bool b, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--log", log_path, "--model", b ? "7300B" : "7300", "--baud", "9600"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_TRUE(sim.start(args));
        // The terminal's name is known only once the simulator runs, and the final 1 overwrites
        // the old value, which matters where one test starts several simulators in turn.
        setenv("KAVREN_COM1", sim.tty.c_str(), 1);
    }
    int drive(std::vector<const char*> args) {
        args.insert(args.begin(), "7300drv");
        return rs232exe_main(int(args.size()), args.data());
    }
    // Every byte the analyzer received; ends the simulator.
    std::string received() {
        // The simulator is ended before its log is read, so nothing is added to the log during the
        // reading. The next case needs a new start_sim.
        sim.stop();
        return slurp(log_path);
    }
    // Presses a key at the n-th test for one (ends a continuous run).
    static void key_at_poll(int n) {
        // The count is shared with the callback because it must outlive this call. With n = 3 the
        // first two polls do nothing, the third presses a space, and later polls press nothing
        // more, since the count equals n only once.
        auto count = std::make_shared<int>(0);
        headless_on_poll([count, n] {
            if (++*count == n) headless_key(' ');
        });
    }
    // The error box of the first wait for a key, "" when there was none.
    std::string first_box() { return waits.empty() ? "" : row_of(waits[0], 11); }

    SimProcess sim;
    // The base class's directory is built before this member, so its path can be used here.
    std::string log_path = dir.path() + "/sim.log";
};

// A body reading as the analyzer gives it: positive resistance and phase, a
// magnitude that agrees with R and X.
void expect_body_reading(const RECORD1& rec, int freq) {
    EXPECT_EQ(rec.frequency, freq);
    EXPECT_GT(rec.resistance, 100);
    EXPECT_GT(rec.phase, 0);
    // The tolerance is one per cent of the impedance: R 500 and X -60 give a magnitude of about
    // 503.6, so the reported figure may be off by about 5.
    EXPECT_NEAR(rec.impedance, std::hypot(rec.resistance, rec.reactance), 0.01 * rec.impedance);
}

const char* const ONE_RATE = "1";  // 9600 baud, where the simulator listens

TEST_F(SimRun, SingleReadingsInBothDialects) {
    // The 7300B's commands end in a line feed, the 7300's run together. "A150E" is not 150 kHz but
    // the command "A1" followed by the frequency 50.
    struct {
        bool b;
        const char* received;
    } cases[] = {{true, "B110E\nB35E\nA150E\nD@\n"}, {false, "S50E@"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received);
        // Clears the noted waits, so that the count of one below belongs to this case alone.
        fresh_screen();
        // The log is compared as a whole, so no bytes of the case before may be left in it.
        std::remove(log_path.c_str());
        start_sim(c.b);
        EXPECT_EQ(drive({"SINGLE", "50", "0", ONE_RATE, "0", c.b ? "1" : "0"}), 0);
        EXPECT_EQ(received(), c.received);
        std::vector<RECORD1> recs = records();
        ASSERT_EQ(recs.size(), 1u);
        expect_body_reading(recs[0], 50);
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_NE(row_of(waits[0], 10).find("MEASUREMENT"), std::string::npos);
        EXPECT_EQ(row_of(waits[0], 16).substr(3 + 13, 5), "50KHz");
    }
}

TEST_F(SimRun, ContinuousReadingsUntilAKey) {
    struct {
        bool b;
        const char* received;
    } cases[] = {{true, "B110E\nB35E\nA0100E\nD@\n@\n@\n"}, {false, "S100E@@@"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received);
        fresh_screen();
        std::remove(log_path.c_str());
        start_sim(c.b);
        // The key comes at the third poll, which gives three requests and three records. In the
        // 7300B's dialect the first request is "D@" and the following ones are a bare "@".
        key_at_poll(3);
        drive({"CONTINUE", "100", "0", ONE_RATE, "0", c.b ? "1" : "0"});
        EXPECT_EQ(received(), c.received);
        std::vector<RECORD1> recs = records();
        ASSERT_EQ(recs.size(), 3u);
        for (const RECORD1& r : recs) expect_body_reading(r, 100);
        EXPECT_TRUE(waits.empty());
    }
}

// "A25E500E" is "A2" with the frequencies 5 and 500. The 7300B is asked with "D@" and then "I@",
// the 7300 with one "N" for each reading.
TEST_F(SimRun, DualReadingsInBothDialects) {
    struct {
        bool b;
        const char* received;
    } cases[] = {{true, "B110E\nB35E\nA25E500E\nD@\nI@\n"}, {false, "W5E500ENN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.received);
        fresh_screen();
        std::remove(log_path.c_str());
        start_sim(c.b);
        drive({"DUAL", "5", "500", "0", ONE_RATE, "0", c.b ? "1" : "0"});
        EXPECT_EQ(received(), c.received);
        std::vector<RECORD1> recs = records();
        ASSERT_EQ(recs.size(), 2u);
        expect_body_reading(recs[0], 5);
        expect_body_reading(recs[1], 500);
        // Tissue conducts better at the higher frequency.
        EXPECT_GT(recs[0].resistance, recs[1].resistance);
        char ratio[16];
        // The expected text is worked out from the stored records, so the screen and the exchange
        // file must agree to six decimals: 690 over 437.5 would show as 1.577143.
        snprintf(ratio, sizeof ratio, "%8.6f", recs[0].resistance / recs[1].resistance);
        EXPECT_EQ(screen_text(22, 13, 11), "5KHz/500KHz");
        EXPECT_EQ(screen_text(22, 28, 8), ratio);
    }
}

// The batch boundaries, one list length per test so that they can run side
// by side: a list takes about a fifth of a second per frequency.
class SimSweep : public SimRun {
protected:
    // Needs n of at least 2, as n - 1 is a divisor. The frequencies run evenly in the logarithm
    // from 1 to 1000, and rounding repeats low ones: with 22 the first two are both 1. Repeats
    // stay in the list and each must give its own record.
    void sweep(bool b, int n) {
        std::vector<int> f;
        for (int i = 0; i < n; i++) f.push_back(int(std::lround(std::pow(10.0, 3.0 * i / (n - 1)))));
        write_list(f);
        start_sim(b);
        drive({"SWEEP", EXCHANGE_FILE, "0", ONE_RATE, "0", b ? "1" : "0"});
        EXPECT_EQ(received(), b ? b_sweep_commands(f) : sweep_commands_7300(f));
        std::vector<RECORD1> recs = records();
        ASSERT_EQ(int(recs.size()), n);
        for (int i = 0; i < n; i++) expect_body_reading(recs[i], f[i]);
        // More than nine readings: the pager, left with ESC.
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_NE(row_of(waits[0], 7).find("MEASUREMENT"), std::string::npos);
        EXPECT_NE(row_of(waits[0], 24).find("Use PgUp, PgDn"), std::string::npos);
        EXPECT_NE(row_of(waits[0], 13).find(std::to_string(f[0]) + "KHz"), std::string::npos);
    }
};

// With 48 frequencies the batch is fetched by "D@" and 47 "I@", and no end record is asked for.
// The 49th opens a second batch of one, whose single "I@" fetches the end record.
TEST_F(SimSweep, OneFullBatchOfThe7300B) { sweep(true, 48); }
TEST_F(SimSweep, A7300BBatchAndTheEndRecord) { sweep(true, 49); }
// Here a batch is 22: "Y@" and 21 "N". With 23, the second batch is "Y@" for the last frequency
// and one "N" for the end record.
TEST_F(SimSweep, OneFullBatchOfThe7300) { sweep(false, 22); }
TEST_F(SimSweep, A7300BatchAndTheEndRecord) { sweep(false, 23); }

// ---- Faults ------------------------------------------------------------------------

struct SimFault {
    const char* name;
    std::vector<std::string> options;
    bool b;
    // Cases give only the mode and its frequencies; run_faults appends the other four.
    std::vector<const char*> args;  // after the mode's frequencies: port, rate, mode, model
    const char* message;            // nullptr: the run succeeds
    int records;                    // -1: the sweep's whole list of 12
};

class SimFaults : public SimRun {
protected:
    void run_faults(const std::vector<SimFault>& cases);
};

TEST_F(SimFaults, SingleAndDualRunsKeepWhatCameBeforeTheFault) {
    // Replies count from 1, so a fault at reply n leaves n - 1 records: silence from the third
    // leaves 2. A pause of 0.4 seconds within a reply makes it incomplete, one of 0.02 is
    // tolerated.
    run_faults({
        {"never answers", {"--silent-from", "1"}, true, {"SINGLE", "50"},
         "RS232 fault! No reply at 9600 baud: check the analyzer's rate and cable.", 0},
        {"falls silent", {"--silent-from", "3"}, false, {"CONTINUE", "50"},
         "RS232 fault! The analyzer stopped answering.", 2},
        {"answers late", {"--late-at", "2", "--late-by", "4"}, true, {"DUAL", "5", "500"}, "RS232 fault!", 1},
        {"pauses mid-reply", {"--split-at", "1", "--split-pause", "0.4"}, true, {"SINGLE", "50"},
         "Incomplete data message!", 0},
        {"pauses briefly", {"--split-at", "0", "--split-pause", "0.02"}, false, {"DUAL", "5", "500"}, nullptr, 2},
        {"truncates", {"--truncate-at", "1"}, false, {"SINGLE", "50"}, "Incomplete data message!", 0},
        // "  50KHz R ... P  +x.xx": character 46 lies inside the phase number.
        {"pauses inside the phase", {"--split-at", "1", "--split-offset", "46", "--split-pause", "0.4"},
         false, {"SINGLE", "50"}, "Incomplete data message!", 0},
        {"is cut inside the phase", {"--truncate-at", "2", "--truncate-offset", "46"}, false,
         {"DUAL", "5", "500"}, "Incomplete data message!", 1},
        {"garbles", {"--malformed-at", "2"}, false, {"DUAL", "5", "500"}, "Incomplete data message!", 1},
        {"closes the line", {"--stop-at", "2"}, true, {"CONTINUE", "50"},
         "RS232 fault! The line was closed at the analyzer's end.", 1},
    });
}

TEST_F(SimFaults, ASweepThatFailsLeavesNoReadings) {
    // Good replies before the fault do not count here: seven arrive before the garbled eighth, yet
    // no record is kept. A reading of zero is no fault, and that sweep keeps its whole list.
    run_faults({
        {"garbles a list", {"--malformed-at", "8"}, true, {"SWEEP", EXCHANGE_FILE}, "Incomplete data message!", 0},
        {"truncates a list", {"--truncate-at", "5"}, false, {"SWEEP", EXCHANGE_FILE}, "Incomplete data message!", 0},
        {"closes mid-list", {"--stop-at", "7"}, true, {"SWEEP", EXCHANGE_FILE}, "RS232 fault!", 0},
        {"closes mid-list", {"--stop-at", "9"}, false, {"SWEEP", EXCHANGE_FILE}, "RS232 fault!", 0},
        {"reads zero", {"--zero", "500"}, true, {"SWEEP", EXCHANGE_FILE}, nullptr, -1},
    });
}

void SimFaults::run_faults(const std::vector<SimFault>& cases) {
    for (const SimFault& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_screen();
        // Written for single and dual runs too: the file then starts out holding a list, and an
        // expected count of 0 shows that the run replaced it.
        write_list({5, 10, 20, 50, 100, 200, 300, 400, 500, 600, 800, 1000});
        start_sim(c.b, c.options);
        std::vector<const char*> args = c.args;
        // Port, rate, mode and model, in that order: a dual case for the 7300B becomes DUAL 5 500
        // 0 1 1 1.
        for (const char* a : {"0", ONE_RATE, "1", c.b ? "1" : "0"}) args.push_back(a);
        time_t start = time(nullptr);
        drive(args);
        EXPECT_LT(time(nullptr) - start, 30);
        std::vector<RECORD1> recs = records();
        EXPECT_TRUE(dos_exists(EXCHANGE_FILE));
        if (c.records >= 0) {
            EXPECT_EQ(int(recs.size()), c.records);
        } else {
            ASSERT_EQ(recs.size(), 12u);
            // Index 8 is the 500 of the list above; its neighbour at 400 shows that the zero did
            // not spread.
            EXPECT_EQ(recs[8].frequency, 500);
            EXPECT_EQ(recs[8].resistance, 0.0f);
            EXPECT_GT(recs[7].resistance, 0.0f);
        }
        // Each expected message holds a "!", so its absence from the box's row stands for success,
        // whether or not the run waited for a key.
        if (c.message)
            EXPECT_NE(first_box().find(c.message), std::string::npos) << (waits.empty() ? "" : waits[0]);
        else
            EXPECT_EQ(first_box().find("!"), std::string::npos) << (waits.empty() ? "" : waits[0]);
        sim.stop();
    }
}

TEST_F(SimRun, ZeroReadingsShowNoRatio) {
    start_sim(true, {"--zero", "500"});
    drive({"DUAL", "5", "500", "0", ONE_RATE, "0", "1"});
    std::vector<RECORD1> recs = records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].resistance, 0.0f);
    // The second resistance would be the divisor of the ratio, so placeholders stand in all three
    // ratio fields.
    EXPECT_EQ(screen_text(22, 28, 9), "X.XXXXXXX");
    EXPECT_EQ(screen_text(22, 40, 9), "X.XXXXXXX");
    EXPECT_EQ(screen_text(22, 52, 9), "X.XXXXXXX");
}

TEST_F(SimRun, AnAnalyzerAtAnotherRateIsNotHeard) {
    start_sim(true);
    // The text names the rate the driver was told to use, not the analyzer's. An analyzer that
    // falls silent after some replies gets a different message, as the fault cases show.
    drive({"SINGLE", "50", "0", "0", "0", "1"});  // 19200 baud
    EXPECT_EQ(records().size(), 0u);
    // The likely cause: the line is silent from the first request on.
    EXPECT_NE(first_box().find("RS232 fault! No reply at 19200 baud: check the analyzer's rate and cable."),
              std::string::npos)
        << first_box();
}

}  // namespace
