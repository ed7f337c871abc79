// Directory lists, drive checks with the retry dialog, and path tests.
#include "imputil/files/util.h"

#include "platform/dosfs.h"
#include "platform/headless.h"

#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

void touch(const std::string& p) { std::ofstream(p) << "x"; }

void clear_drive_settings() {
    for (char c = 'A'; c <= 'Z'; c++) unsetenv((std::string("KAVREN_DRIVE_") + c).c_str());
}

// A fresh directory, no drives beyond C: unless a test mounts one, and a
// blank headless screen.
class Util : public ::testing::Test {
protected:
    void SetUp() override {
        clear_drive_settings();
        headless_reset();
        here = dos_getcwd() + "\\";
    }
    void TearDown() override { clear_drive_settings(); }
    // Mounts a directory of the test as A: (made when missing unless told).
    std::string mount_a(const char* name, bool make = true) {
        if (make) fs::create_directory(name);
        std::string host = dir.path() + "/" + name;
        setenv("KAVREN_DRIVE_A", host.c_str(), 1);
        return host;
    }
    TempDir dir;
    std::string here;  // the test directory as a DOS path ending with '\'
};

// Where the choice box puts its title for a given title text.
int title_col(const std::string& title) { return (72 - int(title.size())) / 2 + 2; }

}  // namespace

TEST(AddOrderList, InsertsInByteOrder) {
    NAME_LIST list;
    for (const char* n : {"b.dat", "B.DAT", "..", "a.txt", "\xE9T\xE9.DAT", "7300.DAT", "b.dat"})
        AddOrderList(list, n);
    EXPECT_EQ(list, (NAME_LIST{"..", "7300.DAT", "B.DAT", "a.txt", "b.dat", "b.dat", "\xE9T\xE9.DAT"}));
}

TEST_F(Util, FileListMergesPatternsIntoOneSortedList) {
    for (const char* n : {"run2.dat", "RUN1.DAT", "notes.txt", "A.FRQ", ".hidden.dat"}) touch(n);
    fs::create_directory("dir.dat");  // a directory is not a file
    NAME_LIST list{"stale"};
    const char specs[] = "*.dat,*.txt";
    EXPECT_EQ(Get_File_List(list, here.c_str(), specs, 0), 3);
    EXPECT_EQ(list, (NAME_LIST{"NOTES.TXT", "RUN1.DAT", "RUN2.DAT"}));
    EXPECT_STREQ(specs, "*.dat,*.txt");

    // Appending keeps what is there and sorts the new names in.
    EXPECT_EQ(Get_File_List(list, here.c_str(), "*.FRQ", 1), 4);
    EXPECT_EQ(list.front(), "A.FRQ");
    EXPECT_EQ(Get_File_List(list, here.c_str(), "*.none", 0), 0);
    EXPECT_EQ(Get_File_List(list, (here + "NOSUCH\\").c_str(), "*.*", 0), 0);
}

TEST_F(Util, SubdirListOffersTheWayUpThenTheDrives) {
    fs::create_directories("Work/beta");
    fs::create_directories("Work/ALPHA");
    fs::create_directories("Work/.cache");
    touch("Work/file.dat");
    mount_a("floppy");
    NAME_LIST list{"stale"};
    EXPECT_EQ(Get_Subdir_List(list, (here + "WORK\\").c_str(), 0), 5);
    EXPECT_EQ(list, (NAME_LIST{"..", "ALPHA", "BETA", "[-A-]", "[-C-]"}));

    // A drive's root has no way up; a drive with no disk in it is still offered.
    setenv("KAVREN_DRIVE_D", (dir.path() + "/Work").c_str(), 1);
    mount_a("nothing-here", false);
    EXPECT_EQ(Get_Subdir_List(list, "D:\\", 0), 5);
    EXPECT_EQ(list, (NAME_LIST{"ALPHA", "BETA", "[-A-]", "[-C-]", "[-D-]"}));
    EXPECT_EQ(dos_getdrive(), 2);
}

TEST_F(Util, DriveTestsAnswerFromTheMountedDirectory) {
    EXPECT_EQ(DriveReady(2), 1);  // C: and above never touch the disk tests
    EXPECT_EQ(iswritable(2), 1);
    EXPECT_GE(DriveReady(0), 0x700);  // no setting: an empty drive
    EXPECT_GE(DriveReady(1), 0x700);
    std::string a = mount_a("floppy");
    EXPECT_LT(DriveReady(0), 0x100);
    EXPECT_LT(iswritable(0), 0x100);
    chmod(a.c_str(), 0555);  // a write-protected disk, even for root
    EXPECT_LT(DriveReady(0), 0x100);
    EXPECT_EQ(iswritable(0), 0x300);
    chmod(a.c_str(), 0755);
}

TEST_F(Util, PathsOnHardDrivesNeedNoDialog) {
    // A key read with none queued would stop the test: no dialog may open.
    EXPECT_EQ(fileioerror("C:\\X.DAT"), 1);
    EXPECT_EQ(fileioerror("X.DAT"), 1);  // the current drive is C:
    EXPECT_EQ(fileioerror("a:X.DAT"), 1);  // lower case counts as above B:
}

