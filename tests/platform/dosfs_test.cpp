// DOS paths, drives, find-first/next, text files and whole-file operations.
#include "platform/dosfs.h"
#include "platform/floppy.h"

#include "tests/support/files.h"
#include "tests/support/full_disk.h"
#include "tests/support/as_nobody.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

void clear_drive_settings() {
    for (char c = 'A'; c <= 'Z'; c++) {
        std::string v = std::string("KAVREN_DRIVE_") + c;
        unsetenv(v.c_str());
    }
}

// A fresh directory with no drive settings; settings made in a test are
// dropped afterwards.
class DosFs : public ::testing::Test {
protected:
    void SetUp() override { clear_drive_settings(); }
    void TearDown() override { clear_drive_settings(); }
    TempDir dir;
};

std::vector<std::string> find_all(const char* pattern, int attrib, std::vector<int>* attrs = nullptr) {
    std::vector<std::string> names;
    if (attrs) attrs->clear();
    DosFindData f;
    for (int r = dos_findfirst(pattern, attrib, &f); r == 0; r = dos_findnext(&f)) {
        names.push_back(f.name);
        if (attrs) attrs->push_back(f.attrib);
    }
    dos_findclose(&f);
    return names;
}

}  // namespace

TEST_F(DosFs, ExistingEntriesAreFoundWithoutRegardToCase) {
    fs::create_directory("Data");
    spit("Data/Run1.dat", "x");
    EXPECT_EQ(dos_host_path("DATA\\RUN1.DAT"), "Data/Run1.dat");
    EXPECT_EQ(dos_host_path("data\\run1.DAT"), "Data/Run1.dat");
    // A name that does not exist yet keeps the case it was written in.
    EXPECT_EQ(dos_host_path("DATA\\New.Dat"), "Data/New.Dat");
    EXPECT_EQ(dos_host_path("DATA\\"), "Data/");

    FILE* f = dos_fopen("data\\RUN1.DAT", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 'x');
    fclose(f);
    EXPECT_TRUE(dos_exists("DATA\\run1.dat"));
    EXPECT_EQ(dos_filesize("Data\\RUN1.DAT"), 1);
    EXPECT_EQ(dos_filesize("DATA\\NONE.DAT"), -1);
}

TEST_F(DosFs, AbsolutePathsAndTheCurrentDirectory) {
    std::string cwd = fs::canonical(dir.path()).string();
    std::string dos = dos_getcwd();
    EXPECT_EQ(dos_getdrive(), 2);
    ASSERT_EQ(dos.substr(0, 3), "C:\\");
    EXPECT_NE(dos.back(), '\\');
    spit("Mixed.Txt", "");
    // The DOS form of the working directory leads back to it.
    EXPECT_EQ(fs::path(dos_host_path((dos + "\\MIXED.TXT").c_str())), fs::path(cwd) / "Mixed.Txt");
    EXPECT_EQ(dos_host_path("C:\\"), "/");

    fs::create_directory("Sub");
    ASSERT_EQ(dos_chdir("SUB"), 0);
    EXPECT_EQ(dos_getcwd(), dos + "\\SUB");
    EXPECT_EQ(dos_chdir("NOWHERE"), -1);
    EXPECT_EQ(dos_getcwd(), dos + "\\SUB");
}

TEST_F(DosFs, DrivesComeFromTheirSettings) {
    fs::create_directories("floppy/Backup");
    spit("floppy/Backup/Old.Dat", "1");
    std::string root = fs::canonical("floppy").string();
    EXPECT_FALSE(dos_drive_exists(0));
    EXPECT_EQ(dos_host_path("A:\\X.DAT"), "");
    EXPECT_EQ(dos_fopen("A:\\X.DAT", "w"), nullptr);
    EXPECT_EQ(dos_setdrive(0), -1);
    EXPECT_TRUE(dos_drive_exists(2));

    setenv("KAVREN_DRIVE_A", root.c_str(), 1);
    EXPECT_TRUE(dos_drive_exists(0));
    EXPECT_FALSE(dos_drive_exists(1));
    EXPECT_EQ(dos_host_path("a:\\backup\\old.dat"), root + "/Backup/Old.Dat");
    // "A:name" is taken from A:'s own current directory, its root at first.
    EXPECT_EQ(dos_host_path("A:NEW.DAT"), root + "/NEW.DAT");
    ASSERT_EQ(dos_chdir("A:\\BACKUP"), 0);
    EXPECT_EQ(dos_getdrive(), 2);  // changing A:'s directory leaves C: current
    EXPECT_EQ(dos_host_path("A:OLD.DAT"), root + "/Backup/Old.Dat");

    std::string before = dos_getcwd();
    ASSERT_EQ(dos_setdrive(0), 0);
    EXPECT_EQ(dos_getdrive(), 0);
    EXPECT_EQ(dos_getcwd(), "A:\\BACKUP");
    EXPECT_EQ(fs::canonical(fs::current_path()).string(), root + "/Backup");
    EXPECT_EQ(dos_host_path("\\X.DAT"), root + "/X.DAT");
    ASSERT_EQ(dos_setdrive(2), 0);
    EXPECT_EQ(dos_getcwd(), before);
}

