// Printers as files and commands, and child programs.
#include "platform/printer.h"
#include "platform/process.h"

#include "tests/support/files.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void write_script(const std::string& path, const std::string& body) {
    std::ofstream out(path);
    out << "#!/bin/sh\n" << body << "\n";
    out.close();
    chmod(path.c_str(), 0755);
}

void print(int port, const char* text) {
    for (const char* p = text; *p; p++) lpt_write(port, *p);
}

class Printer : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"KAVREN_LPT1", "KAVREN_LPT2", "KAVREN_LPT3"}) unsetenv(v);
    }
    void TearDown() override {
        for (int p = 0; p < 3; p++) lpt_close(p);
        SetUp();
    }
    TempDir dir;
};

}  // namespace

TEST_F(Printer, FileDestinationAppends) {
    std::string out = dir.path() + "/lpt2.txt";
    std::ofstream(out) << "earlier\n";
    setenv("KAVREN_LPT2", out.c_str(), 1);
    EXPECT_EQ(lpt_status(1), 0x90);
    print(1, "line\r\n");
    EXPECT_EQ(lpt_write(1, 0), 0x90);
    lpt_close(1);
    EXPECT_EQ(slurp(out), std::string("earlier\nline\r\n") + '\0');

    // A file that does not exist yet is created.
    setenv("KAVREN_LPT3", (dir.path() + "/new.prn").c_str(), 1);
    EXPECT_EQ(lpt_status(2), 0x90);
    print(2, "x");
    lpt_close(2);
    EXPECT_EQ(slurp(dir.path() + "/new.prn"), "x");
}

TEST_F(Printer, CommandDestinationGetsTheBytesOnItsInput) {
    std::string out = dir.path() + "/piped.txt";
    write_script(dir.path() + "/catto", "cat > " + out);
    std::string setting = "|" + dir.path() + "/catto";
    setenv("KAVREN_LPT1", setting.c_str(), 1);
    EXPECT_EQ(lpt_status(0), 0x90);
    print(0, "page one\f");
    lpt_close(0);  // the command sees the end of its input and finishes
    EXPECT_EQ(slurp(out), "page one\f");
}

TEST_F(Printer, EachPrintOutIsAJobOfItsOwnAndAFailedOneIsTold) {
    // Every job the command gets is kept as a numbered file.
    write_script(dir.path() + "/spool", "n=$(ls " + dir.path() + " | grep -c '^job') ; cat > " + dir.path() +
                                            "/job$n");
    setenv("KAVREN_LPT1", ("|" + dir.path() + "/spool").c_str(), 1);
    print(0, "first");
    EXPECT_EQ(lpt_close(0), 0);
    // Handed over at the close, not when the program ends.
    EXPECT_EQ(slurp(dir.path() + "/job0"), "first");
    print(0, "second");
    EXPECT_EQ(lpt_close(0), 0);
    EXPECT_EQ(slurp(dir.path() + "/job1"), "second");

    // A command that refuses the job (lp with no printer, say).
    write_script(dir.path() + "/refuses", "cat > /dev/null; exit 1");
    setenv("KAVREN_LPT1", ("|" + dir.path() + "/refuses").c_str(), 1);
    print(0, "third");
    EXPECT_EQ(lpt_close(0), -1);
    // A write that failed within the print-out, though later ones went on.
    setenv("KAVREN_LPT1", (dir.path() + "/gone/lpt1.out").c_str(), 1);
    print(0, "x");
    setenv("KAVREN_LPT1", (dir.path() + "/lpt1.out").c_str(), 1);
    print(0, "y");
    EXPECT_EQ(lpt_close(0), -1);
    // The failure belongs to that print-out only.
    print(0, "z");
    EXPECT_EQ(lpt_close(0), 0);
    EXPECT_EQ(slurp(dir.path() + "/lpt1.out"), "yz");
}

