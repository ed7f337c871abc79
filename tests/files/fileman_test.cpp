// The file manager and file selector screen.
#include "imputil/files/fileman.h"

#include "files_fixture.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Index 0 stands for the file list and 1 for the directory list, in both tables. The directory
// list starts one row lower, so screen row 9 is the second file name but the first directory
// entry.
const int kFirstRow[2] = {8, 9};
const int kCol[2] = {13, 44};

// The names a list's window shows, top to bottom, blank rows left off.
std::vector<std::string> window(int which) {
    // Nine rows are read because that is the height of a list. Twelve columns hold the longest 8.3
    // name, such as MYSUBJ~1.DAT. As blank rows are dropped, the result tells the order of the
    // names but not the rows they stand on.
    std::vector<std::string> v;
    for (int i = 0; i < 9; i++) {
        std::string s = trimmed(kFirstRow[which] + i, kCol[which], 12);
        if (!s.empty()) v.push_back(s);
    }
    return v;
}

// The highlighted name of a list, "" when none is.
std::string highlighted(int which) {
    // The first cell of a row decides for the whole row. Just the active list carries the
    // highlight, so an empty result also tells a test that the other list is active.
    for (int i = 0; i < 9; i++)
        if (screen_attr(kFirstRow[which] + i, kCol[which]) == ATTR_HIGHLIGHT)
            return trimmed(kFirstRow[which] + i, kCol[which], 12);
    return "";
}

// Both ends count: names(0, 1) gives F00.DAT and F01.DAT, and names(4, 11) gives eight names. The
// two-digit number makes the alphabetical order of the list the same as the numeric one.
std::vector<std::string> names(int from, int to) {
    std::vector<std::string> v;
    for (int i = from; i <= to; i++) {
        char n[16];
        snprintf(n, sizeof n, "F%02d.DAT", i);
        v.push_back(n);
    }
    return v;
}

// Removes whole subdirectories too, and from the current directory, so it may run only while that
// is the test's own temporary one. Tests call it between two runs to start again with another set
// of files.
void empty_here() {
    for (auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
}

// A test first queues its keys and checks and then calls run(), which plays them against the live
// screen. Nothing queued has happened before run() is called, and each script has to end with a
// key that leaves the file manager, or with one that selects a name.
class FileManagerTest : public FilesTest {
protected:
    // Moves the highlight of a list to the entry shown as `name`.
    void go_to(int which, const std::string& name) {
        // The distance can't be known while the script is being written, so it is measured on the
        // screen when this step is reached. The list must be active and the name visible in its
        // window, or one of the asserts fails. The name is captured by value because go_to has
        // returned by then.
        script.check([this, which, name] {
            auto shown = window(which);
            auto want = std::find(shown.begin(), shown.end(), name);
            auto now = std::find(shown.begin(), shown.end(), highlighted(which));
            ASSERT_NE(want, shown.end()) << name << "\n" << screen_dump();
            ASSERT_NE(now, shown.end()) << screen_dump();
            // The sign of the distance gives the direction. From ".." to "[-A-]" in a window of
            // "..", SUB, [-A-], [-C-] it is 2, so Down is pushed twice. These keys have to be used
            // before the ones queued after go_to, or a following Enter would open the wrong entry.
            for (long d = want - now; d != 0; d += d > 0 ? -1 : 1) script.push_now(d > 0 ? KEY_CODE_DOWN : KEY_CODE_UP);
        });
    }
    // Returns what FileManager returns: null after quitting, or in the selecting modes a name that
    // the caller must free with delete[].
    char* run(int mode, const char* patterns = "*.dat,*.txt") {
        script.install();
        return FileManager(int16_t(mode), patterns);
    }
};

}  // namespace

