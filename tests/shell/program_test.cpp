// imputil's start-up, main menu, exit prompt and the cleaning of work files.
#include "console/dos_bios.h"
#include "imputil/core/config.h"
#include "imputil/core/globals.h"
#include "imputil/shell/program.h"
#include "platform/dosfs.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The text may stand at any column of the row, so a check made with this holds when an item moves
// sideways. Checks that pin the column use screen_text instead.
bool contains(int row, const std::string& text) {
    return screen_row_utf8(row).find(text) != std::string::npos;
}

// Each test plays the operator. The program runs inside imputil_run, and whenever it waits for a
// key the idle callback is asked for one: it looks at the screen as it stands, then returns the
// next key. A test with nothing to look at on the way queues its keys with headless_keys. A script
// has to end by confirming the exit prompt, or imputil_run does not come back.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        // The settings are a global that outlives a test, so they are put back to the defaults
        // before each one.
        Deft_Conf = Default_Conf;
        // The length is given because the text holds zero bytes: without it the string would end
        // at the first of them and the file would be one byte long. A test that removes this file
        // or leaves its directory must answer the create prompt as well.
        spit("KAVREN.CFG", std::string("\x01\0\0\0\0\0\0\0\x01\0", 10));
    }
    TempDir dir;
};

TEST_F(ProgramTest, TitleWarningMenuAndGoodBye) {
    // The box has room for ten lines from row 7, so the tenth lands on row 7 + 9 = 16 and the
    // eleventh must be dropped rather than run on into row 17.
    spit("kavren.msg", "first line\nsecond line\n3\n4\n5\n6\n7\n8\n9\ntenth line\neleventh\n");
    int step = 0;
    headless_on_idle([&]() -> int {
        switch (step++) {
        case 0:
            EXPECT_EQ(screen_text(0, 21, 37), "KVS7300 System Utility, version 1.00c");
            EXPECT_EQ(screen_attr(0, 21), 14);
            EXPECT_EQ(screen_attr(1, 40), 15);
            EXPECT_EQ(screen_text(5, 36, 7), "WARNING");
            EXPECT_EQ(screen_attr(5, 36), 0x84);
            // The corners at columns 34 and 44 leave one column on either side of the seven
            // letters, which fill columns 36 to 42.
            EXPECT_EQ(screen_char(4, 34), 0xDA);
            EXPECT_EQ(screen_char(6, 44), 0xD9);
            EXPECT_EQ(screen_text(7, 12, 10), "first line");
            EXPECT_EQ(screen_attr(7, 12), 10);
            EXPECT_EQ(screen_text(16, 12, 10), "tenth line");
            EXPECT_FALSE(contains(17, "eleventh"));
            EXPECT_TRUE(contains(22, "Press any key to continue..."));
            return ' ';
        case 1:
            // The main menu: eight items in a yellow double frame.
            EXPECT_TRUE(contains(6, " Main Menu "));
            EXPECT_TRUE(contains(8, " Communication Setup"));
            EXPECT_TRUE(contains(15, " Quit ( to DOS )"));
            EXPECT_FALSE(contains(7, "first line"));  // warning cleared
            return 'q';
        case 2:
            EXPECT_TRUE(contains(19, "Do you really want to exit the program?(y/n)"));
            return KEY_CODE_ESC;  // ignored: the prompt waits for Y or N
        default:
            return 'y';
        }
    });
    EXPECT_EQ(imputil_run("imputil"), 1);
    EXPECT_EQ(screen_text(2, 0, 46), "Thanks for using Kavren Technologies software.");
    EXPECT_EQ(screen_text(4, 6, 9), "Good bye!");
    EXPECT_EQ(screen_attr(4, 6), 15);
    EXPECT_EQ(fit_status, -1);
    // The last character is looked up by length, which needs a PathStr that is not empty. Names
    // are joined straight to PathStr, so it must end in a backslash.
    EXPECT_EQ(PathStr[strlen(PathStr) - 1], '\\');
}

