// 7300drv's command line: which port, rate and procedure a run gets, and the
// command lines that are refused before anything is touched.
#include "driver_fixture.h"
#include "fake_analyzer.h"
#include "tests/support/as_nobody.h"

#include "console/dos_bios.h"
#include "platform/dosfs.h"

#include <cstdlib>
#include <grp.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the driver's entry point in process with a made-up command line, then looks at the port,
// the bytes sent, the exchange file, the message boxes in waits and the exit status.
class CommandLine : public DriverRun {
protected:
    // Takes the arguments by value because the program name is inserted in front, which must not
    // alter a caller's table. The text put on row 24 gives the driver something to clear; without
    // it the checks for a blank row would prove nothing.
    int run(std::vector<const char*> args) {
        args.insert(args.begin(), "7300drv");
        putstr(24, 0, "imputil's last line", ATTR_NORMAL);
        return rs232exe_main(int(args.size()), args.data());
    }
    // The environment outlives a test, so a device name set by one of them would otherwise
    // redirect COM1 for the next.
    void TearDown() override {
        unsetenv("KAVREN_COM1");
        DriverRun::TearDown();
    }
    // The block starts zeroed and port 0 counts as closed, so this also answers false if ComParam
    // leaves the block alone.
    static bool port_open() {
        C_param p{};
        ComParam(&p);
        return p.port != 0;
    }
    // Put in the exchange file before a run to tell the outcomes apart: a refused command line
    // leaves these bytes as they are, while a port that fails to open or refuses its rate leaves
    // the file empty.
    const std::vector<uint8_t> list_bytes = {0x0A, 0x00, 0x64, 0x00};
};

TEST_F(CommandLine, SingleOpensTheConfiguredPortAndRunsThe7300BProcedure) {
    C_param seen{};
    {
        FakeAnalyzer fake(true);
        // The port settings have to be copied while the analyzer is replying, because the port is
        // closed again by the time run returns.
        fake.after_reply = [&](int) { ComParam(&seen); };
        EXPECT_EQ(run({"SINGLE", "50", "0", "1", "0", "1"}), 0);
    }
    EXPECT_EQ(seen.port, PORT_COM1);
    EXPECT_EQ(seen.divisor, DIV_9600);
    EXPECT_EQ(seen.lcr, LCR_8N1);
    EXPECT_EQ(seen.rx_size, 256);
    EXPECT_EQ(seen.tx_size, 256);
    EXPECT_EQ(seen.handshake, 18);
    EXPECT_EQ(seen.threshold, 500);
    // A1 is followed by the one frequency, 50E; the dual run in the next test sends A2 with 5E and
    // 500E.
    EXPECT_EQ(sent(), "B110E\nB35E\nA150E\nD@\n");
    EXPECT_EQ(records().size(), 1u);
    EXPECT_FALSE(port_open());
    EXPECT_EQ(screen_row(24), std::string(80, ' '));
}