TEST_F(FileManagerTest, ScreenOfEachMode) {
    make_files(2);
    struct Case {
        int mode;
        const char* title;
        const char* commands;
    };
    const Case cases[] = {
        {FM_PRINT, " Print Manager ", "status  view    print   quit"},
        {FM_MANAGE, " File Manager ", "status  view    delete  copy    rename  quit"},
        {FM_MODELING, " Modeling File Manager ", "status  view   select   quit"},
        {FM_SELECT, " File Selector ", "status  view   select   quit"},
    };
    for (const Case& c : cases) {
        // Capturing by reference works here because run() plays the check within the same turn of
        // the loop, while c still exists.
        script.check([&] {
            // The title is centred in the 50 columns that start at column 10. " Print Manager "
            // has 15 characters, so (50 - 15) / 2 = 17, rounded down, and the title starts at
            // column 27.
            int col = (50 - int(strlen(c.title))) / 2 + 10;
            EXPECT_EQ(screen_text(4, col, int(strlen(c.title))), c.title);
            EXPECT_EQ(screen_attr(4, col), ATTR_LBLUE);
            EXPECT_EQ(trimmed(20, 14, 46), c.commands);
            EXPECT_EQ(screen_attr(20, 14), ATTR_HIGHLIGHT);  // the s of status
            EXPECT_EQ(screen_attr(20, 15), ATTR_YELLOW);
            EXPECT_EQ(screen_text(19, 14, 25), "filespec        path name");
            // Column 31 is the a of "path name": the text starts at 14, "filespec" and the blanks
            // take 16 columns, and the p stands at 30. The highlighted letter is the key of the
            // command, here a for a new path.
            EXPECT_EQ(screen_attr(19, 31), ATTR_HIGHLIGHT);
            EXPECT_EQ(screen_text(6, 12, 5), "Path:");
            EXPECT_EQ(trimmed(6, 18, 41), here);
            EXPECT_EQ(screen_attr(6, 18), ATTR_LCYAN);
            EXPECT_EQ(window(0), names(0, 1));
            EXPECT_EQ(highlighted(0), "F00.DAT");
            // Row 9 holds F01.DAT, the second name, which must not carry the highlight.
            EXPECT_EQ(screen_attr(9, 13), 2);
        });
        script.key(KEY_CODE_ESC);
        EXPECT_EQ(run(c.mode), nullptr);
        EXPECT_EQ(screen_row(4), std::string(80, ' '));  // the screen is put back
    }
}

// A page moves the window by 8 of its 9 rows, so one name stays in sight. The first visible name
// goes no further than count - 8: with 20 names PgDn leads from 0 to 8 and then to 12, not 16, and
// the last page shows eight names. PgUp goes from 12 to 4 and then stops at 0.
TEST_F(FileManagerTest, PagingOfTwentyNineAndEightNames) {
    struct Case {
        int count;
        std::vector<int> page_downs;  // first visible name after each PgDn
        std::vector<int> page_ups;    // ... and after each PgUp then
    };
    const Case cases[] = {
        {20, {8, 12, 12}, {4, 0, 0}},
        {9, {1, 1}, {0}},
        {8, {0}, {0}},
    };
    for (const Case& c : cases) {
        empty_here();
        make_files(c.count);
        for (int top : c.page_downs) {
            // The first visible name is captured by value since the loop has moved on when the
            // check runs. The case itself outlives run(), so a reference to it will do.
            script.key(KEY_CODE_PGDN).check([&c, top] {
                EXPECT_EQ(window(0), names(top, std::min(top + 8, c.count - 1))) << c.count;
                // Paging also takes the highlight to the top row of the new page.
                EXPECT_EQ(highlighted(0), names(top, top)[0]);
            });
        }
        for (int top : c.page_ups) {
            script.key(KEY_CODE_PGUP).check([&c, top] {
                EXPECT_EQ(window(0), names(top, std::min(top + 8, c.count - 1))) << c.count;
                EXPECT_EQ(highlighted(0), names(top, top)[0]);
            });
        }
        script.key(KEY_CODE_ESC);
        run(FM_MANAGE);
    }
}

TEST_F(FileManagerTest, EnterPagesInTheFileManagerAndArrowsScrollTheWindow) {
    make_files(12);
    // With 12 names a full step to 8 would pass the limit of 12 - 8 = 4, so the page starts at
    // F04.DAT.
    script.key(KEY_CODE_ENTER).check([] { EXPECT_EQ(window(0), names(4, 11)); });
    script.key(KEY_CODE_PGUP);
    // Eight presses bring the highlight from F00.DAT to the last row of the window. Just the ninth
    // scrolls, by one name, which leaves F01.DAT on top.
    for (int i = 0; i < 9; i++) script.key(KEY_CODE_DOWN);
    script.check([] {
        EXPECT_EQ(window(0), names(1, 9));
        EXPECT_EQ(highlighted(0), "F09.DAT");
    });
    // The way back mirrors this: eight presses reach F01.DAT on the top row, and the ninth scrolls
    // F00.DAT in.
    for (int i = 0; i < 9; i++) script.key(KEY_CODE_UP);
    script.check([] {
        EXPECT_EQ(window(0), names(0, 8));
        EXPECT_EQ(highlighted(0), "F00.DAT");
    });
    script.key('q');
    EXPECT_EQ(run(FM_MANAGE), nullptr);
}