TEST_F(ProgramTest, MissingMessageFileAndSettingsFile) {
    fs::remove("KAVREN.CFG");
    // No kavren.msg: the warning box shows without text. No settings file:
    // the create prompt; N goes on with the defaults and writes nothing.
    headless_keys({' ', 'n', KEY_CODE_ESC, 'n', 'q', 'y'});
    // The keys in turn: space leaves the warning, N declines the new settings file, ESC brings up
    // the exit prompt, N returns to the menu, Q asks again and Y leaves.
    EXPECT_EQ(imputil_run("imputil"), 1);
    EXPECT_FALSE(fs::exists("KAVREN.CFG"));
    // No key left over means that every prompt expected above did appear and took its key.
    EXPECT_EQ(headless_pending(), 0);
}

TEST_F(ProgramTest, PathStrNamesTheWorkingDirectory) {
    headless_keys({' ', 'q', 'y'});
    imputil_run("imputil");
    std::string expect = dos_getcwd() + "\\";
    EXPECT_EQ(std::string(PathStr), expect);

    // Deeper than PathStr can hold: the current directory named relatively,
    // so that names joined to it still lead to the files here.
    std::string deep;
    // Nine times nine characters make 81, before the temporary directory's own path is counted.
    for (int i = 0; i < 9; i++) deep += "dddddddd/";
    fs::create_directories(deep);
    fs::current_path(deep);
    headless_keys({' ', 'n', 'q', 'y'});  // no settings file here
    imputil_run("imputil");
    EXPECT_EQ(std::string(PathStr), ".\\");
    spit("HERE.DAT", "x");
    // The joined name is .\HERE.DAT, so this also checks that the relative form leads to the file
    // just written in the deep directory.
    EXPECT_TRUE(dos_exists((std::string(PathStr) + "HERE.DAT").c_str()));
}

TEST_F(ProgramTest, NoAtExitPromptReturnsToTheMenuWithRow19Cleared) {
    int step = 0;
    headless_on_idle([&]() -> int {
        switch (step++) {
        case 0: return ' ';
        case 1: return KEY_CODE_ESC;   // ESC in the menu leads to the prompt like Quit
        case 2: return 'n';
        case 3:
            EXPECT_FALSE(contains(19, "Do you really"));
            EXPECT_TRUE(contains(8, " Communication Setup"));
            return 'q';
        default: return 'y';
        }
    });
    imputil_run("imputil");
    // Five calls: space, ESC, N, Q and Y. A smaller count would mean that the run ended before the
    // menu came back, with the checks of case 3 never made.
    EXPECT_EQ(step, 5);
}

TEST_F(ProgramTest, CleaningAtStartAndExit) {
    spit("7300.DAT", "data");
    spit("7300.OUT", "");
    spit("7300.mod", "old fit");
    spit("7300.mdl", "old report");
    spit("_@KVN~#_", "x");
    int step = 0;
    headless_on_idle([&]() -> int {
        // The counter goes up even when this test fails, so the second call sees step at 2 and the
        // third, which answers the exit prompt, sees 3.
        if (step++ == 0) return ' ';
        if (step == 2) {
            EXPECT_FALSE(fs::exists("7300.DAT"));
            EXPECT_FALSE(fs::exists("7300.OUT"));
            // file_size throws for a missing file, so this asks for two things: the old fit is
            // gone, and an empty file stands ready in its place.
            EXPECT_EQ(fs::file_size("7300.mod"), 0u);
            EXPECT_EQ(fs::file_size("7300.mdl"), 0u);
            // Written from within the callback because the start's cleaning is over by now and the
            // exit's has not begun. The start removes 7300.DAT even with data in it; the exit must
            // keep one that has data.
            spit("7300.DAT", "a case with data");  // kept at exit
            spit("7300.OUT", "");                  // deleted at exit
            return 'q';
        }
        return 'y';
    });
    imputil_run("imputil");
    EXPECT_TRUE(fs::exists("7300.DAT"));
    EXPECT_FALSE(fs::exists("7300.OUT"));
    EXPECT_FALSE(fs::exists("7300.mod"));
    EXPECT_FALSE(fs::exists("7300.mdl"));
    EXPECT_FALSE(fs::exists("_@KVN~#_"));
}