TEST(DosWildcard, FollowsTheDosRules) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "DATA.DAT", true},
        {"*.*", "README", true},
        {"*.*", "..", true},
        {"*.dat", "RUN1.DAT", true},
        {"*.DAT", "run1.dat", true},
        {"*.dat", "RUN1.DATA", false},
        {"*.dat", "RUN1", false},
        {"*", "README", true},
        {"*", "README.TXT", false},  // no dot in the pattern: no extension
        {"*.", "README", true},
        {"RUN?.DAT", "RUN1.DAT", true},
        {"RUN?.DAT", "RUN.DAT", true},  // '?' past the end takes nothing
        {"RUN?.DAT", "RUN12.DAT", false},
        {"R?N1.DAT", "RN1.DAT", false},
        {"A*B.DAT", "AXYZ.DAT", true},  // what follows '*' is ignored
        {"COEFF.BK*", "coeff.bk0", true},
        {"COEFF.BK*", "COEFF.BAK", false},
        {"7300.*", "7300.TMP", true},
        {"7300.*", "7301.TMP", false},
        {"*.?", "X.C", true},
        {"*.?", "X", true},
        {"*.?", "X.CC", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dos_wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

TEST_F(DosFs, FindFirstHonoursTheAttributes) {
    fs::create_directory("Sub");
    fs::create_directory(".git");
    spit("b.dat", "12345");
    spit("A.DAT", "");
    spit(".hidden.dat", "");
    spit("c.txt", "");
    chmod("c.txt", 0444);

    EXPECT_EQ(find_all("*.DAT", 0), (std::vector<std::string>{"A.DAT", "B.DAT"}));
    // Normal files only: no directories, no hidden entries.
    EXPECT_EQ(find_all("*.*", 0), (std::vector<std::string>{"A.DAT", "B.DAT", "C.TXT"}));

    std::vector<int> attrs;
    auto all = find_all("*.*", DOS_ATTR_DIRECTORY, &attrs);
    ASSERT_EQ(all, (std::vector<std::string>{".", "..", "A.DAT", "B.DAT", "C.TXT", "SUB"}));
    EXPECT_EQ(attrs[0], DOS_ATTR_DIRECTORY);
    EXPECT_EQ(attrs[1], DOS_ATTR_DIRECTORY);
    EXPECT_EQ(attrs[5], DOS_ATTR_DIRECTORY);
    EXPECT_EQ(attrs[4] & DOS_ATTR_READONLY, DOS_ATTR_READONLY);
    EXPECT_EQ(attrs[3] & (DOS_ATTR_DIRECTORY | DOS_ATTR_READONLY), 0);

    auto hidden = find_all("*.*", DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN, &attrs);
    // Hidden entries by their aliases, in order: .git is GIT~1.
    ASSERT_EQ(hidden, (std::vector<std::string>{".", "..", "A.DAT", "B.DAT", "C.TXT", "GIT~1", "HIDDEN~1.DAT", "SUB"}));
    EXPECT_EQ(attrs[5], DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN);

    DosFindData f;
    ASSERT_EQ(dos_findfirst("B.DAT", 0, &f), 0);
    EXPECT_EQ(f.size, 5u);
    EXPECT_NE(f.wr_date, 0);
    EXPECT_EQ(dos_findnext(&f), -1);
    EXPECT_EQ(dos_findfirst("*.xyz", 0, &f), -1);
    EXPECT_EQ(dos_findfirst("NODIR\\*.*", 0, &f), -1);
}

TEST(DosNames, LongAndForbiddenNamesGetStableAliases) {
    struct Case {
        std::vector<std::string> host;
        std::vector<std::string> dos;
    };
    const Case cases[] = {
        {{"subject_01.dat", "Subject_02.DAT", "subject_notes.txt"}, {"SUBJEC~1.DAT", "SUBJEC~2.DAT", "SUBJEC~1.TXT"}},
        {{"notes.txt", "RUN1.DAT", "a b.dat"}, {"NOTES.TXT", "RUN1.DAT", "AB~1.DAT"}},
        {{"archive.tar.gz", ".bashrc", "data.json", "NAME."}, {"ARCHIV~1.GZ", "BASHRC~1", "DATA~1.JSO", "NAME~1"}},
        // Of names equal but for case the first in byte order keeps it.
        {{"notes.txt", "NOTES.TXT"}, {"NOTES~1.TXT", "NOTES.TXT"}},
        // A number an 8.3 name holds already is passed over.
        {{"subjec~1.dat", "subject_01.dat"}, {"SUBJEC~1.DAT", "SUBJEC~2.DAT"}},
        {{"caf\xC3\xA9.dat"}, {"CAF~1.DAT"}},
    };
    for (const Case& c : cases) EXPECT_EQ(dos_names_of(c.host), c.dos) << c.host[0];

    // From the tenth alias on the prefix gives way to the number.
    std::vector<std::string> many;
    for (int i = 0; i < 11; i++) many.push_back("longname_" + std::string(1, char('a' + i)) + ".dat");
    auto dos = dos_names_of(many);
    EXPECT_EQ(dos[0], "LONGNA~1.DAT");
    EXPECT_EQ(dos[9], "LONGN~10.DAT");
    EXPECT_EQ(dos[10], "LONGN~11.DAT");
    // Another long name that sorts later leaves the earlier aliases alone.
    many.push_back("longname_z.dat");
    EXPECT_EQ(dos_names_of(many)[9], "LONGN~10.DAT");
}

TEST_F(DosFs, AliasesListResolveAndNameTheWorkingDirectory) {
    fs::create_directory("My Data Files");
    spit("My Data Files/subject_01.dat", "1");
    spit("My Data Files/subject_02.dat", "2");
    spit("My Data Files/lower.dat", "3");
    EXPECT_EQ(find_all("MYDATA~1\\*.DAT", 0), (std::vector<std::string>{"LOWER.DAT", "SUBJEC~1.DAT", "SUBJEC~2.DAT"}));
    EXPECT_EQ(dos_host_path("MYDATA~1\\SUBJEC~2.DAT"), "My Data Files/subject_02.dat");
    EXPECT_EQ(dos_host_path("mydata~1\\subjec~1.dat"), "My Data Files/subject_01.dat");
    // An alias that names nothing is a new name as written.
    EXPECT_EQ(dos_host_path("MYDATA~1\\SUBJEC~3.DAT"), "My Data Files/SUBJEC~3.DAT");

    std::string outer = dos_getcwd();
    ASSERT_EQ(dos_chdir("MYDATA~1"), 0);
    std::string dos = dos_getcwd();
    EXPECT_EQ(dos, outer + "\\MYDATA~1");
    // The DOS form of the working directory leads back to it.
    EXPECT_EQ(fs::path(dos_host_path((dos + "\\LOWER.DAT").c_str())), fs::canonical(".") / "lower.dat");
}

TEST_F(DosFs, RootedPathsTakeTheirDosNames) {
    fs::create_directories("My Data Files/subject_data");
    std::string here = dos_getcwd();
    struct {
        std::string given, want;
    } cases[] = {
        {here + "\\MY DATA FILES\\SUBJECT_DATA\\", here + "\\MYDATA~1\\SUBJEC~1\\"},
        {here + "\\my data files\\subject_data", here + "\\MYDATA~1\\SUBJEC~1"},
        // "." and ".." resolved, ".." never above the root.
        {here + "\\MYDATA~1\\..\\MY DATA FILES\\", here + "\\MYDATA~1\\"},
        {here + "\\.\\MY DATA FILES\\.\\SUBJECT_DATA\\.", here + "\\MYDATA~1\\SUBJEC~1"},
        {"C:\\..\\..\\TMP\\.\\", "C:\\TMP\\"},
        // Parts that do not exist are upper-cased; relative paths stay as given.
        {here + "\\My Data Files\\new_one\\x", here + "\\MYDATA~1\\NEW_ONE\\X"},
        {"My Data Files\\", "My Data Files\\"},
        {"c:\\", "C:\\"},
    };
    for (auto& c : cases) EXPECT_EQ(dos_alias_path(c.given.c_str()), c.want) << c.given;
}

TEST_F(DosFs, DriveRootsHaveNoDotEntries) {
    fs::create_directories("disk/SUB");
    setenv("KAVREN_DRIVE_D", fs::canonical("disk").c_str(), 1);
    EXPECT_EQ(find_all("D:\\*.*", DOS_ATTR_DIRECTORY), (std::vector<std::string>{"SUB"}));
    EXPECT_EQ(find_all("D:\\SUB\\*.*", DOS_ATTR_DIRECTORY), (std::vector<std::string>{".", ".."}));
}

TEST_F(DosFs, TextModeWritesCrLfAndReadsBothLineEnds) {
    FILE* f = dos_fopen("OUT.TXT", "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "case %d\n", 1);
    fputs("a\tb\n\n", f);
    fclose(f);
    EXPECT_EQ(slurp("OUT.TXT"), "case 1\r\na\tb\r\n\r\n");

    f = dos_fopen("out.txt", "at");
    ASSERT_NE(f, nullptr);
    fputs("more\n", f);
    fclose(f);
    EXPECT_EQ(slurp("OUT.TXT"), "case 1\r\na\tb\r\n\r\nmore\r\n");

    // A CR before a LF is dropped; a lone CR and bare LF lines stay as they are.
    spit("IN.TXT", "one\r\ntwo\nthr\ree\r\n\r\nlast\r");
    f = dos_fopen("IN.TXT", "r");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> lines;
    std::vector<long> starts{ftell(f)};
    char buf[64];
    while (fgets(buf, sizeof buf, f)) {
        lines.push_back(buf);
        starts.push_back(ftell(f));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"one\n", "two\n", "thr\ree\n", "\n", "last\r"}));
    // Positions are byte offsets in the file, and a seek goes back to them.
    EXPECT_EQ(starts, (std::vector<long>{0, 5, 9, 17, 19, 24}));
    ASSERT_EQ(fseek(f, starts[2], SEEK_SET), 0);
    ASSERT_NE(fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "thr\ree\n");
    fclose(f);

    f = dos_fopen("IN.TXT", "rb");
    ASSERT_NE(f, nullptr);
    ASSERT_NE(fgets(buf, sizeof buf, f), nullptr);
    EXPECT_STREQ(buf, "one\r\n");
    fclose(f);
    EXPECT_EQ(dos_fopen("MISSING.TXT", "r"), nullptr);
}