TEST_F(FileManagerTest, DirectoriesDrivesAndRememberedPaths) {
    fs::create_directories("Data/Sub");
    spit("Data/Sub/run.dat", "x");
    fs::create_directories("floppy");
    setenv("KAVREN_DRIVE_A", (dir.path() + "/floppy").c_str(), 1);
    // No files here: the directory list is active.
    script.check([this] {
        // The parent comes first, then the directories in upper case, then the drives. The host
        // directory floppy appears twice, as FLOPPY in this directory and as the drive A: that the
        // environment variable maps to it.
        EXPECT_EQ(window(1), (std::vector<std::string>{"..", "DATA", "FLOPPY", "[-A-]", "[-C-]"}));
        EXPECT_EQ(highlighted(1), "..");
        EXPECT_EQ(highlighted(0), "");
    });
    go_to(1, "DATA");
    // DATA holds no matching file, so the directory list stays active and the next go_to needs no
    // Tab.
    script.key(KEY_CODE_ENTER).check([this] {
        EXPECT_EQ(trimmed(6, 18, 41), here + "DATA\\");
        EXPECT_EQ(window(1), (std::vector<std::string>{"..", "SUB", "[-A-]", "[-C-]"}));
    });
    go_to(1, "SUB");
    script.key(KEY_CODE_ENTER).check([this] {
        EXPECT_EQ(trimmed(6, 18, 41), here + "DATA\\SUB\\");
        EXPECT_EQ(window(0), (std::vector<std::string>{"RUN.DAT"}));
        EXPECT_EQ(highlighted(0), "RUN.DAT");  // files again: the file list is active
    });
    // Entering SUB made the file list active. Without Tab the directory list has no highlight and
    // go_to would fail its assert.
    script.key(KEY_CODE_TAB);
    go_to(1, "..");
    script.key(KEY_CODE_ENTER).check([this] { EXPECT_EQ(trimmed(6, 18, 41), here + "DATA\\"); });
    go_to(1, "[-A-]");
    // The root of a drive has no parent, so ".." is missing from its list.
    script.key(KEY_CODE_ENTER).check([] {
        EXPECT_EQ(trimmed(6, 18, 41), "A:\\");
        EXPECT_EQ(window(1), (std::vector<std::string>{"[-A-]", "[-C-]"}));
    });
    go_to(1, "[-C-]");
    // Going back to C: leads to the directory that was current when the drive was left, not to its
    // root.
    script.key(KEY_CODE_ENTER).check([this] { EXPECT_EQ(trimmed(6, 18, 41), here + "DATA\\"); });
    // In the modelling mode only f, a and q work on the directory list.
    script.key('e').key('s').check([] { EXPECT_EQ(trimmed(6, 18, 41).back(), '\\'); });
    script.key('q');
    EXPECT_EQ(run(FM_MODELING), nullptr);
    // PathStr outlives the screen: after quitting it still names the last directory shown, with
    // its closing backslash.
    EXPECT_EQ(std::string(PathStr), here + "DATA\\");
}

TEST_F(FileManagerTest, AnEmptyFloppyDriveCanBeCancelled) {
    make_files(1);
    // The variable names a host directory that doesn't exist. The drive is still listed, but
    // opening it brings up the error dialog.
    setenv("KAVREN_DRIVE_B", (dir.path() + "/no-disk").c_str(), 1);
    script.key(KEY_CODE_TAB);
    go_to(1, "[-B-]");
    script.key(KEY_CODE_ENTER).check([] { EXPECT_TRUE(on_screen("Floppy Drive B: Error 8000 - No floppy found!")); });
    // Cancelling must leave the old path on the screen, and in PathStr after the return.
    script.key('2').check([this] { EXPECT_EQ(trimmed(6, 18, 41), here); });
    script.key(KEY_CODE_ESC);
    run(FM_MANAGE);
    EXPECT_EQ(std::string(PathStr), here);
}