TEST_F(Printer, UnusableDestinationsReportATimeOut) {
    setenv("KAVREN_LPT1", "|no-such-printer-command", 1);
    setenv("KAVREN_LPT2", (dir.path() + "/no/such/dir/out.prn").c_str(), 1);
    for (int port : {0, 1, 2}) {  // LPT3 has no setting at all
        EXPECT_TRUE(lpt_status(port) & LPT_TIMEOUT) << port;
        EXPECT_NE(lpt_status(port), 0x90);
        EXPECT_TRUE(lpt_write(port, 'x') & LPT_TIMEOUT) << port;
    }
    EXPECT_TRUE(lpt_status(5) & LPT_TIMEOUT);

    // A command that stops reading makes later writes fail, not the program.
    write_script(dir.path() + "/quits", "exit 0");
    setenv("KAVREN_LPT1", ("|" + dir.path() + "/quits").c_str(), 1);
    int status = 0x90;
    for (int i = 0; i < 200000 && status == 0x90; i++) status = lpt_write(0, 'x');
    EXPECT_TRUE(status & LPT_TIMEOUT);
}

// The read-only rule of every other file holds for a printer file too, for
// root as well: no owner write bit, no print-out.
TEST_F(Printer, ReadOnlyDestinationsAreRefused) {
    std::string ro_file = dir.path() + "/ro.prn";
    spit(ro_file, "kept");
    chmod(ro_file.c_str(), 0444);
    fs::create_directory(dir.path() + "/rodir");
    chmod((dir.path() + "/rodir").c_str(), 0555);
    setenv("KAVREN_LPT1", ro_file.c_str(), 1);
    setenv("KAVREN_LPT2", (dir.path() + "/rodir/new.prn").c_str(), 1);
    for (int port : {0, 1}) {
        EXPECT_TRUE(lpt_status(port) & LPT_TIMEOUT) << port;
        EXPECT_TRUE(lpt_write(port, 'x') & LPT_TIMEOUT) << port;
        EXPECT_EQ(lpt_close(port), -1) << port;
    }
    EXPECT_EQ(slurp(ro_file), "kept");
    EXPECT_FALSE(fs::exists(dir.path() + "/rodir/new.prn"));
    chmod((dir.path() + "/rodir").c_str(), 0755);
}

// A command slow to take its print-out keeps the program waiting: the wait
// hook is asked meanwhile, and giving up ends the command and the job.
TEST_F(Printer, AWaitingPrintOutCanBeGivenUp) {
    static int asked;
    std::string out = dir.path() + "/slow.txt";
    write_script(dir.path() + "/slow", "sleep 1; cat > " + out);
    setenv("KAVREN_LPT1", ("|" + dir.path() + "/slow").c_str(), 1);
    // Asked while it waits; going on waiting hands the whole job over.
    asked = 0;
    lpt_on_wait([](int port) { return port == 0 ? (asked++, 0) : 1; });
    print(0, "all of it");
    EXPECT_EQ(lpt_close(0), 0);
    EXPECT_GT(asked, 0);
    EXPECT_EQ(slurp(out), "all of it");

    // A command that takes nothing: the blocks fill its pipe, and giving up
    // there drops the rest of the print-out.
    write_script(dir.path() + "/stuck", "exec sleep 30");
    setenv("KAVREN_LPT1", ("|" + dir.path() + "/stuck").c_str(), 1);
    asked = 0;
    lpt_on_wait([](int) { return ++asked >= 2 ? 1 : 0; });
    int status = 0x90;
    for (int i = 0; i < 1 << 20 && !(status & LPT_ABANDONED); i++) status = lpt_write(0, 'x');
    EXPECT_TRUE(status & LPT_ABANDONED);
    EXPECT_FALSE(status & LPT_TIMEOUT);
    EXPECT_TRUE(lpt_write(0, 'y') & LPT_ABANDONED);
    EXPECT_EQ(lpt_close(0), LPT_JOB_ABANDONED);
    // The next print-out is a job of its own again.
    lpt_on_wait(nullptr);
    setenv("KAVREN_LPT1", (dir.path() + "/after.txt").c_str(), 1);
    print(0, "next");
    EXPECT_EQ(lpt_close(0), 0);
    EXPECT_EQ(slurp(dir.path() + "/after.txt"), "next");
}