TEST_F(CommandLine, PortsRatesAndModels) {
    // After the frequencies come the port index, the baud index, the measure mode and the model.
    // The dual modes take two frequencies, which shifts the rest by one. Baud indexes 0 to 4 mean
    // 19200, 9600, 4800, 2400 and 1200, and among these cases only model 1 uses the procedure that
    // starts with B.
    struct {
        std::vector<const char*> args;
        uint16_t port;
        uint16_t divisor;
        const char* sent;
        int16_t measure_mode;
    } cases[] = {
        {{"SINGLE", "50", "0", "0", "0", "0"}, PORT_COM1, DIV_19200, "S50E@", 0},
        {{"CONTINUE", "50", "1", "2", "0", "2"}, PORT_COM2, DIV_4800, "S50E@", 0},
        {{"DUAL", "5", "500", "1", "3", "0", "-1"}, PORT_COM2, DIV_2400, "W5E500ENN", 0},
        {{"DUALC", "5", "500", "0", "4", "0", "1"}, PORT_COM1, DIV_1200, "B110E\nB35E\nA25E500E\nD@\nI@\n", 0},
        {{"SWEEP", EXCHANGE_FILE, "0", "1", "1", "1"}, PORT_COM1, DIV_9600, nullptr, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        fresh_screen();
        write_list({10, 100});
        // Clears both ports' logs, so that bytes sent in an earlier case can't be taken for this
        // one's.
        memport_clear_sent(PORT_COM1);
        memport_clear_sent(PORT_COM2);
        C_param seen{};
        {
            // The fake has to speak the procedure the case expects, told by the leading B. The
            // sweep has no expected text and uses the B procedure too.
            FakeAnalyzer fake(c.sent ? c.sent[0] == 'B' : true, c.port);
            fake.after_reply = [&](int) {
                ComParam(&seen);
                headless_key(' ');  // ends a continuous run after its first pass
            };
            EXPECT_EQ(run(c.args), 0);
        }
        EXPECT_EQ(seen.port, c.port);
        EXPECT_EQ(seen.divisor, c.divisor);
        if (c.sent) {
            EXPECT_EQ(sent(c.port), c.sent);
        }
        EXPECT_EQ(measure_mode, c.measure_mode);
        EXPECT_FALSE(records().empty());
        EXPECT_FALSE(port_open());
    }
}

TEST_F(CommandLine, AnUnknownModeTouchesNothing) {
    // Modes are matched with their case, so "single" and "Sweep" are unknown. Unlike a bad
    // argument, an unknown mode brings up no message, yet row 24 is still cleared.
    for (const char* mode : {"single", "Sweep", "MEASURE", ""}) {
        SCOPED_TRACE(mode);
        spit_bytes(EXCHANGE_FILE, list_bytes);
        EXPECT_NE(run({mode, "50", "0", "1", "0", "1"}), 0);
        EXPECT_EQ(sent(), "");
        EXPECT_EQ(slurp_bytes(EXCHANGE_FILE), list_bytes);
        EXPECT_EQ(screen_row(24), std::string(80, ' '));
        EXPECT_TRUE(waits.empty());
    }
    // With no arguments the driver sees only its own name.
    EXPECT_NE(run({}), 0);
}

TEST_F(CommandLine, ABadCommandLineIsRefusedBeforeAPortIsOpened) {
    // The rows follow the checks: count, number format, range, then the two indexes. The short
    // DUAL line has as many arguments as a complete SINGLE one, so the count depends on the mode.
    // "5O" ends in a letter. A baud index of 40000 is reported as out of range, not as a bad
    // index, so the range check comes first.
    struct {
        std::vector<const char*> args;
        const char* reason;
    } cases[] = {
        {{"SINGLE", "50", "0", "1", "0"}, "arguments missing"},
        {{"SWEEP"}, "arguments missing"},
        {{"DUAL", "5", "500", "0", "1", "0"}, "arguments missing"},
        {{"SINGLE", "5O", "0", "1", "0", "1"}, "frequency is not a number"},
        {{"DUALC", "5", "", "0", "1", "0", "1"}, "frequency is not a number"},
        {{"SINGLE", "70000", "0", "1", "0", "1"}, "frequency is out of range"},
        {{"DUAL", "5", "-99999999999999999999", "0", "1", "0", "1"}, "frequency is out of range"},
        {{"SINGLE", "50", "0", "40000", "0", "1"}, "argument is out of range"},
        {{"SINGLE", "50", "x", "1", "0", "1"}, "argument is not a number"},
        {{"SWEEP", EXCHANGE_FILE, "0", "1", "0", "1.5"}, "argument is not a number"},
        {{"SINGLE", "50", "2", "1", "0", "1"}, "host port index must be 0 or 1"},
        {{"SINGLE", "50", "-1", "1", "0", "1"}, "host port index must be 0 or 1"},
        {{"SWEEP", EXCHANGE_FILE, "0", "5", "0", "1"}, "baud index must be 0 to 4"},
        {{"CONTINUE", "50", "1", "-1", "0", "1"}, "baud index must be 0 to 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        fresh_screen();
        spit_bytes(EXCHANGE_FILE, list_bytes);
        EXPECT_NE(run(c.args), 0);
        EXPECT_EQ(sent(PORT_COM1), "");
        EXPECT_EQ(sent(PORT_COM2), "");
        EXPECT_EQ(slurp_bytes(EXCHANGE_FILE), list_bytes);
        // Must be an ASSERT, as the next line reads waits[0], which does not exist when no message
        // was shown.
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_NE(waits[0].find(std::string("Bad command line: ") + c.reason), std::string::npos) << waits[0];
    }
}

TEST_F(CommandLine, APortThatCannotBeOpenedEndsTheRunWithNoRecords) {
    memport_reset();  // COM1 is a device again
    // Written by relative name but opened through dir.path(), so the test counts on the temporary
    // directory being the current one. The file can be opened but is no terminal, which has to
    // fail just like a missing device.
    std::ofstream("plainfile") << "not a tty";
    for (std::string dev : {dir.path() + "/nodevice", dir.path() + "/plainfile"}) {
        SCOPED_TRACE(dev);
        fresh_screen();
        setenv("KAVREN_COM1", dev.c_str(), 1);
        spit_bytes(EXCHANGE_FILE, list_bytes);
        EXPECT_NE(run({"SWEEP", EXCHANGE_FILE, "0", "1", "0", "1"}), 0);
        // The frequency list must not stay behind, or whoever reads the file next could take it
        // for records.
        EXPECT_EQ(slurp_bytes(EXCHANGE_FILE).size(), 0u);
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_NE(waits[0].find("Can't open COM1 (" + dev + ")"), std::string::npos) << waits[0];
        // A device that is not there says so, on a line of its own when it
        // does not fit beside the path.
        if (dev.find("nodevice") != std::string::npos) {
            EXPECT_NE(waits[0].find("no such device; is the adapter plugged in?"), std::string::npos) << waits[0];
        }
        EXPECT_FALSE(port_open());
    }
    // The short path of a USB adapter that is not plugged in: one line.
    fresh_screen();
    setenv("KAVREN_COM1", "/dev/ttyUSB9", 1);
    EXPECT_NE(run({"SINGLE", "50", "0", "1", "0", "1"}), 0);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_NE(waits[0].find("Can't open COM1 (/dev/ttyUSB9): no such device; is the adapter plugged in?"),
              std::string::npos)
        << waits[0];
}

// Here the device opens but rejects the rate. The run must still end as not run, with nothing
// sent, the list emptied and the port closed again.
TEST_F(CommandLine, ARateTheDeviceRefusesEndsTheRunBeforeAnythingIsSent) {
    memport_refuse(PORT_COM1, DIV_9600, 0);
    spit_bytes(EXCHANGE_FILE, list_bytes);
    EXPECT_EQ(run({"SWEEP", EXCHANGE_FILE, "0", "1", "0", "1"}), DRIVER_NOT_RUN);
    EXPECT_EQ(sent(), "");
    EXPECT_EQ(slurp_bytes(EXCHANGE_FILE).size(), 0u);
    ASSERT_EQ(waits.size(), 1u);
    std::string told = std::string("COM1 (") + ComDevice(PORT_COM1) + ") refused 9600 baud, 8-N-1";
    EXPECT_NE(row_of(waits[0], 11).find(told), std::string::npos) << waits[0];
    EXPECT_FALSE(port_open());
}

TEST_F(CommandLine, TheExitStatusSaysHowTheRunEnded) {
    struct {
        const char* what;
        std::vector<const char*> args;
        // The reply from which the fake falls silent: 1 means it does not answer at all, 0 that it
        // answers throughout.
        int silent_from;
        bool esc;
        int status;
    } cases[] = {
        {"measured", {"SINGLE", "50", "0", "1", "0", "1"}, 0, false, DRIVER_DONE},
        {"no reply", {"SINGLE", "50", "0", "1", "0", "1"}, 1, false, DRIVER_FAILED},
        {"stopped", {"SWEEP", EXCHANGE_FILE, "0", "1", "1", "1"}, 0, true, DRIVER_STOPPED},
        {"unknown mode", {"single", "50", "0", "1", "0", "1"}, 0, false, DRIVER_NOT_RUN},
        {"bad line", {"SINGLE", "x", "0", "1", "0", "1"}, 0, false, DRIVER_NOT_RUN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_screen();
        spit_bytes(EXCHANGE_FILE, list_bytes);
        // Queued before the run, so the sweep finds ESC already waiting.
        if (c.esc) headless_key(KEY_CODE_ESC);
        FakeAnalyzer fake(true);
        fake.silent_from = c.silent_from;
        EXPECT_EQ(run(c.args), c.status);
    }
}

// A port whose device this user may not open says what the operator can do
// about it. Tests run as root, whom no permission stops, so the run is made
// by a child that has become the user nobody.
TEST_F(CommandLine, APortThisUserMayNotOpenAsksForReadAndWriteAccess) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    // The device's owner, group and mode, and which of them keeps this user
    // (nobody, group 65534) out.
    struct {
        gid_t group;
        mode_t mode;
        const char* told;
    } cases[] = {
        {0, 0600, ": others may not read and write it"},
        {65534, 0600, ": its group may not read and write it"},
        {0, 0660, ": you are not in the group root"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        memport_reset();
        char slave[128];
        int master = open_root_only_pty(slave, sizeof slave);
        ASSERT_GE(master, 0);
        ASSERT_EQ(chown(slave, 0, c.group), 0);
        ASSERT_EQ(chmod(slave, c.mode), 0);
        ASSERT_EQ(chmod(".", 0777), 0);  // the child writes its exchange file here
        setenv("KAVREN_COM1", slave, 1);
        fresh_screen();
        char mode[8];
        snprintf(mode, sizeof mode, "%03o", unsigned(c.mode));
        // Falls back to the number where the system has no name for group 65534.
        std::string group = c.group == 0 ? "root" : getgrgid(c.group) ? getgrgid(c.group)->gr_name : "65534";
        std::string second = "owner root, group " + group + ", mode " + mode + c.told;
        // The checks run in a child process, where a failed EXPECT would not reach this one. The
        // child therefore returns 0 or 1 and prints the message it got when that was not the
        // expected one.
        int status = run_as_nobody([&] {
            int rc = run({"SINGLE", "50", "0", "1", "0", "1"});
            bool told = waits.size() == 1 &&
                        waits[0].find(std::string("Can't open COM1 (") + slave + "): no read and write access") !=
                            std::string::npos &&
                        waits[0].find(second) != std::string::npos;
            if (!told && !waits.empty()) fprintf(stderr, "%s\n", waits[0].c_str());
            return rc != 0 && told ? 0 : 1;
        });
        // Closed before the possible skip, which leaves the test at once and would otherwise leak
        // the descriptor. It stays open until then so that the terminal exists while the child
        // tries it.
        close(master);
        if (status == AS_NOBODY_UNAVAILABLE) GTEST_SKIP() << "cannot become the user nobody here";
        EXPECT_EQ(status, 0);
    }
}

}  // namespace