// The path is changed in place. Blanks are taken out, and a path without a drive gets "C:\" in
// front, so the buffer needs room to grow: "DATA\" becomes three characters longer. One with a
// drive is not rooted: "D:X\" stays as it is.
TEST(CleanupPathStr, TakesAPathWithoutDriveFromTheRoot) {
    struct Case {
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        {"DATA\\", "C:\\DATA\\"},
        {"\\DATA\\", "C:\\DATA\\"},
        {" A: \\ SUB\\", "A:\\SUB\\"},
        {"D:X\\", "D:X\\"},
    };
    for (const Case& c : cases) {
        char path[80];
        snprintf(path, sizeof path, "%s", c.typed);
        CleanupPathStr(path);
        EXPECT_STREQ(path, c.result) << c.typed;
    }
}

TEST_F(FileManagerTest, TypedPathsWithAndWithoutDrive) {
    fs::create_directories("Data");
    spit("Data/a.dat", "");
    make_files(1);
    // Dropping two characters takes off "C:" and keeps the leading backslash; dropping three takes
    // off that too. Both must lead to the same directory.
    std::string rooted = here.substr(2) + "DATA";  // \TMP\KV...\DATA
    std::string bare = here.substr(3) + "DATA";    // TMP\KV...\DATA
    script.key('a').type(rooted.c_str()).key(KEY_CODE_ENTER).check([this] {
        EXPECT_EQ(trimmed(6, 18, 41), here + "DATA\\");
        EXPECT_EQ(window(0), (std::vector<std::string>{"A.DAT"}));
    });
    // Without a drive this means C:\NOWHERE. The refusal waits for a key, and the path shown
    // before stays in force.
    script.key('a').type("NOWHERE").key(KEY_CODE_ENTER).check([] {
        EXPECT_TRUE(on_screen("Can't find new path name"));
    });
    script.key(' ').check([this] { EXPECT_EQ(trimmed(6, 18, 41), here + "DATA\\"); });
    script.key('a').type(here.c_str()).key(KEY_CODE_ENTER).check([this] {
        EXPECT_EQ(trimmed(6, 18, 41), here);
    });
    // The path is typed while the test directory is current. Were it looked up from there instead
    // of from the root, it would not be found.
    script.key('a').type(bare.c_str()).key(KEY_CODE_ENTER).check([this] {
        EXPECT_EQ(trimmed(6, 18, 41), here + "DATA\\");
    });
    script.key(KEY_CODE_ESC);
    run(FM_PRINT);
}

// A typed path is shown as the directory it is, "." and ".." resolved, so
// that ".." in the list goes up from there; one that fills the field may
// have been cut and is refused, saying so.
TEST_F(FileManagerTest, TypedDotsAreResolvedAndAFullFieldIsRefused) {
    fs::create_directories("Data/Study");
    spit("Data/Study/a.dat", "");
    script.key('a').type((here + "DATA\\.\\STUDY\\.").c_str()).key(KEY_CODE_ENTER).check([this] {
        EXPECT_EQ(trimmed(6, 18, 41), here + "DATA\\STUDY\\");
    });
    // STUDY has a matching file, so the file list is active and Tab is needed. DATA, reached next,
    // has none, and the second go_to works without it.
    script.key(KEY_CODE_TAB);
    go_to(1, "..");
    script.key(KEY_CODE_ENTER).check([this] { EXPECT_EQ(trimmed(6, 18, 41), here + "DATA\\"); });
    go_to(1, "..");
    script.key(KEY_CODE_ENTER).check([this] { EXPECT_EQ(trimmed(6, 18, 41), here); });
    // The two ".." climb from STUDY back to the starting directory before DATA is entered again,
    // so the dots must be gone from the path shown.
    script.key('a').type((here + "DATA\\STUDY\\..\\..\\DATA\\").c_str()).key(KEY_CODE_ENTER).check([this] {
        EXPECT_EQ(trimmed(6, 18, 41), here + "DATA\\");
    });
    // These 53 characters are more than the field takes. What is left in it could name another
    // directory, so the path is refused before it is looked for.
    script.key('a').type(("C:\\" + std::string(50, 'X')).c_str()).key(KEY_CODE_ENTER).check([] {
        EXPECT_TRUE(on_screen("A typed path fills at most 39 characters: go there through Dirs/Drives")) << screen_dump();
    });
    script.key(' ').check([this] { EXPECT_EQ(trimmed(6, 18, 41), here + "DATA\\"); });
    script.key('q');
    run(FM_MANAGE);
}