// Giving a print-out up ends what the command started as well: a script's
// printer program, even one that takes no notice of SIGTERM.
TEST_F(Printer, GivingUpEndsTheCommandsChildrenToo) {
    std::string pids = dir.path() + "/pids";
    write_script(dir.path() + "/spool",
                 "sh -c 'trap \"\" TERM; echo $$ >> " + pids + "; exec sleep 30' &\n"
                 "sleep 30 & echo $! >> " + pids + "\nwait");
    setenv("KAVREN_LPT1", ("|" + dir.path() + "/spool").c_str(), 1);
    lpt_on_wait([](int) { return 1; });
    print(0, "job");
    // Both children are up before the print-out is handed over.
    auto lines = [&] {
        std::string text = slurp(pids);
        return std::count(text.begin(), text.end(), '\n');
    };
    for (int i = 0; i < 300 && lines() < 2; i++) usleep(10000);
    EXPECT_EQ(lpt_close(0), LPT_JOB_ABANDONED);
    lpt_on_wait(nullptr);
    std::istringstream in(slurp(pids));
    int n = 0;
    for (pid_t pid; in >> pid; n++) {
        bool gone = false;
        for (int i = 0; i < 200 && !gone; i++) {
            // Gone, or a zombie that only its new parent has still to reap.
            std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
            gone = stat.empty() || stat.find(") Z ") != std::string::npos;
            if (!gone) usleep(10000);
        }
        EXPECT_TRUE(gone) << "child " << pid << " outlived its abandoned command";
    }
    EXPECT_EQ(n, 2);
}

class Process : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(Process, ReturnsTheExitStatusAndPassesArgumentsWithoutAShell) {
    std::string script = dir.path() + "/prog";
    write_script(script, "printf '%s|' \"$@\" > args.txt\nexit 7");
    EXPECT_EQ(run_program((script + "  SWEEP  _@KVN~#_ 1;true $HOME").c_str()), 7);
    // Split at blanks only: no shell ever sees ';', '$' or '~'.
    EXPECT_EQ(slurp("args.txt"), "SWEEP|_@KVN~#_|1;true|$HOME|");
    EXPECT_EQ(run_program("no-such-program-anywhere 1 2"), -1);
    EXPECT_EQ(run_program(""), -1);
    EXPECT_EQ(run_program((dir.path() + "/args.txt").c_str()), -1);  // not executable
}

TEST_F(Process, AnInterruptWhileTheChildRunsIsTheChilds) {
    // Ctrl-C on the terminal reaches the whole foreground group: the child
    // may end of it, this program waits and goes on.
    std::string script = dir.path() + "/prog";
    write_script(script, "kill -INT $PPID; kill -QUIT $PPID; sleep 0.1; exit 4");
    EXPECT_EQ(run_program(script.c_str()), 4);
    write_script(script, "kill -INT $$; exit 0");
    EXPECT_EQ(run_program(script.c_str()), 128 + SIGINT);
}

TEST_F(Process, LooksBesideItsOwnExecutableFirstThenOnPath) {
    std::string name = "kvproc-test-" + std::to_string(getpid());
    std::string beside = std::string(KV_BIN_DIR) + "/" + name;
    fs::create_directory("path");
    write_script(dir.path() + "/path/" + name, "exit 3");
    const char* old = getenv("PATH");
    std::string saved = old ? old : "";
    setenv("PATH", (dir.path() + "/path:" + saved).c_str(), 1);
    EXPECT_EQ(run_program(name.c_str()), 3);

    // The child finds the video memory it shares with its parent.
    write_script(beside, "[ -n \"$KAVREN_VIDEO_FD\" ] && [ -e /proc/self/fd/$KAVREN_VIDEO_FD ] && exit 5\nexit 1");
    EXPECT_EQ(run_program(name.c_str()), 5);
    unlink(beside.c_str());
    setenv("PATH", saved.c_str(), 1);
}