TEST_F(ProgramTest, WorkFilesOfAKilledRunAreRemovedAtStart) {
    // A run killed while the data checker or a rewrite was at work leaves
    // the checker's work file and a hidden temporary file beside the target.
    spit("7300.tmp", "half a checked file");
    spit(".kvtmpQ7x9Zk", "half a settings file");
    // Both the access and the modification time go back one hour. The age is what tells this file
    // from .kvtmpNEWER1, which keeps the present time and must stay.
    struct timespec before_this_run[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, ".kvtmpQ7x9Zk", before_this_run, 0);
    // One of a run still at work is left to it.
    spit(".kvtmpNEWER1", "being written");
    spit("KEEP.DAT", "the operator's data");
    int step = 0;
    headless_on_idle([&]() -> int {
        if (step++ == 0) return ' ';
        if (step == 2) {
            EXPECT_FALSE(fs::exists("7300.tmp"));
            EXPECT_FALSE(fs::exists(".kvtmpQ7x9Zk"));
            EXPECT_TRUE(fs::exists(".kvtmpNEWER1"));
            EXPECT_TRUE(fs::exists("KEEP.DAT"));
            return 'q';
        }
        return 'y';
    });
    imputil_run("imputil");
    // Three calls prove that the second one, which holds the file checks, took place.
    EXPECT_EQ(step, 3);
}

// The fit's work files have fixed names: links planted in their place are
// removed, not written through, and the start says so.
TEST_F(ProgramTest, WorkFilesPlantedAsLinksAreMadeAnewAtStart) {
    spit("victim", "precious");
    spit("victim2", "precious too");
    // Opening either name for writing without removing it first would empty the victim behind it,
    // which the two slurp checks at the end would show.
    fs::create_symlink("victim", "7300.mod");
    fs::create_hard_link("victim2", "7300.mdl");
    std::string told;
    int step = 0;
    headless_on_idle([&]() -> int {
        std::string dump = screen_dump();
        size_t at = dump.find("Work file ");
        // Notices are collected and dismissed without counting a step, so the script below does
        // not depend on how many appear or when. The text from "Work file " to the end of its row
        // is kept.
        if (at != std::string::npos) {
            told += dump.substr(at, dump.find('\n', at) - at);
            return ' ';
        }
        if (step++ == 0) return ' ';
        if (step == 2) return 'q';
        return 'y';
    });
    imputil_run("imputil");
    EXPECT_EQ(slurp("victim"), "precious");
    EXPECT_EQ(slurp("victim2"), "precious too");
    EXPECT_NE(told.find("Work file 7300.mod was a link: removed and made anew."), std::string::npos) << told;
    EXPECT_NE(told.find("Work file 7300.mdl was a hard link of another file"), std::string::npos) << told;
}

TEST_F(ProgramTest, WriteProtectedFloppyIsLeftAlone) {
    fs::create_directory("floppy");
    // Three files that the cleaning would remove or empty in an ordinary directory.
    spit("floppy/7300.DAT", "");
    spit("floppy/7300.mod", "fit");
    spit("floppy/_@KVN~#_", "x");
    spit("floppy/KAVREN.CFG", std::string("\x01\0\0\0\0\0\0\0\x01\0", 10));
    // Removing or creating a name needs write permission on the directory, so taking that away
    // stands for the write-protect tab.
    chmod("floppy", 0555);
    setenv("KAVREN_DRIVE_A", (dir.path() + "/floppy").c_str(), 1);
    fs::current_path("floppy");
    headless_keys({' ', 'q', 'y'});
    imputil_run("imputil");
    EXPECT_TRUE(fs::exists("7300.DAT"));
    // Three bytes is the length of "fit": the file was not emptied.
    EXPECT_EQ(fs::file_size("7300.mod"), 3u);
    EXPECT_TRUE(fs::exists("_@KVN~#_"));
    // The working directory, the permissions and the environment belong to the whole process, so
    // they are put back for the tests that follow and so that the directory can be deleted.
    fs::current_path(dir.path());
    chmod("floppy", 0755);
    unsetenv("KAVREN_DRIVE_A");
}

}  // namespace