TEST_F(FileManagerTest, APathLongerThanTheFieldIsKeptWhole) {
    fs::create_directories("aaaaaaaa/bbbbbbbb/cccccccc/dddddddd");
    // PathStr is set directly because a path this long can't be typed into the field.
    snprintf(PathStr, sizeof PathStr, "%s", (here + "AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\").c_str());
    std::string deep = PathStr;
    // Makes sure that the path really is too long for its field; with a shorter one the test would
    // prove nothing.
    ASSERT_GT(deep.size(), 49u);
    // What lies beside the frame is there again when it closes.
    putstr(6, 62, "beside the frame", ATTR_NORMAL);
    // The frame spans columns 10 to 60, so this text and the one at column 62 lie outside it on
    // the path's own row. A path written past its field would run over them or over the frame.
    putstr(6, 0, "left", ATTR_NORMAL);
    std::string before = screen_dump();
    // The field is 41 columns wide: three dots and the last 38 characters of the path. Columns 59
    // and 60 must still show the blank and the right side of the frame.
    auto shown_in_field = [deep] {
        // The path's end within its field, "..." for its head; the frame stays.
        EXPECT_EQ(trimmed(6, 18, 41), "..." + deep.substr(deep.size() - 38));
        EXPECT_EQ(screen_text(6, 59, 2), " \xBA") << screen_dump();
    };
    script.check(shown_in_field);
    // Offered for a new path, the field starts empty; Enter keeps the path,
    // and so does ESC.
    script.key('a').check([] { EXPECT_EQ(trimmed(6, 18, 41), ""); });
    script.key(KEY_CODE_ENTER).check(shown_in_field);
    script.key('a').key(KEY_CODE_ESC).check(shown_in_field);
    script.key('q');
    run(FM_MANAGE);
    EXPECT_EQ(std::string(PathStr), deep);
    EXPECT_EQ(screen_dump(), before);
}

TEST_F(FileManagerTest, ATypedLongHostDirectoryIsTakenAsItsDosName) {
    fs::create_directories("subject_data_files");
    spit("subject_data_files/a.dat", "first\n");
    // The long name is typed in upper case and matched to the lower-case host directory. From then
    // on the path carries the short alias, made of the first six letters and ~1.
    script.key('a').type((here + "SUBJECT_DATA_FILES").c_str()).key(KEY_CODE_ENTER).check([this] {
        EXPECT_EQ(trimmed(6, 18, 41), here + "SUBJEC~1\\");
        EXPECT_EQ(window(0), (std::vector<std::string>{"A.DAT"}));
    });
    // Copy and rename there work as in a directory chosen from the list.
    script.key('c').type("b.dat").key(KEY_CODE_ENTER).key('y');
    // The highlight is still on A.DAT after the copy, so that is the file renamed. B.DAT and C.DAT
    // therefore both hold its text.
    script.key('r').type("c.dat").key(KEY_CODE_ENTER).key('y').check([] {
        EXPECT_EQ(window(0), (std::vector<std::string>{"B.DAT", "C.DAT"}));
    });
    script.key('q');
    run(FM_MANAGE);
    EXPECT_EQ(std::string(PathStr), here + "SUBJEC~1\\");
    EXPECT_EQ(slurp(dos_host_path("SUBJEC~1\\B.DAT")), "first\n");
    EXPECT_EQ(slurp(dos_host_path("SUBJEC~1\\C.DAT")), "first\n");
    // The first 19 characters are the long directory name and its slash. They show that the alias
    // led to the existing host directory and not to a new one called SUBJEC~1.
    EXPECT_EQ(dos_host_path("SUBJEC~1\\C.DAT").substr(0, 19), "subject_data_files/");
}

TEST_F(FileManagerTest, FileSpecChangesTheFileList) {
    make_files(2);
    spit("notes.txt", "");
    script.key('f').check([] {
        EXPECT_EQ(screen_text(9, 8, 12), "File spec : ");
        EXPECT_EQ(trimmed(9, 20, 53), "*.dat,*.txt");
    });
    // The typed text replaces the patterns offered in the field. Were it added to them, *.dat
    // would still count and the two .DAT files would be listed.
    script.type("*.txt").key(KEY_CODE_ENTER).check([] {
        EXPECT_EQ(window(0), (std::vector<std::string>{"NOTES.TXT"}));
        EXPECT_EQ(highlighted(0), "NOTES.TXT");
    });
    // ESC in the field keeps the patterns that were in force.
    script.key('f').key(KEY_CODE_ESC).check([] { EXPECT_EQ(window(0), (std::vector<std::string>{"NOTES.TXT"})); });
    script.key('q');
    run(FM_MANAGE);
}

TEST_F(FileManagerTest, DeleteAtThePageEdgeAndOfTheOnlyName) {
    make_files(20);
    // Eight presses put F08.DAT on the last row of the window, the edge case for filling the gap
    // after a delete.
    for (int i = 0; i < 8; i++) script.key(KEY_CODE_DOWN);
    script.key('d').check([] {
        EXPECT_EQ(screen_text(10, 30, 19), "Delete file F08.DAT");
        EXPECT_EQ(screen_text(12, 30, 19), "Are you sure?(y/n) ");
    });
    script.key('y').check([] {
        // The name from below the window comes up on its last row.
        std::vector<std::string> expect = names(0, 7);
        // F09.DAT takes the row of the deleted name, and the highlight stays on that row.
        expect.push_back("F09.DAT");
        EXPECT_EQ(window(0), expect);
        EXPECT_EQ(highlighted(0), "F09.DAT");
        EXPECT_EQ(trimmed(10, 30, 12), "");  // the box is gone
    });
    // N keeps the file.
    script.key('d').key('n').check([] { EXPECT_EQ(highlighted(0), "F09.DAT"); });
    script.key('q');
    run(FM_MANAGE);
    EXPECT_FALSE(fs::exists("F08.DAT"));
    EXPECT_TRUE(fs::exists("F09.DAT"));

    empty_here();
    make_files(1);
    fs::create_directory("Sub");
    // With its only name deleted, the file list has nothing to highlight, so the directory list
    // must become active or no list would take the keys.
    script.key('d').key('y').check([] {
        EXPECT_EQ(window(0), std::vector<std::string>{});
        EXPECT_EQ(highlighted(1), "..");  // the directory list took over
    });
    script.key('q');
    run(FM_MANAGE);
}

TEST_F(FileManagerTest, AFailedDeleteIsToldAndTheListShowsTheDirectory) {
    make_files(3);
    // The file is removed after the question is drawn and before it is answered, so the delete
    // fails although the list had the name.
    script.key(KEY_CODE_DOWN).key('d').check([] {
        fs::remove("F01.DAT");  // gone behind the file manager's back
    });
    script.key('y').check([] { EXPECT_TRUE(on_screen("Can't delete F01.DAT: No such file or directory")); });
    // After the message the directory is read again: the vanished name leaves the list although
    // the delete failed, and the highlight goes to the name that followed it.
    script.key(' ').check([] {
        EXPECT_EQ(window(0), (std::vector<std::string>{"F00.DAT", "F02.DAT"}));
        EXPECT_EQ(highlighted(0), "F02.DAT");
    });
    script.key('q');
    run(FM_MANAGE);
}

TEST_F(FileManagerTest, CopyAndRenameFromTheScreen) {
    make_files(2);
    script.key('c').check([] {
        EXPECT_EQ(screen_text(10, 30, 17), "Copy file F00.DAT");
        EXPECT_EQ(screen_text(12, 30, 5), "To : ");
    });
    script.type("new.dat").key(KEY_CODE_ENTER).check([] { EXPECT_EQ(screen_text(14, 30, 22), "Confirm copying?(y/n) "); });
    // Each says what it did, inside the box under the lists, until the next key.
    script.key('y').check([] {
        EXPECT_EQ(window(0), (std::vector<std::string>{"F00.DAT", "F01.DAT", "NEW.DAT"}));
        EXPECT_EQ(highlighted(0), "F00.DAT");
        std::string copied = "Copied to " + std::string(PathStr) + "NEW.DAT";
        // The row is 51 columns wide: a side of the frame, a blank, 47 columns for the message, a
        // blank and the other side. Comparing it whole shows that the message is padded and leaves
        // the frame intact.
        EXPECT_EQ(screen_text(21, 10, 51), "\272 " + copied + std::string(47 - copied.size(), ' ') + " \272");
        EXPECT_EQ(screen_attr(21, 12), ATTR_LGREEN);
    });
    // Over an existing file, which changes no list, it says so too.
    script.key('c').type("new.dat").key(KEY_CODE_ENTER).key('y').key('y').check([] {
        EXPECT_NE(screen_row(21).find(std::string(PathStr) + "NEW.DAT"), std::string::npos) << screen_dump();
    });
    // The key that clears the message is also carried out: the highlight moves to F01.DAT, which
    // is the file renamed next.
    script.key(KEY_CODE_DOWN).check([] { EXPECT_EQ(screen_text(21, 11, 49), std::string(49, ' ')); });
    script.key('r').check([] { EXPECT_EQ(screen_text(10, 30, 19), "Rename file F01.DAT"); });
    script.type("a.dat").key(KEY_CODE_ENTER).check([] { EXPECT_EQ(screen_text(14, 30, 14), "Confirm?(y/n) "); });
    script.key('y').check([] {
        // The list shows the directory as it now is, the new name highlighted.
        EXPECT_EQ(window(0), (std::vector<std::string>{"A.DAT", "F00.DAT", "NEW.DAT"}));
        EXPECT_EQ(highlighted(0), "A.DAT");
        EXPECT_EQ(screen_text(21, 12, 17), "Renamed to A.DAT ");
    });
    script.key('q');
    run(FM_MANAGE);
    // make_files writes each file's own name into it, so the contents tell which file was copied
    // and which was renamed.
    EXPECT_EQ(slurp("NEW.DAT"), "F00.DAT");
    EXPECT_EQ(slurp("A.DAT"), "F01.DAT");
    EXPECT_FALSE(fs::exists("F01.DAT"));
}

// A print-out handed over whole says so; one given up says nothing of it.
TEST_F(FileManagerTest, AFinishedPrintSaysSo) {
    make_files(1);
    script.key('p').key('y').check([] {
        EXPECT_EQ(screen_text(21, 12, 24), "F00.DAT printed on LPT1 ") << screen_dump();
    });
    // The printer's target is changed between the two prints of one run. The new one lies in a
    // directory that doesn't exist, so the second print can't be delivered and is given up with
    // ESC.
    script.check([] { setenv("KAVREN_LPT1", "/no/such/dir/out", 1); });
    script.key('p').key('y').key(KEY_CODE_ESC).check([] {
        EXPECT_EQ(screen_text(21, 11, 49), std::string(49, ' ')) << screen_dump();
    });
    script.key('q');
    run(FM_PRINT);
    // Holds the first print alone: the text, a carriage return and a zero byte. The zero is added
    // as a string of length 1 because a literal would be cut off at it.
    EXPECT_EQ(slurp(printer_out), "F00.DAT\r" + std::string(1, '\0'));
}

TEST_F(FileManagerTest, SelectingModesReturnTheHighlightedName) {
    make_files(3);
    fs::create_directory("Sub");
    // In the selecting modes Enter picks the highlighted name, whereas in the file manager it
    // turns the page.
    script.key(KEY_CODE_DOWN).key(KEY_CODE_ENTER);
    char* name = run(FM_MODELING);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "F01.DAT");
    delete[] name;

    // The capital E must work like the small one.
    script.key(KEY_CODE_DOWN).key(KEY_CODE_DOWN).key('E');
    name = run(FM_SELECT);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "F02.DAT");
    delete[] name;

    // Commands the mode lacks do nothing; the file manager never returns a name.
    script.key('d').key('p').key(KEY_CODE_ESC);
    EXPECT_EQ(run(FM_SELECT), nullptr);
    EXPECT_TRUE(fs::exists("F00.DAT"));
    // The q is needed because e does nothing in this mode; if it selected a name, the result would
    // not be null.
    script.key('e').key('q');
    EXPECT_EQ(run(FM_MANAGE), nullptr);
}

