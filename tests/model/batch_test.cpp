// The batch command "imputil model FILE": the whole modelling run without an
// operator, on the headless screen.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <regex>
#include <sys/stat.h>

#include "imputil/core/run.h"
#include "imputil/model/model2.h"
#include "imputil/model/model_batch.h"
#include "platform/workers.h"
#include "tests/support/model_fixture.h"
#include "tests/support/command.h"
#include "tests/support/full_disk.h"

namespace {

using BatchResult = CommandResult;

BatchResult run_batch(std::vector<std::string> args) { return run_command(model_batch, std::move(args)); }

std::vector<std::string> split_lines(const std::string& s, const char* end) {
    std::vector<std::string> lines;
    size_t pos = 0, n;
    while ((n = s.find(end, pos)) != std::string::npos) {
        lines.push_back(s.substr(pos, n - pos));
        pos = n + strlen(end);
    }
    if (pos < s.size()) lines.push_back(s.substr(pos));
    return lines;
}

class BatchTest : public ::testing::Test {
protected:
    TempDir dir;
};

// Runs the command with standard error on a pseudo-terminal; what arrived
// there, in bytes.
std::string stderr_on_terminal(std::vector<std::string> args, int* status) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    fflush(stderr);
    int saved = dup(STDERR_FILENO);
    dup2(slave, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    *status = model_batch(int(args.size()), argv.data());
    testing::internal::GetCapturedStdout();
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(slave);
    std::string got;
    char buf[4096];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 100) > 0 && (p.revents & POLLIN)) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    close(master);
    return got;
}