TEST_F(DosFs, AtomicWriteReplacesOrLeavesTheOldFile) {
    spit("KAVREN.CFG", "old");
    ASSERT_EQ(dos_write_file_atomic("kavren.cfg", "new!", 4), 0);
    EXPECT_EQ(slurp("KAVREN.CFG"), "new!");
    EXPECT_FALSE(fs::exists("kavren.cfg"));

    // A directory that cannot take the temporary file: the write fails and
    // the old file is as it was, with nothing left beside it.
    fs::create_directory("ro");
    spit("ro/KEEP.DAT", "old");
    chmod("ro", 0555);
    if (access("ro", W_OK) != 0) {
        EXPECT_EQ(dos_write_file_atomic("RO\\KEEP.DAT", "new", 3), -1);
        EXPECT_EQ(slurp("ro/KEEP.DAT"), "old");
    }
    chmod("ro", 0755);
    // Writing onto a name taken by a directory fails the same way.
    fs::create_directory("TAKEN");
    EXPECT_EQ(dos_write_file_atomic("TAKEN", "x", 1), -1);
    EXPECT_TRUE(fs::is_directory("TAKEN"));
    int left = 0;
    for (auto& e : fs::directory_iterator("."))
        if (e.path().filename().string().rfind(".kvtmp", 0) == 0) left++;
    EXPECT_EQ(left, 0);
}