TEST_F(FileManagerTest, StatusBoxShowsSizeDateAndTwelveHourTime) {
    spit("A.DAT", "12345");
    struct Case {
        int hour, minute, second;
        const char* shown;
    };
    // Noon and midnight both show as 12, told apart by p and a. Minutes are not padded but seconds
    // are: 13:05:09 becomes "1:5:09p".
    const Case cases[] = {
        {12, 30, 0, "12:30:00p"}, {13, 5, 9, "1:5:09p"}, {0, 15, 0, "12:15:00a"}, {9, 41, 59, "9:41:59a"},
    };
    for (const Case& c : cases) {
        struct tm t = {};
        t.tm_year = 2026 - 1900;
        // Months count from 0 in struct tm, so 2 is March and the box shows "3-7-2026".
        t.tm_mon = 2;
        t.tm_mday = 7;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        // Leaves it to mktime to find out whether daylight saving applies. A fixed value could
        // shift the hour by one in some time zones.
        t.tm_isdst = -1;
        struct timespec times[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, "A.DAT", times, 0), 0);
        script.key('s').check([&c] {
            EXPECT_EQ(screen_text(10, 30, 10), "File size:");
            EXPECT_EQ(trimmed(10, 41, 10), "5");
            EXPECT_EQ(screen_text(12, 35, 5), "Date:");
            EXPECT_EQ(trimmed(12, 41, 10), "3-7-2026");
            EXPECT_EQ(trimmed(14, 41, 10), c.shown);
            EXPECT_EQ(screen_attr(14, 41), ATTR_LCYAN);
        });
        // The next key takes the box away and is then used.
        script.key(KEY_CODE_ESC);
        run(FM_PRINT);
    }
}

