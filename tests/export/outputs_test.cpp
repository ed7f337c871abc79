// The names the batch commands are given, as the programs themselves take
// them: host paths that name one file each, and outputs that are not files
// to be replaced.
#include "imputil/export/export.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string source(const std::string& path) { return std::string(KV_SOURCE_DIR) + "/tests/" + path; }

// Runs the program itself with its standard error in err.txt; its exit status.
int imputil(const std::string& args) {
    std::string command = "'" + std::string(KV_BIN_DIR) + "/imputil' " + args + " 2> err.txt";
    int status = std::system(("timeout 60 bash -c \"" + command + "\"").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A measurement file, the subjects of its sets and a coefficient file.
class Outputs : public ::testing::Test {
protected:
    void SetUp() override {
        spit("CLEAN.DAT", slurp(source("model/golden/CLEAN.DAT")));
        spit("coeff.dat", "40.0,35.0\n100.0,90.0\n1.0,1.2\n1.5,1.4\n");
        std::string table = "id,gender,height,weight\n";
        for (int i = 0; i < 10; i++)
            for (int n : {25, 50})
                table += "clean " + std::to_string(i) + " / " + std::to_string(n) + " freqs," +
                         std::to_string(i % 2) + ",16" + std::to_string(i) + ",6" + std::to_string(i) + "\n";
        spit("subjects.csv", table);
    }
    std::string err() { return slurp("err.txt"); }
    TempDir dir;
};

}  // namespace

// A name that differs from another file's only in case names a file of its
// own: the other one is never written over.
TEST_F(Outputs, ANameThatDiffersInCaseIsAnotherFile) {
    for (const char* name : {"results.csv", "input.txt", "study.vol"}) spit(name, "KEEP\n");
    EXPECT_EQ(imputil("export -o RESULTS.CSV CLEAN.DAT >said.txt"), 0) << err();
    EXPECT_EQ(slurp("said.txt"), "20 sets written to RESULTS.CSV\n");
    EXPECT_EQ(slurp("RESULTS.CSV").compare(0, 9, "file,set,"), 0);
    EXPECT_EQ(imputil("sheet subjects.csv RESULTS.CSV -o INPUT.TXT"), 0) << err();
    EXPECT_NE(err().find("20 subjects written to INPUT.TXT"), std::string::npos) << err();
    EXPECT_EQ(imputil("volume INPUT.TXT STUDY.VOL >/dev/null"), 0) << err();
    EXPECT_NE(slurp("STUDY.VOL").find("clean 9 / 50 freqs"), std::string::npos);
    for (const char* name : {"results.csv", "input.txt", "study.vol"}) EXPECT_EQ(slurp(name), "KEEP\n") << name;

    // An input is the file named, not one whose name differs in case.
    EXPECT_EQ(imputil("model clean.dat >/dev/null"), 1);
    EXPECT_NE(err().find("clean.dat: No such file or directory"), std::string::npos) << err();
    EXPECT_FALSE(fs::exists("clean.mod"));
    EXPECT_FALSE(fs::exists("CLEAN.mod"));
}

// The sheet is never written over the coefficient file the volume
// estimation reads beside it, in whatever case its name is given; nor over
// one of its inputs.
TEST_F(Outputs, TheSheetIsNeverTheCoefficientFileOrAnInput) {
    const std::string coeff = slurp("coeff.dat");
    for (const char* name : {"coeff.dat", "./COEFF.DAT", "subjects.csv", "SUBJECTS.CSV"}) {
        EXPECT_EQ(imputil(std::string("sheet subjects.csv CLEAN.DAT -o ") + name), 1) << name;
        bool coefficients = std::string(name).find("OEFF") != std::string::npos ||
                            std::string(name).find("oeff") != std::string::npos;
        EXPECT_NE(err().find(std::string("cannot write ") + name + ": it is the " +
                             (coefficients ? "coefficient file coeff.dat" : "input subjects.csv")),
                  std::string::npos)
            << err();
    }
    EXPECT_EQ(slurp("coeff.dat"), coeff);
    EXPECT_FALSE(fs::exists("COEFF.DAT"));
    EXPECT_FALSE(fs::exists("SUBJECTS.CSV"));
}

// An output that is no regular file (a device, a pipe, standard output) is
// written into as it is and stays what it was; a named pipe that nobody
// reads is refused instead of waited on.
TEST_F(Outputs, ADeviceOrAPipeIsWrittenIntoAndNeverReplaced) {
    ASSERT_EQ(imputil("export -o plain.csv CLEAN.DAT"), 0) << err();
    const std::string csv = slurp("plain.csv");

    if (mknod("nd", S_IFCHR | 0666, makedev(1, 3)) == 0) {  // a null device of its own
        EXPECT_EQ(imputil("export -o nd CLEAN.DAT"), 0) << err();
        struct stat st;
        ASSERT_EQ(lstat("nd", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        EXPECT_EQ(st.st_rdev, makedev(1, 3));
    }
    // Standard output, a pipe here.
    EXPECT_EQ(imputil("export -o /dev/stdout CLEAN.DAT | cat > piped.csv"), 0) << err();
    EXPECT_EQ(slurp("piped.csv"), csv);

    ASSERT_EQ(mkfifo("ff", 0666), 0);
    EXPECT_EQ(imputil("export -o ff CLEAN.DAT"), 1);
    EXPECT_NE(err().find("cannot write ff: Broken pipe"), std::string::npos) << err();
    int reader = open("ff", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(imputil("export -o ff CLEAN.DAT"), 0) << err();
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    close(reader);
    EXPECT_EQ(got, csv);
    struct stat st;
    ASSERT_EQ(lstat("ff", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // Nothing was made beside them.
    for (const auto& e : fs::directory_iterator("."))
        EXPECT_EQ(e.path().filename().string().rfind(".kvtmp", 0), std::string::npos) << e.path();
}

// What can be no input of its kind is refused with the reason before
// anything is read, instead of being read without end: a device, a named
// pipe with no writer, and for a measurement file or "coeff.dat" any pipe.
TEST_F(Outputs, AnInputThatIsNoFileOfItsKindIsRefused) {
    ASSERT_EQ(imputil("export -o fits.csv CLEAN.DAT"), 0) << err();
    ASSERT_EQ(mkfifo("fifo", 0666), 0);
    const struct {
        std::string args;
        const char* told;
    } cases[] = {
        {"sheet subjects.csv /dev/zero", "imputil sheet: cannot read /dev/zero: not a regular file or a pipe"},
        {"sheet /dev/zero fits.csv", "imputil sheet: cannot read /dev/zero: not a regular file or a pipe"},
        {"sheet subjects.csv fifo", "imputil sheet: cannot read fifo: a pipe with no writer"},
        {"sheet subjects.csv <(cat CLEAN.DAT)", "a measurement file from a pipe"},
        {"model /dev/zero", "INVALID FILENAME: /dev/zero: not a regular file"},
        {"model fifo", "INVALID FILENAME: fifo: not a regular file"},
        {"export /dev/zero", "INVALID FILENAME: /dev/zero: not a regular file"},
        {"report fifo", "INVALID FILENAME: fifo: not a regular file"},
        {"volume /dev/zero OUT.VOL", "/dev/zero: not a regular file or a pipe"},
    };
    for (const auto& c : cases) {
        // Through bash for <(...); a run that waited for ever would be cut.
        EXPECT_EQ(imputil(c.args + " >/dev/null"), 1) << c.args;
        EXPECT_NE(err().find(c.told), std::string::npos) << c.args << ": " << err();
    }
    // A pipe that ends is read as a file: an export given through one.
    EXPECT_EQ(std::system(("bash -c \"'" + std::string(KV_BIN_DIR) +
                           "/imputil' sheet subjects.csv <(cat fits.csv) -o PIPED.TXT 2>err.txt\"")
                              .c_str()),
              0)
        << err();
    EXPECT_EQ(imputil("sheet subjects.csv fits.csv -o FILED.TXT"), 0) << err();
    EXPECT_EQ(slurp("PIPED.TXT"), slurp("FILED.TXT"));

    // "coeff.dat" as a named pipe with no writer.
    fs::rename("coeff.dat", "coeff.txt");
    ASSERT_EQ(mkfifo("coeff.dat", 0666), 0);
    EXPECT_EQ(imputil("volume FILED.TXT OUT.VOL >/dev/null"), 1);
    EXPECT_NE(err().find("coeff.dat: not a regular file"), std::string::npos) << err();
}

// A fits file larger than all the memory the command may take: it is read a
// block at a time, and of its fits only what the sheet needs is kept.
TEST_F(Outputs, AFitsFileLargerThanMemoryIsReadInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit";
#endif
    ASSERT_EQ(imputil("export -o fits.csv CLEAN.DAT"), 0) << err();
    std::string csv = slurp("fits.csv");
    std::string header = csv.substr(0, csv.find("\r\n") + 2);
    std::string row = csv.substr(header.size(), csv.find("\r\n", header.size()) + 2 - header.size());
    // The same fit again and again, each row made long by its status text.
    std::string error;
    std::vector<std::vector<std::string>> rows;
    ASSERT_TRUE(csv_rows(header + row, ',', &rows, nullptr, &error)) << error;
    size_t text = std::find(rows[0].begin(), rows[0].end(), "status_text") - rows[0].begin();
    ASSERT_LT(text, rows[1].size());
    rows[1][text] = std::string(512 * 1024, 'x');
    std::string line;
    for (size_t i = 0; i < rows[1].size(); i++) line += (i ? "," : "") + csv_field(rows[1][i]);
    line += "\r\n";
    {
        std::ofstream big("big.csv", std::ios::binary);
        big << header;
        for (int i = 0; i < 400; i++) big << line;  // some 200 MB
    }
    spit("one.csv", "id,gender,height,weight\n" + rows[1][2] + ",0,170,70\n");
    std::string limited = "bash -c \"ulimit -v 120000; exec '" + std::string(KV_BIN_DIR) +
                          "/imputil' sheet one.csv big.csv -o BIG.TXT 2>err.txt\"";
    int status = std::system(limited.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << err();
    EXPECT_NE(err().find("400 fits, took"), std::string::npos) << err();
    EXPECT_NE(slurp("BIG.TXT").find(rows[1][2]), std::string::npos);
}

// A user's file in a directory the user may not add to is rewritten in
// place, in one write: killed at that write (strace injects the signal), the
// run leaves the old content; a file larger than a block is refused with the
// reason and left as it was.
TEST_F(Outputs, AKilledRewriteInPlaceLeavesTheOldFile) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    if (std::system("strace -f -o /dev/null true >/dev/null 2>&1") != 0 ||
        std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "needs strace (scripts/install-deps.sh) and setpriv, and leave to trace";
    chmod(dir.path().c_str(), 0755);
    chmod("CLEAN.DAT", 0644);
    fs::create_directory("closed");
    const std::string bin = "'" + std::string(KV_BIN_DIR) + "/imputil'";
    auto as_nobody = [&](const std::string& inject, const std::string& out, const std::string& inputs = "CLEAN.DAT") {
        // LeakSanitizer cannot run under a tracer.
        std::string cmd = "ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=65534 --regid=65534 --clear-groups "
                          "strace -f -o /dev/null " + inject +
                          " " + bin + " export -o " + out + " " + inputs + " 2>err.txt";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string old = "old,content\r\n";
    spit("closed/out.csv", old);
    ASSERT_EQ(chown("closed/out.csv", 65534, 65534), 0);
    // Killed at the write: the old content stands; let through, the new.
    EXPECT_NE(as_nobody("-e inject=pwrite64:signal=SIGKILL:when=1", "closed/out.csv"), 0);
    EXPECT_EQ(slurp("closed/out.csv"), old);
    EXPECT_EQ(as_nobody("", "closed/out.csv"), 0) << err();
    ASSERT_EQ(imputil("export -o plain.csv CLEAN.DAT"), 0);
    EXPECT_EQ(slurp("closed/out.csv"), slurp("plain.csv"));

    // Larger than a block, old and new: never begun, so never left half done
    // (killed at the second block it would leave the new head and the old
    // tail).
    std::string large;
    while (large.size() <= 65536) large += "old row of an earlier export,1,2,3\r\n";
    spit("closed/big.csv", large);
    ASSERT_EQ(chown("closed/big.csv", 65534, 65534), 0);
    const std::string six = "CLEAN.DAT CLEAN.DAT CLEAN.DAT CLEAN.DAT CLEAN.DAT CLEAN.DAT";
    EXPECT_EQ(as_nobody("-e inject=pwrite64:signal=SIGKILL:when=4", "closed/big.csv", six), 1);
    EXPECT_NE(err().find("cannot write closed/big.csv: File too large"), std::string::npos) << err();
    EXPECT_TRUE(slurp("closed/big.csv") == large) << "the old file was not left as it was";
    for (auto& e : fs::directory_iterator("closed"))
        EXPECT_TRUE(e.path().filename() == "out.csv" || e.path().filename() == "big.csv") << e.path();
}