TEST_F(DosFs, CopyRenameAndDelete) {
    spit("data.dat", "abc");
    ASSERT_EQ(dos_copy("DATA.DAT", "COPY.DAT"), 0);
    EXPECT_EQ(slurp("COPY.DAT"), "abc");
    spit("other.dat", "longer text");
    ASSERT_EQ(dos_copy("OTHER.DAT", "copy.dat"), 0);  // copy replaces
    EXPECT_EQ(slurp("COPY.DAT"), "longer text");
    EXPECT_EQ(dos_copy("DATA.DAT", "data.DAT"), -1);  // not onto itself
    EXPECT_EQ(slurp("data.dat"), "abc");
    EXPECT_EQ(dos_copy("NONE.DAT", "X.DAT"), -1);

    // ren never replaces an existing file.
    EXPECT_EQ(dos_rename("DATA.DAT", "COPY.DAT"), -1);
    EXPECT_EQ(slurp("COPY.DAT"), "longer text");
    ASSERT_EQ(dos_rename("data.dat", "NEW.DAT"), 0);
    EXPECT_EQ(slurp("NEW.DAT"), "abc");
    EXPECT_FALSE(fs::exists("data.dat"));

    EXPECT_EQ(dos_remove("new.dat"), 0);
    EXPECT_FALSE(fs::exists("NEW.DAT"));
    EXPECT_EQ(dos_remove("NEW.DAT"), -1);
    fs::create_directory("SUB");
    EXPECT_EQ(dos_remove("SUB"), -1);
    EXPECT_TRUE(fs::is_directory("SUB"));
}

TEST_F(DosFs, SameFileThroughCaseFormsAndLinks) {
    spit("DATA.DAT", "abc");
    spit("OTHER.DAT", "abc");
    fs::create_symlink("DATA.DAT", "soft.lnk");
    fs::create_hard_link("DATA.DAT", "hard.lnk");
    EXPECT_TRUE(dos_same_file("data.dat", "DATA.DAT"));
    EXPECT_TRUE(dos_same_file(".\\DATA.DAT", "DATA.DAT"));
    EXPECT_TRUE(dos_same_file("SOFT.LNK", "data.dat"));
    EXPECT_TRUE(dos_same_file("HARD.LNK", "data.dat"));
    EXPECT_FALSE(dos_same_file("OTHER.DAT", "DATA.DAT"));  // same bytes, another file
    EXPECT_FALSE(dos_same_file("NEW.DAT", "new.dat"));     // nothing there yet
}

TEST_F(DosFs, FloppyTestsFollowTheDrivesDirectory) {
    EXPECT_EQ(floppy_verify(0), 0x8000);  // no setting: no disk
    EXPECT_EQ(floppy_write_test(0), 0x8000);
    EXPECT_EQ(floppy_verify(2), 0);  // C: and above are always ready
    EXPECT_EQ(floppy_write_test(3), 0);

    setenv("KAVREN_DRIVE_A", (dir.path() + "/missing").c_str(), 1);
    EXPECT_EQ(floppy_reset(0), 0x8000);
    EXPECT_EQ(floppy_verify(0), 0x8000);

    fs::create_directory("missing");
    EXPECT_EQ(floppy_verify(0), 0);
    EXPECT_EQ(floppy_write_test(0), 0);
    chmod("missing", 0555);  // root too must see this as write-protected
    EXPECT_EQ(floppy_verify(0), 0);
    EXPECT_EQ(floppy_write_test(0), 0x300);
    chmod("missing", 0755);
    EXPECT_EQ(floppy_write_test(1), 0x8000);
}