TEST_F(Util, WriteProtectedFloppyAsksAndRetryGoesOn) {
    std::string a = mount_a("floppy");
    chmod(a.c_str(), 0555);
    const std::string title = "Floppy Drive A: Error 300 - Floppy is write protected!";
    int col = title_col(title);
    int shown = 0;
    headless_on_idle([&] {
        shown++;
        EXPECT_EQ(screen_text(8, col, int(title.size())), title);
        EXPECT_EQ(screen_attr(8, col), 15);
        EXPECT_EQ(screen_text(10, col + 3, 8), "1. Retry");
        EXPECT_EQ(screen_text(11, col + 3, 19), "2. Cancel operation");
        EXPECT_EQ(screen_attr(10, col + 3), 12);
        EXPECT_EQ(screen_attr(10, col + 4), 10);
        chmod(a.c_str(), 0755);  // the operator slides the tab back
        return int('1');
    });
    EXPECT_EQ(fileioerror("A:X.DAT"), 1);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(screen_row(8), std::string(80, ' '));  // the box is gone
}

TEST_F(Util, EmptyDriveCanBeCancelled) {
    mount_a("floppy", false);  // set up, but no directory: no disk
    const std::string title = "Floppy Drive A: Error 8000 - No floppy found!";
    headless_on_idle([&] {
        EXPECT_EQ(screen_text(8, title_col(title), int(title.size())), title);
        return int('2');
    });
    EXPECT_EQ(fileioerror("A:\\DATA\\X.DAT"), -1);
    EXPECT_EQ(screen_row(8), std::string(80, ' '));
}

TEST_F(Util, RetryAsksAgainUntilTheDiskIsThere) {
    mount_a("floppy", false);
    int asked = 0;
    headless_on_idle([&] {
        asked++;
        if (asked == 3) fs::create_directory("floppy");  // inserted before the second retry
        return asked == 1 ? int('x') : int('1');         // other keys are ignored
    });
    EXPECT_EQ(RecoverDriveError(0, 0x8000), 1);
    EXPECT_EQ(asked, 3);  // 'x' ignored, Retry with no disk, Retry with it
    EXPECT_EQ(screen_row(8), std::string(80, ' '));

    const std::string disk_error = "Floppy Drive B: Error 200 - Unformatted, or disk error!";
    headless_on_idle([&] {
        EXPECT_EQ(screen_text(8, title_col(disk_error), int(disk_error.size())), disk_error);
        return int('2');
    });
    EXPECT_EQ(RecoverDriveError(1, 0x200), -1);
}

TEST_F(Util, AWorkingDirectoryUnderLongHostNamesPassesItsOwnChecks) {
    fs::create_directories("My Data Files/visit.one.2026");
    fs::current_path("My Data Files/visit.one.2026");
    std::string path = dos_getcwd() + "\\";
    EXPECT_EQ(path, here + "MYDATA~1\\VISITO~1.202\\");
    EXPECT_EQ(ispathname(path.c_str()), 1);
    EXPECT_EQ(isSubDirectory(path.c_str()), 1);
    touch("Run 1.dat");
    NAME_LIST list;
    EXPECT_EQ(Get_File_List(list, path.c_str(), "*.DAT", 0), 1);
    EXPECT_EQ(list.front(), "RUN1~1.DAT");
    EXPECT_EQ(find_file((path + list.front()).c_str()), 1);
}

TEST_F(Util, PathTexts) {
    fs::create_directories("Data/Sub");
    touch("Data/run1.dat");
    fs::create_directory("Data/dir.dat");
    EXPECT_EQ(isSubDirectory((here + "DATA\\").c_str()), 1);
    EXPECT_EQ(isSubDirectory((here + "data\\sub\\").c_str()), 1);
    EXPECT_EQ(isSubDirectory((here + "DATA\\RUN1.DAT\\").c_str()), 0);
    EXPECT_EQ(isSubDirectory((here + "NONE\\").c_str()), 0);
    EXPECT_EQ(isSubDirectory("C:\\"), 1);
    EXPECT_EQ(isSubDirectory("Q:\\"), 0);
    EXPECT_EQ(isSubDirectory(""), 0);

    struct Case {
        const char* text;
        int drive, path;
    };
    const Case cases[] = {
        {"A:", 1, 0},   {"a:", 1, 0},         {"A:\\", 0, 1},         {"AB:", 0, 0},
        {"C:\\DATA\\", 0, 1}, {"DATA\\", 0, 1}, {"C:\\DATA", 0, 0}, {"C:\\A\\", 0, 0},
        {"", 0, 0},     {"\\", 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isdrivename(c.text), c.drive) << c.text;
        EXPECT_EQ(ispathname(c.text), c.path) << c.text;
    }

    EXPECT_EQ(find_file((here + "DATA\\RUN1.DAT").c_str()), 1);
    EXPECT_EQ(find_file((here + "DATA\\*.DAT").c_str()), 1);
    EXPECT_EQ(find_file((here + "DATA\\DIR.DAT").c_str()), -1);  // a directory
    EXPECT_EQ(find_file((here + "DATA\\NONE.DAT").c_str()), -1);
}