namespace {

TEST_F(ProgramTest, VolumeEstimationOpensItsMenuAndComesBack) {
    int step = 0;
    headless_on_idle([&]() -> int {
        switch (step++) {
        case 0: return ' ';
        case 1: return 'v';
        case 2:
            EXPECT_TRUE(contains(0, "Fluid Volume & Lean Body Mass Calculation Utility"));
            // Whole-number division: 15 / 2 puts the frame top on row 7.
            EXPECT_TRUE(contains((20 - 5) / 2, " Volume Estimation "));  // frame top
            return 'q';
        case 3:
            // The main screen is back as it was.
            EXPECT_TRUE(contains(0, "KVS7300 System Utility, version 1.00c"));
            EXPECT_TRUE(contains(8, " Communication Setup"));
            return 'q';
        default: return 'y';
        }
    });
    imputil_run("imputil");
    EXPECT_EQ(step, 5);
}

TEST_F(ProgramTest, DataCollectionOpensItsMenuAndQuitComesBack) {
    int step = 0;
    headless_on_idle([&]() -> int {
        switch (step++) {
        case 0: return ' ';
        case 1: return 'd';
        case 2:
            EXPECT_TRUE(contains(5, " Data Collection ")) << screen_dump();
            EXPECT_TRUE(contains(16, " Quit (back to Main Menu)"));
            // Q in this menu goes back one level only, so a second Q and a Y are needed to end the
            // run.
            return 'q';
        case 3:
            EXPECT_TRUE(contains(6, " Main Menu "));
            return 'q';
        default: return 'y';
        }
    });
    imputil_run("imputil");
    EXPECT_EQ(step, 5);
}

TEST_F(ProgramTest, FileItemsOpenTheirFileManagerAndPutPathStrBack) {
    // Created in mixed case on purpose: the file manager must show and join it as SUB.
    std::filesystem::create_directory("Sub");
    const struct {
        int hot;
        const char* title;
    } items[] = {{'m', " Modeling File Manager "}, {'p', " Print Manager "}, {'f', " File Manager "}};
    for (const auto& item : items) {
        // Drops the callback of the previous round, whose captured step and start no longer exist.
        headless_reset();
        std::string start;
        int step = 0;
        headless_on_idle([&]() -> int {
            switch (step++) {
            case 0: return ' ';
            case 1: return 'n';  // no settings file
            case 2:
                // Taken only now because the run itself sets PathStr. Case 6 expects the directory
                // to have changed inside the manager, and case 7 expects this value back after
                // ESC.
                start = PathStr;
                return item.hot;
            case 3:
                EXPECT_TRUE(contains(4, item.title)) << item.title;
                return KEY_CODE_TAB;
            case 4: return KEY_CODE_DOWN;  // from ".." to SUB
            case 5: return KEY_CODE_ENTER;
            case 6:
                EXPECT_EQ(std::string(PathStr), start + "SUB\\");
                return KEY_CODE_ESC;
            case 7:
                EXPECT_TRUE(contains(6, " Main Menu ")) << item.title;
                EXPECT_EQ(std::string(PathStr), start);
                return 'q';
            default: return 'y';
            }
        });
        imputil_run("imputil");
        EXPECT_EQ(step, 9) << item.title;
    }
}

}  // namespace