// Rewrites of files the user owns: through links, never over a read-only
// file, and never leaving a half-written temporary file behind.
TEST_F(DosFs, RewritesGoThroughLinksAndKeepThem) {
    fs::create_directory("real");
    spit("real/TARGET.CFG", "old");
    fs::create_symlink("real/TARGET.CFG", "KAVREN.CFG");
    fs::create_symlink("NEW.DAT", "DANGLING.DAT");  // the target does not exist yet
    spit("SOURCE.DAT", "copied");
    ASSERT_EQ(dos_write_file_atomic("KAVREN.CFG", "new!", 4), 0);
    EXPECT_TRUE(fs::is_symlink("KAVREN.CFG"));
    EXPECT_EQ(slurp("real/TARGET.CFG"), "new!");
    ASSERT_EQ(dos_copy("SOURCE.DAT", "KAVREN.CFG"), 0);
    EXPECT_TRUE(fs::is_symlink("KAVREN.CFG"));
    EXPECT_EQ(slurp("real/TARGET.CFG"), "copied");
    ASSERT_EQ(dos_write_file_atomic("DANGLING.DAT", "x", 1), 0);
    EXPECT_TRUE(fs::is_symlink("DANGLING.DAT"));
    EXPECT_EQ(slurp("NEW.DAT"), "x");
    // A loop of links is refused, not followed for ever.
    fs::create_symlink("LOOP2", "LOOP1");
    fs::create_symlink("LOOP1", "LOOP2");
    EXPECT_EQ(dos_write_file_atomic("LOOP1", "x", 1), -1);
}

TEST_F(DosFs, ReadOnlyFilesAndDirectoriesAreNotWritten) {
    spit("KAVREN.CFG", "old");
    chmod("KAVREN.CFG", 0444);
    fs::create_directory("ro");
    spit("ro/KEEP.DAT", "kept");
    fs::create_symlink("ro/KEEP.DAT", "TORO.LNK");
    chmod("ro", 0555);
    struct Case {
        const char* what;
        std::function<bool()> write;
    } cases[] = {
        {"rewrite", [] { return dos_write_file_atomic("KAVREN.CFG", "new", 3) == 0; }},
        {"copy onto", [] { spit("SRC", "new"); return dos_copy("SRC", "KAVREN.CFG") == 0; }},
        {"open to write", [] { FILE* f = dos_fopen("KAVREN.CFG", "w"); return f && !fclose(f); }},
        {"open to append", [] { FILE* f = dos_fopen("kavren.cfg", "ab"); return f && !fclose(f); }},
        {"open to update", [] { FILE* f = dos_fopen("KAVREN.CFG", "rb+"); return f && !fclose(f); }},
        {"create in a read-only directory", [] { FILE* f = dos_fopen("RO\\X.MOD", "a"); return f && !fclose(f); }},
        {"rewrite in a read-only directory", [] { return dos_write_file_atomic("RO\\X.MOD", "n", 1) == 0; }},
        // A writable file in a read-only directory: the directory is a
        // write-protected disk, and nothing on it changes.
        {"replace in a read-only directory", [] { return dos_write_file_atomic("RO\\KEEP.DAT", "n", 1) == 0; }},
        {"copy onto a file in a read-only directory", [] { return dos_copy("SRC", "RO\\KEEP.DAT") == 0; }},
        {"overwrite in a read-only directory", [] { FILE* f = dos_fopen("RO\\KEEP.DAT", "w"); return f && !fclose(f); }},
        {"append in a read-only directory", [] { return dos_append_text("RO\\KEEP.DAT", "n\n") == 0; }},
        {"update in a read-only directory", [] { FILE* f = dos_fopen("ro\\keep.dat", "rb+"); return f && !fclose(f); }},
        {"through a link into a read-only directory", [] { return dos_write_file_atomic("TORO.LNK", "n", 1) == 0; }},
        {"delete", [] { return dos_remove("KAVREN.CFG") == 0; }},
        {"delete in a read-only directory", [] { return dos_remove("RO\\KEEP.DAT") == 0; }},
        {"rename in a read-only directory", [] { return dos_rename("RO\\KEEP.DAT", "RO\\NEW.DAT") == 0; }},
        {"rename into a read-only directory", [] { return dos_rename("KAVREN.CFG", "RO\\NEW.CFG") == 0; }},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_FALSE(c.write()) << c.what;
        EXPECT_EQ(errno, EACCES) << c.what;
    }
    EXPECT_EQ(slurp("KAVREN.CFG"), "old");
    EXPECT_FALSE(fs::exists("ro/X.MOD"));
    EXPECT_EQ(slurp("ro/KEEP.DAT"), "kept");
    FILE* f = dos_fopen("KAVREN.CFG", "rb");  // reading is still allowed
    ASSERT_NE(f, nullptr);
    fclose(f);
    chmod("ro", 0755);
}

namespace {
// A file made before this run, as a killed run leaves its temporary file.
void age(const std::string& path) {
    struct timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}
}  // namespace