TEST_F(FileManagerTest, LongAndLowerCaseHostNamesAreListedAsDosNames) {
    spit("subject_01.dat", "first subject\n");
    spit("lower.dat", "lower\n");
    spit("my subject.dat", "blanks\n");
    spit("Subject_02.DAT", "second subject\n");
    script.check([] {
        // The aliases are in upper case, and the blank in "my subject" is dropped. The two subject
        // files share their first six letters, so the number after the tilde tells them apart.
        // LOWER.DAT fits 8.3 and needs no number.
        EXPECT_EQ(window(0), (std::vector<std::string>{"LOWER.DAT", "MYSUBJ~1.DAT", "SUBJEC~1.DAT", "SUBJEC~2.DAT"}));
    });
    // Viewed through its alias.
    go_to(0, "SUBJEC~2.DAT");
    script.key('v').check([] { EXPECT_EQ(trimmed(5, 1, 77), "second subject"); });
    // This ESC closes the viewer and returns to the lists; the file manager goes on with the keys
    // that follow.
    script.key(KEY_CODE_ESC);
    // Copied through its alias.
    go_to(0, "MYSUBJ~1.DAT");
    script.key('c').type("copy.dat").key(KEY_CODE_ENTER).key('y').check([] {
        EXPECT_EQ(window(0), (std::vector<std::string>{"COPY.DAT", "LOWER.DAT", "MYSUBJ~1.DAT", "SUBJEC~1.DAT",
                                                       "SUBJEC~2.DAT"}));
    });
    script.key('q');
    run(FM_MANAGE);
    // The contents show that the alias was traced back to the host file with the blank in its
    // name.
    EXPECT_EQ(slurp("COPY.DAT"), "blanks\n");

    // Chosen for modelling: the name joined to PathStr opens the host file.
    go_to(0, "SUBJEC~1.DAT");
    script.key(KEY_CODE_ENTER);
    char* name = run(FM_MODELING, "*.dat,*.out,*.txt,*.vol");
    ASSERT_NE(name, nullptr);
    // The returned name has no directory. PathStr ends in a backslash, so the two can be joined as
    // they are, and dos_fopen finds the host file behind the alias.
    FILE* f = dos_fopen((std::string(PathStr) + name).c_str(), "r");
    // Freed before the assert, which leaves the test at once when it fails.
    delete[] name;
    ASSERT_NE(f, nullptr);
    char line[32] = "";
    EXPECT_NE(fgets(line, sizeof line, f), nullptr);
    fclose(f);
    EXPECT_STREQ(line, "first subject\n");
}