TEST_F(BatchTest, ProgressIsShownOnATerminalAndErasedAtTheEndAndNowhereElse) {
    std::string content;
    for (int i = 0; i < 3; i++) content += cole_set("S" + std::to_string(i), freqs_log(25));
    spit("RUN.DAT", content);
    int status = -1;
    std::string shown = stderr_on_terminal({"-j", "2", "RUN.DAT"}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(shown.rfind("\r\033[K0 of 3 data sets, 0:00\r", 0), 0u) << shown;
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << "erased at the end";
    // Not a terminal: nothing but the command's own messages.
    spit("RUN2.DAT", content);
    BatchResult r = run_batch({"RUN2.DAT"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(BatchTest, RefusesBadUsageMissingFilesAndFilesWithoutDataWritingNothing) {
    spit("nodata.dat", "A\r\nB\r\n 3-07-2024\r\n5 1 2 300\r\n");
    spit("narrow.dat", cole_set("narrow range", {25, 50, 100, 200, 400, 800, 1000}) +
                           cole_set("few", {5, 50, 500}));
    std::filesystem::create_directory("adir.dat");  // DOS would not open it
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "usage: imputil model [-j N] FILE"},
        {{"a.dat", "b.dat"}, "usage: imputil model [-j N] FILE"},
        {{"-j", "0", "a.dat"}, "usage: imputil model [-j N] FILE"},
        {{"-jx", "a.dat"}, "usage: imputil model [-j N] FILE"},
        {{"-j"}, "usage: imputil model [-j N] FILE"},
        {{"missing.dat"}, "INVALID FILENAME"},
        {{"nodata.dat"}, "INVALID FILE - NO DATA"},
        {{"adir.dat"}, "INVALID FILENAME"},
        {{"narrow.dat"}, "narrow.dat: data set 0 (narrow range): UNFITABLE DATA - UNSUITABLE FREQUENCY RANGE\n"
                         "narrow.dat: data set 1 (few): UNFITABLE DATA - TOO FEW POINTS"},
    };
    for (const auto& c : cases) {
        BatchResult r = run_batch(c.args);
        EXPECT_NE(r.status, 0) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(file_exists("missing.mod"));
    EXPECT_FALSE(file_exists("nodata.mod"));
    EXPECT_FALSE(file_exists("nodata.mdl"));
    EXPECT_FALSE(file_exists("narrow.mod"));
    EXPECT_FALSE(file_exists("adir.mod"));
    EXPECT_EQ(slurp("nodata.dat"), "A\r\nB\r\n 3-07-2024\r\n5 1 2 300\r\n");
}

// A reading that is no number is told with the file, the line and the set,
// its set is fitted without it, and the run has not done all it was asked.
TEST_F(BatchTest, AnUnreadableDataLineIsToldAndTheExitStatusSaysSo) {
    std::string b = cole_set("B", freqs_log(25));
    b.insert(b.find("\r\n", b.find("9:05:04")) + 2, "12 , nan , -1.0 , nan , -0.1\r\n");
    spit("RUN.DAT", cole_set("A", freqs_log(25)) + b + cole_set("C", freqs_log(25)));
    BatchResult r = run_batch({"RUN.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "RUN.DAT line 32: data line cannot be read, left out of B: 12 , nan , -1.0 , nan , -0.1\n");
    std::vector<std::string> lines = split_lines(r.out, "\n");
    ASSERT_EQ(lines.size(), 3u) << r.out;
    for (size_t i = 0; i < 3; i++) EXPECT_EQ(lines[i].substr(0, 2), std::string(1, char('A' + i)) + "\t");
}

TEST_F(BatchTest, AHostPathLongerThanADosPathIsModelled) {
    const std::string dir_name(100, 'd');
    std::filesystem::create_directory(dir_name);
    const std::string name = dir_name + "/run.dat";
    spit(name, cole_set("0001", freqs_log(12)));
    BatchResult r = run_batch({name});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("0001\t", 0), 0u);
    EXPECT_TRUE(file_exists(dir_name + "/run.mod"));
    EXPECT_TRUE(file_exists(dir_name + "/run.mdl"));
}

TEST_F(BatchTest, FitsEveryFittableSetAndEchoesTheSummaries) {
    ColeCole m1, m2;
    m2.rinf = 300, m2.rp = 150, m2.tor = 0.01, m2.alpha = 0.7, m2.td = 0.005;
    std::string content = cole_set("0001", freqs_log(25), m1) +
                          cole_set("narrow range", {25, 50, 100, 200, 400, 800, 1000}) +
                          cole_set("0003 second subject", freqs_log(50), m2);
    // A failed reading in the first set: reported and left in the file.
    content.insert(content.find("\r\n", content.find("9:05:04")) + 2, "0  0.0  0.0  0.0  0.0\r\n");
    spit("RUN1.DAT", content);

    BatchResult r = run_batch({"RUN1.DAT"});
    EXPECT_EQ(r.status, 1) << "a set was passed over: not all was done";
    EXPECT_NE(r.err.find("Bad data point in case 0001 at line 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(narrow range): UNFITABLE DATA - UNSUITABLE FREQUENCY RANGE"), std::string::npos)
        << r.err;
    EXPECT_EQ(slurp("RUN1.DAT"), content);

    std::string mod = slurp("RUN1.mod");
    std::vector<std::string> out = split_lines(r.out, "\n");
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(mod, out[0] + "\r\n" + out[1] + "\r\n");

    const std::regex summary(
        "([^\t]*)\t([0-4])\t *([0-9.]+)\t *([0-9.]+)\t *([0-9.]+)\t *(-?[0-9.]+)\t([0-9.]+)\t "
        "*([0-9.]+)\t *([0-9.]+)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(out[0], m, summary)) << out[0];
    EXPECT_EQ(m[1], "0001");
    ASSERT_TRUE(std::regex_match(out[1], m, summary)) << out[1];
    EXPECT_EQ(m[1], "0003 second subject");
    EXPECT_LE(std::stoi(m[2]), 1) << "clean data fits well";
    EXPECT_NEAR(std::stod(m[3]), m2.rinf + m2.rp, 3.0);                     // Recf = R0
    EXPECT_NEAR(std::stod(m[4]), m2.rinf * (m2.rinf + m2.rp) / m2.rp, 15.0);  // Ricf
    EXPECT_NEAR(std::stod(m[7]), m2.alpha, 0.02);

    std::string mdl = slurp("RUN1.mdl");
    EXPECT_EQ(mdl.find("narrow range"), std::string::npos);
    EXPECT_EQ(mdl.find("nan"), std::string::npos);
    EXPECT_EQ(mod.find("nan"), std::string::npos);
    EXPECT_NE(mdl.find("0003 second subject\r\n Deleted   Fit"), std::string::npos);

    // A second run appends.
    BatchResult again = run_batch({"RUN1.DAT"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(slurp("RUN1.mod"), mod + mod);
    EXPECT_EQ(slurp("RUN1.mdl"), mdl + mdl);
}

// Four sets of 50 points: about 10 KB of measurements, 18 KB of reports.
std::string four_sets() {
    std::string s;
    for (const char* name : {"0001", "0002", "0003", "0004"}) s += cole_set(name, freqs_log(50));
    return s;
}

TEST_F(BatchTest, AFileBeyond256SetsIsFittedAsFarAsTheIndexGoesAndTheStatusSaysSo) {
    // One fittable set, then single-point sets up to a 257th that holds data.
    std::string content = cole_set("0001", freqs_log(25), ColeCole());
    for (int i = 2; i <= 257; i++) content += "Case " + std::to_string(i) + "\r\n50 1 2 300 4\r\n";
    spit("LONG.DAT", content);
    BatchResult r = run_batch({"LONG.DAT"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Error, number of data sets exceeds 256. LONG.DAT: 1 data set left out"), std::string::npos)
        << r.err;
    EXPECT_EQ(split_lines(slurp("LONG.mod"), "\r\n").size(), 1u);  // the set it could fit

    // The same file without its 257th set is done whole.
    spit("LONG.DAT", content.substr(0, content.rfind("Case 257")));
    std::filesystem::remove("LONG.mod");
    r = run_batch({"LONG.DAT"});
    EXPECT_EQ(r.err.find("exceeds 256"), std::string::npos) << r.err;
    EXPECT_EQ(split_lines(slurp("LONG.mod"), "\r\n").size(), 1u);
}

TEST_F(BatchTest, AFitThatCannotBeSavedIsToldAndTheStatusSaysSo) {
    // A read-only directory: neither result file can be created.
    std::filesystem::create_directory("ro");
    spit("ro/RUN.DAT", cole_set("0001", freqs_log(25)));
    chmod("ro", 0555);
    BatchResult r = run_batch({"ro/RUN.DAT"});
    chmod("ro", 0755);
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out.rfind("0001\t", 0), 0u) << "the summary line is printed all the same";
    EXPECT_NE(r.err.find("Fit not saved to ro/RUN.mdl: Permission denied"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists("ro/RUN.mod"));
    EXPECT_FALSE(file_exists("ro/RUN.mdl"));
}

// The reports of a ".mdl": the case line before each heading.
std::vector<std::string> report_cases(const std::string& mdl) {
    std::vector<std::string> cases;
    const std::string heading = "\r\n Deleted   Fit";
    for (size_t at = mdl.find(heading); at != std::string::npos; at = mdl.find(heading, at + 1)) {
        size_t line = mdl.rfind("\r\n", at == 0 ? 0 : at - 1);
        line = line == std::string::npos || line >= at ? 0 : line + 2;
        cases.push_back(mdl.substr(line, at - line));
    }
    return cases;
}

// The fits of a ".mod": the case text of each line.
std::vector<std::string> summary_cases(const std::string& mod) {
    std::vector<std::string> cases;
    for (const std::string& line : split_lines(mod, "\r\n")) cases.push_back(line.substr(0, line.find('\t')));
    return cases;
}

TEST_F(BatchTest, OnAFullDiskBothResultFilesHoldTheSameWholeFits) {
    // What the files are with room enough.
    std::string data = four_sets();
    std::filesystem::create_directory("whole");
    spit("whole/RUN.DAT", data);
    ASSERT_EQ(run_batch({"whole/RUN.DAT"}).status, 0);
    const std::string whole_mod = slurp("whole/RUN.mod"), whole_mdl = slurp("whole/RUN.mdl");

    // Disks that fill at different points of the run: at the summary line
    // after its report went in (the report then taken back), or in a later
    // report (the .mod made at the start, while a page is still free). The
    // stand-in's limit stops the .mdl.
    const struct {
        size_t bytes;
        bool mod_first;
    } disks[] = {{12288, false}, {16384, true}, {20480, true}, {24576, false}};
    for (const auto& d : disks) {
        SCOPED_TRACE(std::to_string(d.bytes) + (d.mod_first ? " with a .mod" : ""));
        std::filesystem::remove("RUN.mod");
        std::filesystem::remove("RUN.mdl");
        spit("RUN.DAT", data);  // before the limit counts
        if (d.mod_first) spit("RUN.mod", "");
        FullDisk disk(d.bytes);
        std::string dir = ".";
        if (disk.mounted()) {
            dir = disk.path();
            spit(dir + "/RUN.DAT", data);
            if (d.mod_first) spit(dir + "/RUN.mod", "");
        }
        BatchResult r = run_batch({dir + "/RUN.DAT"});
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(split_lines(r.out, "\n").size(), 4u) << r.out;
        EXPECT_TRUE(std::regex_search(r.err, std::regex("Fit not saved to .*RUN\\.(mod|mdl): ")))
            << r.err;
        // The first fits whole in both, and nothing of the rest in either.
        std::string mod = file_exists(dir + "/RUN.mod") ? slurp(dir + "/RUN.mod") : "";
        std::string mdl = file_exists(dir + "/RUN.mdl") ? slurp(dir + "/RUN.mdl") : "";
        EXPECT_LT(mdl.size(), whole_mdl.size());
        EXPECT_EQ(whole_mod.compare(0, mod.size(), mod), 0) << mod;
        EXPECT_EQ(whole_mdl.compare(0, mdl.size(), mdl), 0);
        EXPECT_TRUE(mdl.empty() || whole_mdl.find(" Deleted   Fit", mdl.size()) == mdl.size() + 6)
            << "a cut block";
        EXPECT_EQ(summary_cases(mod), report_cases(mdl));
    }
}

// Starts "imputil model -j 4 RUN.DAT" in a process group of its own, its
// messages into err_file.
pid_t start_model(const char* err_file = "run.err") {
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        int out = open("/dev/null", O_WRONLY), err = open(err_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        std::string bin = std::string(KV_BIN_DIR) + "/imputil";
        execl(bin.c_str(), "imputil", "model", "-j", "4", "RUN.DAT", (char*)nullptr);
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

TEST_F(BatchTest, KilledAtAnyMomentTheResultFilesHoldTheSameFits) {
    std::string data;
    for (int i = 1; i <= 6; i++) data += cole_set("set " + std::to_string(i), freqs_log(12));
    spit("RUN.DAT", data);
    // How long a whole run takes here, to kill the runs anywhere in theirs.
    auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(start_model(), &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << slurp("run.err");
    long run_us = long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count());

    unsigned seed = unsigned(std::random_device()());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> when(0, run_us + run_us / 4);
    bool repaired = false;
    for (int kill_no = 0; kill_no < 300; kill_no++) {
        pid_t pid = start_model();
        usleep(useconds_t(when(random)));
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        repaired = repaired || slurp("run.err").find("Unfinished fit") != std::string::npos;
        // What a kill may leave: a report without its line, or a part of
        // one, never a line without its report.
        std::vector<std::string> lines = summary_cases(slurp("RUN.mod"));
        std::vector<std::string> reports = report_cases(slurp("RUN.mdl"));
        ASSERT_LE(lines.size(), reports.size()) << "kill " << kill_no;
        ASSERT_LE(reports.size(), lines.size() + 1) << "kill " << kill_no;
        ASSERT_TRUE(std::equal(lines.begin(), lines.end(), reports.begin())) << "kill " << kill_no;
    }
    // The next start puts them right, and says so when it has to.
    const std::vector<std::string> before = report_cases(slurp("RUN.mdl"));
    const bool uneven = before.size() != summary_cases(slurp("RUN.mod")).size() ||
                        slurp("RUN.mdl").size() != slurp("RUN.mdl").rfind("\r\n\r\n") + 4;
    strcpy(file_name, "RUN.DAT");
    {
        BatchRun batch;
        testing::internal::CaptureStderr();
        EXPECT_EQ(lock_result_files("test"), 0);
        unlock_result_files();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("Unfinished fit") != std::string::npos, uneven) << err;
        EXPECT_EQ(err.find("disagree"), std::string::npos) << err;
    }
    const std::string mdl = slurp("RUN.mdl");
    EXPECT_EQ(summary_cases(slurp("RUN.mod")), report_cases(mdl));
    EXPECT_EQ(mdl.substr(mdl.size() - 4), "\r\n\r\n") << "a whole report at the end";
    if (!repaired && !uneven) std::printf("(no kill of this seed fell inside a save)\n");
}

// Two runs on one file at once: the second waits for the first, saying for
// whom, and the files hold every fit of both, each line beside its report.
TEST_F(BatchTest, TwoRunsOnOneFileAtOnceKeepEachLineBesideItsReport) {
    std::string data;
    for (int i = 1; i <= 40; i++) data += cole_set("set " + std::to_string(i), freqs_log(25));
    spit("RUN.DAT", data);
    bool waited = false;
    for (int round = 1; round <= 4; round++) {
        pid_t first = start_model("run1.err"), second = start_model("run2.err");
        int s1 = -1, s2 = -1;
        waitpid(first, &s1, 0);
        waitpid(second, &s2, 0);
        ASSERT_TRUE(WIFEXITED(s1) && WEXITSTATUS(s1) == 0) << slurp("run1.err");
        ASSERT_TRUE(WIFEXITED(s2) && WEXITSTATUS(s2) == 0) << slurp("run2.err");
        for (const char* err : {"run1.err", "run2.err"}) {
            std::string e = slurp(err);
            if (e.empty()) continue;
            EXPECT_NE(e.find("RUN.mod and RUN.mdl are being written by imputil model, process "), std::string::npos) << e;
            EXPECT_NE(e.find(": waiting for it to end\n"), std::string::npos) << e;
            waited = true;
        }
        std::vector<std::string> lines = summary_cases(slurp("RUN.mod"));
        ASSERT_EQ(lines.size(), size_t(80 * round));
        ASSERT_EQ(lines, report_cases(slurp("RUN.mdl"))) << "round " << round;
    }
    EXPECT_FALSE(file_exists(".run.mod.kvlock"));
    if (!waited) std::printf("(the runs of this machine never overlapped)\n");
}

// A fit of status 4 is no fit: "model", "report" and "export" say so and
// exit non-zero, the fit kept in what they write as the engine gave it.
TEST_F(BatchTest, AFitOfStatus4IsNoFitOfTheFile) {
    std::string hopeless = "hopeless\r\n";
    for (int f : freqs_log(12)) hopeless += data_line(f, 0.0, 0.0, 0.1, 0.1) + "\r\n";
    spit("RUN.DAT", hopeless);
    const std::string bin = "'" + std::string(KV_BIN_DIR) + "/imputil' ";
    for (const char* command : {"model", "report", "export -o out.csv"}) {
        SCOPED_TRACE(command);
        int status = std::system((bin + command + " RUN.DAT > out.txt 2> err.txt").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(slurp("err.txt").find("hopeless: COULD NOT OBTAIN A VALID FIT - DO NOT USE RESULTS\n"),
                  std::string::npos)
            << slurp("err.txt");
    }
    EXPECT_EQ(slurp("RUN.mod").substr(0, 11), "hopeless\t4\t");
    EXPECT_NE(slurp("out.csv").find("COULD NOT OBTAIN A VALID FIT"), std::string::npos);
}

// A worker killed in the middle of a run: its set is told with the signal,
// the others are fitted and saved, and the run exits non-zero.
// The held worker says so through here, and waits to be killed.
int held_worker_fd = -1;
void hold_the_first_set(int task) {
    if (task != 0) return;
    pid_t self = getpid();
    if (write(held_worker_fd, &self, sizeof self) != sizeof self) _exit(4);
    for (;;) pause();
}

// A worker killed while it fits a set: that set is told with the signal,
// every other set is saved, and the run has not done all it was asked.
TEST_F(BatchTest, AKilledWorkerIsToldWithItsSignal) {
    std::string data;
    for (int i = 1; i <= 8; i++) data += cole_set("set " + std::to_string(i), freqs_log(25));
    spit("RUN.DAT", data);
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        close(held[0]);
        held_worker_fd = held[1];
        worker_task_taken = hold_the_first_set;
        int out = open("/dev/null", O_WRONLY), err = open("run.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        std::string args[] = {"-j", "4", "RUN.DAT"};
        char* argv[] = {args[0].data(), args[1].data(), args[2].data(), nullptr};
        _exit(model_batch(3, argv));
    }
    setpgid(pid, pid);
    close(held[1]);
    pid_t worker = 0;
    pollfd p{held[0], POLLIN, 0};
    if (poll(&p, 1, 60000) != 1 || read(held[0], &worker, sizeof worker) != sizeof worker) worker = 0;
    close(held[0]);
    if (worker <= 0) kill(-pid, SIGKILL);  // nothing is left waiting
    else kill(worker, SIGKILL);
    int status = -1;
    waitpid(pid, &status, 0);
    ASSERT_GT(worker, 0) << "no worker took the first set: " << slurp("run.err");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(slurp("run.err"),
              "RUN.DAT: data set 0 (set 1) could not be fitted: its worker died of signal 9 (Killed)\n");
    std::vector<std::string> saved = summary_cases(slurp("RUN.mod"));
    EXPECT_EQ(saved, report_cases(slurp("RUN.mdl")));
    ASSERT_EQ(saved.size(), 7u);
    EXPECT_EQ(saved.front(), "set 2");
    EXPECT_EQ(saved.back(), "set 8");
}

TEST_F(BatchTest, AReadOnlyMeasurementFileIsStillChecked) {
    std::string content = cole_set("0001", freqs_log(25));
    content.insert(content.find("\r\n", content.find("9:05:04")) + 2, "0  0.0  0.0  0.0  0.0\r\n");
    spit("RO.DAT", content);
    chmod("RO.DAT", 0444);
    BatchResult r = run_batch({"RO.DAT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Bad data point in case 0001 at line 3"), std::string::npos) << r.err;
    EXPECT_EQ(slurp("RO.DAT"), content);
}

TEST_F(BatchTest, HostileSpectraGiveNoNaN) {
    // Every point at one frequency; a set whose only points at 150 kHz or
    // more are wildly off (so the stages may remove them); one with zero
    // impedance points that the checker only reports; numbers at the edges.
    std::string s = "same frequency\r\n";
    for (int i = 0; i < 8; i++) s += "20 300.0 -20.0 300.7 3.8\r\n150 300.0 -20.0 300.7 3.8\r\n";
    s += "off high\r\n";
    for (int f : {1, 2, 5, 10, 15, 20, 30, 50, 80, 100, 120}) s += model_line(ColeCole(), f) + "\r\n";
    s += "150 10.0 -900.0 5000.0 80.0\r\n1000 1.0 -1.0 1.0 89.9\r\n";
    s += "zero impedance\r\n";
    for (int f : freqs_log(12)) s += data_line(f, 0, 0, f % 2 ? 0.0 : 300.0, 0) + "\r\n";
    s += "tiny\r\n";
    for (int f : freqs_log(10)) s += data_line(f, 0.0, 0.0, 0.1, 0.1) + "\r\n";
    spit("hostile.dat", s);
    BatchResult r = run_batch({"hostile.dat"});
    // Every set fitted and saved; those of no valid fit make it no success.
    EXPECT_EQ(r.status, r.err.find("COULD NOT OBTAIN A VALID FIT") != std::string::npos ? 1 : 0) << r.err;
    std::string mod = slurp("hostile.mod");
    std::string mdl = slurp("hostile.mdl");
    EXPECT_EQ(split_lines(mod, "\r\n").size(), 4u) << mod;
    const std::regex not_a_number("nan|NaN|[^R]inf|INF");
    EXPECT_FALSE(std::regex_search(mod, not_a_number)) << mod;
    EXPECT_FALSE(std::regex_search(mdl, not_a_number)) << mdl;
}

// The sets handed to a caller of the batch run, whole: the same bytes,
// fits and assessments, whether the sets were fitted in this process or by
// workers, by set, each fit what the result files say and each assessment
// what assess_fit makes of it here; a caller that asks for the fits alone
// gets no assessment.
TEST_F(BatchTest, SetResultsComeWholeBySetFromWorkersAsFromThisProcess) {
    ColeCole wide;
    wide.rinf = 900, wide.rp = 1500, wide.alpha = 0.6, wide.tor = 0.005;
    // One reading 30 % off and 6 degrees out: the fit removes it.
    std::string corrupted = "corrupted\r\n 3-07-2024\r\n 9:05:04\r\n";
    for (int f : log_freqs25())
        corrupted += (f == 41 ? data_line(41, 420, 60, 560, 14) : model_line(ColeCole(), f)) + "\r\n";
    spit("sets.dat", cole_set("plain", log_freqs25()) + cole_set("few", {5, 50, 500}) +
                         cole_set("wide", freqs_log(50), wide) + corrupted);
    std::vector<std::string> by_jobs[2];
    for (int jobs : {1, 3}) {
        std::vector<BATCH_SET> sets;
        testing::internal::CaptureStderr();
        EXPECT_EQ(model_file_batch("sets.dat", jobs, &sets, BATCH_ASSESSED), 0);  // "few" is passed over
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(sets.size(), 4u);
        EXPECT_FALSE(sets[1].fitted);
        for (const BATCH_SET& r : sets) {
            EXPECT_EQ(r.assessed, r.fitted);
            by_jobs[jobs == 3].push_back(batch_set_bytes(r));
        }
    }
    EXPECT_FALSE(file_exists("sets.mod"));
    EXPECT_TRUE(by_jobs[0] == by_jobs[1]);

    std::vector<BATCH_SET> fits_only;
    testing::internal::CaptureStderr();
    EXPECT_EQ(model_file_batch("sets.dat", 3, &fits_only), 0);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(fits_only.size(), 4u);
    for (const BATCH_SET& r : fits_only) EXPECT_FALSE(r.assessed);

    std::vector<BATCH_SET> got(4);
    for (size_t set = 0; set < 4; set++) {
        ASSERT_TRUE(batch_set_from_bytes(by_jobs[1][set], got[set]) || set == 1);
        EXPECT_EQ(memcmp(&got[set].fit, &fits_only[set].fit, sizeof(FIT_RESULT)), 0) << set;
    }
    for (size_t set : {0, 2, 3}) {
        BATCH_SET here;
        here.fitted = here.assessed = true;
        memcpy(&here.fit, &got[set].fit, sizeof here.fit);  // its padding too
        here.quality = assess_fit(here.fit);
        here.index = body_index_of(here.fit, here.quality);
        EXPECT_EQ(batch_set_bytes(here), by_jobs[1][set]) << set;
    }
    EXPECT_EQ(got[3].quality.removed_khz, std::vector<double>{41}) << "the worker's assessment of the removal";

    std::filesystem::copy_file("sets.dat", "copy.dat");
    run_batch({"-j", "1", "copy.dat"});
    std::vector<std::string> mod = split_lines(slurp("copy.mod"), "\r\n");
    ASSERT_EQ(mod.size(), 3u);
    const int sets[] = {0, 2, 3};
    for (int n = 0; n < 3; n++) {
        const FIT_RESULT& fit = got[size_t(sets[n])].fit;
        FIT_TEXT text;
        format_fit_data(fit, file_header_data[sets[n]].case_text, text);
        EXPECT_EQ(text.summary, mod[size_t(n)] + "\n");
        EXPECT_EQ(file_header_data[sets[n]].recf, fit.recf);
        EXPECT_EQ(fit.points_used + fit.stages - 1, fit.points);
    }
    const FIT_RESULT& corrupted_fit = got[3].fit;
    ASSERT_GE(corrupted_fit.stages, 2);
    EXPECT_EQ(corrupted_fit.stage[1].removed, 41.0f);
}

}  // namespace