TEST_F(DosFs, LeftoverTemporaryFilesAreRemoved) {
    // What a run killed in the middle of a rewrite leaves: the hidden
    // temporary file beside the target. Only those go; look-alikes stay.
    spit(".kvtmpA1b2C3", "half");
    spit(".kvtmpshort", "keep");
    spit("kvtmpA1b2C4", "keep");
    fs::create_directory("SUB");
    spit("SUB/.kvtmpZZZZZZ", "half");
    for (const char* n : {".kvtmpA1b2C3", ".kvtmpshort", "kvtmpA1b2C4", "SUB/.kvtmpZZZZZZ"}) age(n);
    dos_remove_work_files("");
    EXPECT_FALSE(fs::exists(".kvtmpA1b2C3"));
    EXPECT_TRUE(fs::exists(".kvtmpshort"));
    EXPECT_TRUE(fs::exists("kvtmpA1b2C4"));
    EXPECT_TRUE(fs::exists("SUB/.kvtmpZZZZZZ"));
    dos_remove_work_files("SUB");
    EXPECT_FALSE(fs::exists("SUB/.kvtmpZZZZZZ"));
}

// Every program, batch commands too, cleans the stale temporary files of a
// directory it writes in, whoever left them; one that another run may still
// be writing (newer than this run, or held open by its writer) stays.
TEST_F(DosFs, WritingInADirectoryCleansItsStaleTemporaryFiles) {
    fs::create_directory("out");
    spit("out/.kvtmpSTALE1", "half");
    age("out/.kvtmpSTALE1");
    spit("out/.kvtmpHELD01", "being written");
    age("out/.kvtmpHELD01");
    int held = open("out/.kvtmpHELD01", O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    spit("out/.kvtmpNEWER1", "being written");
    ASSERT_EQ(dos_write_file_atomic("OUT\\REPORT.HTM", "page", 4), 0);
    EXPECT_FALSE(fs::exists("out/.kvtmpSTALE1"));
    EXPECT_TRUE(fs::exists("out/.kvtmpHELD01"));
    EXPECT_TRUE(fs::exists("out/.kvtmpNEWER1"));
    close(held);
    // An append cleans too (a batch fit only appends).
    fs::create_directory("fits");
    spit("fits/.kvtmpSTALE2", "half");
    age("fits/.kvtmpSTALE2");
    ASSERT_EQ(dos_append_text("FITS\\RUN.MOD", "fit\n"), 0);
    EXPECT_FALSE(fs::exists("fits/.kvtmpSTALE2"));
}

TEST_F(DosFs, ATruncateTakesBackWhatWasAppended) {
    ASSERT_EQ(dos_append_text("LOG.TXT", "one\n"), 0);
    ASSERT_EQ(dos_append_text("LOG.TXT", "two\n"), 0);
    EXPECT_EQ(dos_truncate("log.txt", 5), 0);  // found without regard to case
    EXPECT_EQ(slurp("LOG.TXT"), "one\r\n");
    errno = 0;
    EXPECT_EQ(dos_truncate("MISSING.TXT", 0), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fs::exists("MISSING.TXT"));
    EXPECT_EQ(dos_truncate("LOG.TXT", -1), -1);
    EXPECT_EQ(slurp("LOG.TXT"), "one\r\n");
}

TEST_F(DosFs, AnAppendIsWholeOrNothing) {
    ASSERT_EQ(dos_append_text("LOG.TXT", "one\n"), 0);
    ASSERT_EQ(dos_append_text("log.txt", "two\n"), 0);
    EXPECT_EQ(slurp("LOG.TXT"), "one\r\ntwo\r\n");
    // A full disk: the block that does not fit leaves nothing behind, and a
    // file made for it goes again.
    FullDisk disk(4096);
    std::string dir = disk.mounted() ? disk.path() : ".";
    std::string old(disk.mounted() ? 3000 : 4000, 'x');
    spit(dir + "/OLD.TXT", old);
    std::string block(2000, 'y');
    errno = 0;
    EXPECT_EQ(dos_append_text((dir + "/OLD.TXT").c_str(), block), -1);
    EXPECT_TRUE(errno == ENOSPC || errno == EFBIG) << errno;
    EXPECT_EQ(slurp(dir + "/OLD.TXT"), old);
    if (disk.mounted()) {
        EXPECT_EQ(dos_append_text((dir + "/NEW.TXT").c_str(), block + block), -1);
        EXPECT_FALSE(fs::exists(dir + "/NEW.TXT"));
    }
    // Through a link to a file not there yet: the file made for the block
    // goes, and the link stays for the next append.
    fs::create_symlink(fs::absolute(dir + "/LINKED.TXT"), "LINKED.LNK");
    EXPECT_EQ(dos_append_text("LINKED.LNK", std::string(6000, 'z')), -1);
    EXPECT_TRUE(fs::is_symlink("LINKED.LNK"));
    EXPECT_FALSE(fs::exists(dir + "/LINKED.TXT"));
}

// As on DOS, ".." at a drive's root stays at the root: no path of a drive
// leads out of its directory, past the drive's write-protect test.
TEST_F(DosFs, ParentOfADrivesRootIsTheRoot) {
    fs::create_directories("floppy/SUB");
    std::string root = fs::canonical("floppy").string();
    setenv("KAVREN_DRIVE_A", root.c_str(), 1);
    struct Case {
        const char* dos;
        std::string host;
    } cases[] = {
        {"A:\\..\\ESCAPE.DAT", root + "/ESCAPE.DAT"},
        {"A:\\..\\..\\..\\ESCAPE.DAT", root + "/ESCAPE.DAT"},
        {"A:\\SUB\\..\\..\\X.DAT", root + "/X.DAT"},
        {"A:\\SUB\\..\\SUB\\X.DAT", root + "/SUB/X.DAT"},
        {"A:\\.\\SUB\\.\\X.DAT", root + "/SUB/X.DAT"},
        {"A:..\\X.DAT", root + "/X.DAT"},
    };
    for (const Case& c : cases) EXPECT_EQ(dos_host_path(c.dos), c.host) << c.dos;
    // From A:'s own current directory, one level up is its root, no further.
    ASSERT_EQ(dos_chdir("A:\\SUB"), 0);
    EXPECT_EQ(fs::weakly_canonical(dos_host_path("A:..\\..\\X.DAT")).string(), root + "/X.DAT");
    // The current drive's relative paths stop at its root too.
    ASSERT_EQ(dos_setdrive(0), 0);
    EXPECT_EQ(fs::weakly_canonical(dos_host_path("..\\..\\X.DAT")).string(), root + "/X.DAT");
    EXPECT_EQ(dos_host_path("\\..\\X.DAT"), root + "/X.DAT");
    ASSERT_EQ(dos_setdrive(2), 0);
    // A write-protected A: stays protected whatever the path.
    chmod("floppy", 0555);
    FILE* f = dos_fopen("A:\\..\\ESCAPE.DAT", "w");
    EXPECT_EQ(f, nullptr);
    if (f) fclose(f);
    chmod("floppy", 0755);
    EXPECT_FALSE(fs::exists("ESCAPE.DAT"));
}

// A replaced file stays the file it was: its owner, its mode and its other
// hard links.
TEST_F(DosFs, AReplacedFileKeepsOwnerModeAndLinks) {
    spit("OWNED.DAT", "old");
    ASSERT_EQ(chown("OWNED.DAT", 65534, 65534), 0);
    chmod("OWNED.DAT", 0640);
    spit("LINKED.DAT", "old");
    fs::create_hard_link("LINKED.DAT", "OTHER.LNK");
    spit("SRC", "copied");
    for (auto write : {std::function<int(const char*)>([](const char* n) { return dos_write_file_atomic(n, "new", 3); }),
                       std::function<int(const char*)>([](const char* n) { return dos_copy("SRC", n); })}) {
        struct stat before, after;
        ASSERT_EQ(stat("OWNED.DAT", &before), 0);
        ASSERT_EQ(write("owned.dat"), 0);
        ASSERT_EQ(stat("OWNED.DAT", &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode & 07777, 0640u);

        ASSERT_EQ(stat("LINKED.DAT", &before), 0);
        ASSERT_EQ(write("LINKED.DAT"), 0);
        ASSERT_EQ(stat("LINKED.DAT", &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(slurp("OTHER.LNK"), slurp("LINKED.DAT"));
    }
    EXPECT_EQ(slurp("OTHER.LNK"), "copied");

    // A rewrite in place that fails leaves the old content.
    FullDisk disk(4096);
    std::string d = disk.mounted() ? disk.path() : ".";
    std::string old(1000, 'o');
    spit(d + "/FULL.DAT", old);
    fs::create_hard_link(d + "/FULL.DAT", d + "/FULL.LNK");
    std::string big(20000, 'n');
    errno = 0;
    EXPECT_EQ(dos_write_file_atomic((d + "/FULL.DAT").c_str(), big.data(), big.size()), -1);
    EXPECT_TRUE(errno == ENOSPC || errno == EFBIG) << errno;
    EXPECT_EQ(slurp(d + "/FULL.LNK"), old);
}

// A user may write a file of a directory it may not add to: the file is
// rewritten in place, as appending to it works.
TEST_F(DosFs, AFileInADirectoryClosedToNewFilesIsRewrittenInPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    chmod(dir.path().c_str(), 0755);
    fs::create_directory("shared");
    spit("shared/MINE.DAT", "old content");
    ASSERT_EQ(chown("shared/MINE.DAT", 65534, 65534), 0);
    spit("SRC", "copied");
    chmod("SRC", 0644);
    struct stat before;
    ASSERT_EQ(stat("shared/MINE.DAT", &before), 0);
    int status = run_as_nobody([] {
        if (access("shared", W_OK) == 0) return 78;
        if (dos_write_file_atomic("SHARED\\MINE.DAT", "new", 3) != 0) return 1;
        if (slurp("shared/MINE.DAT") != "new") return 2;
        if (dos_copy("SRC", "SHARED\\MINE.DAT") != 0) return 3;
        return 0;
    });
    if (status == AS_NOBODY_UNAVAILABLE) GTEST_SKIP() << "cannot become the user nobody here";
    if (status == 78) GTEST_SKIP() << "the user nobody may write the directory here";
    EXPECT_EQ(status, 0);
    struct stat after;
    ASSERT_EQ(stat("shared/MINE.DAT", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, 65534u);
    EXPECT_EQ(slurp("shared/MINE.DAT"), "copied");
    for (auto& e : fs::directory_iterator("shared")) EXPECT_EQ(e.path().filename(), "MINE.DAT");
}

// A rewrite in place is one write of the whole content, so that a run killed
// at any moment leaves the old content or the new: a file whose old or new
// content is more than one block (64 KiB) is refused (EFBIG) and left as it
// was.
TEST_F(DosFs, ARewriteInPlaceIsOneWriteOrRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    chmod(dir.path().c_str(), 0755);
    fs::create_directory("shared");
    const std::string small(1000, 's'), block(65536, 'b'), large(65537, 'l');
    spit("shared/MINE.DAT", small);
    ASSERT_EQ(chown("shared/MINE.DAT", 65534, 65534), 0);
    int status = run_as_nobody([&] {
        if (access("shared", W_OK) == 0) return 78;
        const struct {
            const std::string& content;
            int result;
        } steps[] = {{block, 0}, {large, -1}, {small, 0}, {large, -1}};
        std::string now = small;
        int step = 1;
        for (const auto& s : steps) {
            errno = 0;
            int r = dos_write_file_atomic("SHARED\\MINE.DAT", s.content.data(), s.content.size());
            if (r != s.result || (r != 0 && errno != EFBIG)) return 10 + step;
            if (r == 0) now = s.content;
            if (slurp("shared/MINE.DAT") != now) return 20 + step;
            step++;
        }
        // From a file larger than a block the rewrite is refused as well.
        return 0;
    });
    if (status == AS_NOBODY_UNAVAILABLE) GTEST_SKIP() << "cannot become the user nobody here";
    if (status == 78) GTEST_SKIP() << "the user nobody may write the directory here";
    EXPECT_EQ(status, 0);
    spit("shared/MINE.DAT", large);
    ASSERT_EQ(chown("shared/MINE.DAT", 65534, 65534), 0);
    status = run_as_nobody([&] {
        errno = 0;
        if (dos_write_file_atomic("SHARED\\MINE.DAT", "new", 3) != -1 || errno != EFBIG) return 1;
        return slurp("shared/MINE.DAT") == large ? 0 : 2;
    });
    EXPECT_EQ(status, 0);
    for (auto& e : fs::directory_iterator("shared")) EXPECT_EQ(e.path().filename(), "MINE.DAT");
}

// The programs' own work files have fixed names in the working directory, so
// an entry planted in their place is never written through: a link, a file
// of other hard links or a special file is removed and the work file made
// anew, and that is told. Files the user names keep being written through
// their links (above).
TEST_F(DosFs, WorkFilesAreNeverWrittenThroughWhatStandsInTheirPlace) {
    while (!dos_take_work_file_notice().empty()) {}
    struct Plant {
        const char* name;
        std::function<void(const char*)> plant;
        const char* told;
    } plants[] = {
        {"_@KVN~#_", [](const char* n) { fs::create_symlink("victim", n); }, "was a link"},
        {"7300.mod", [](const char* n) { fs::create_symlink(fs::absolute("victim"), n); }, "was a link"},
        {"7300.mdl", [](const char* n) { fs::create_hard_link("victim", n); }, "was a hard link of another file"},
        {"7300.DAT", [](const char* n) { fs::create_symlink("nowhere/new", n); }, "was a link"},
        {"7300.TMP", [](const char* n) { mkfifo(n, 0644); }, "was not a regular file"},
    };
    for (const Plant& p : plants) {
        spit("victim", "precious");
        p.plant(p.name);
        for (const char* mode : {"wb", "w", "ab"}) {
            FILE* f = dos_open_work_file(p.name, mode);
            ASSERT_NE(f, nullptr) << p.name << " " << mode;
            fputs("work\n", f);
            EXPECT_EQ(fclose(f), 0);
        }
        EXPECT_EQ(slurp("victim"), "precious") << p.name;
        struct stat st;
        ASSERT_EQ(lstat(p.name, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << p.name;
        EXPECT_EQ(st.st_nlink, 1u) << p.name;
        EXPECT_EQ(slurp(p.name), "work\r\nwork\n") << p.name;
        EXPECT_EQ(dos_take_work_file_notice(), std::string("Work file ") + p.name + " " + p.told +
                                                   ": removed and made anew.");
        // Told once: the entry is the work file itself now.
        EXPECT_EQ(dos_take_work_file_notice(), "");
        fs::remove("victim");
    }
    EXPECT_FALSE(fs::exists("nowhere"));
    // A work file that is its own regular file is simply opened.
    spit("7300.OUT", "old");
    FILE* f = dos_open_work_file("7300.out", "ab");
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(slurp("7300.OUT"), "old");
    EXPECT_EQ(dos_take_work_file_notice(), "");
    // The read-only rules hold as for every file.
    fs::create_directory("ro");
    fs::create_symlink("../victim", "ro/7300.mod");
    chmod("ro", 0555);
    errno = 0;
    EXPECT_EQ(dos_open_work_file("RO\\7300.mod", "wb"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(fs::is_symlink("ro/7300.mod"));
    chmod("ro", 0755);
}
