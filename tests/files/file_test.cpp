// Copy and rename of the file manager: targets, checks and messages.
#include "imputil/files/file.h"

#include "files_fixture.h"

namespace fs = std::filesystem;

namespace {

class FileOps : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        spit("DATA.DAT", "data");
        script.install();
    }
    int copy(const char* target) {
        char t[80];
        snprintf(t, sizeof t, "%s", target);
        return CopyFile(PathStr, "DATA.DAT", t);
    }
    int rename_to(const char* target) {
        char t[80];
        snprintf(t, sizeof t, "%s", target);
        return RenAFile(PathStr, "DATA.DAT", t);
    }
    void expect_error(const std::string& text) {
        script.check([text] { EXPECT_TRUE(on_screen(text)) << text << "\n" << screen_dump(); }).key(' ');
    }
};

}  // namespace

TEST_F(FileOps, CopyTargets) {
    fs::create_directories("floppy/Backup");
    setenv("KAVREN_DRIVE_A", (dir.path() + "/floppy").c_str(), 1);
    struct Case {
        const char* target;
        const char* host;  // where the copy lands
    };
    const Case cases[] = {
        {"new.dat", "NEW.DAT"},          // typed in lower case, made in upper case
        {"A:", "floppy/DATA.DAT"},
        {"A:\\BACKUP\\", "floppy/Backup/DATA.DAT"},
        {"a:\\backup\\other.dat", "floppy/Backup/OTHER.DAT"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(copy(c.target), 1) << c.target;
        EXPECT_EQ(slurp(c.host), "data") << c.target;
    }
    EXPECT_TRUE(fs::exists("NEW.DAT"));
    EXPECT_FALSE(fs::exists("new.dat") && !fs::equivalent("new.dat", "NEW.DAT"));
}

TEST_F(FileOps, CopyOntoAnExistingFileAsksFirst) {
    spit("OLD.DAT", "old");
    for (int answer : {int('n'), int(KEY_CODE_ESC)}) {
        script.check([] {
            EXPECT_EQ(screen_text(12, 30, 23), "already exists. Confirm");
            EXPECT_EQ(screen_text(14, 30, 14), "copying(y/n)? ");
            EXPECT_EQ(screen_attr(12, 30), ATTR_LRED);
        });
        script.key(answer);
        EXPECT_EQ(copy("OLD.DAT"), -1);
        EXPECT_EQ(slurp("OLD.DAT"), "old");
    }
    script.check([this] { EXPECT_EQ(screen_text(10, 30, 12 + int(here.size()) + 7), "Target file " + here + "OLD.DAT"); });
    script.key('y');
    // Copied, but no new name: the list needs no refresh.
    EXPECT_EQ(copy("OLD.DAT"), -1);
    EXPECT_EQ(slurp("OLD.DAT"), "data");
    EXPECT_GE(headless_beeps(), 3);
}

TEST_F(FileOps, CopyRefusalsAndFailuresAreTold) {
    expect_error("Invalid file name " + here + "ABCDEFGHI.DAT");
    EXPECT_EQ(copy("abcdefghi.dat"), -1);
    expect_error("Invalid file name " + here + "        ");
    EXPECT_EQ(copy("        "), -1);
    // A floppy drive with no disk: the retry dialog, then Cancel.
    setenv("KAVREN_DRIVE_B", (dir.path() + "/no-disk").c_str(), 1);
    script.check([] { EXPECT_TRUE(on_screen("No floppy found!")); }).key('2');
    EXPECT_EQ(copy("B:"), -1);
    // The copy itself fails: a directory that is not there.
    expect_error("Can't copy DATA.DAT: No such file or directory");
    EXPECT_EQ(copy("NOSUCH\\X.DAT"), -1);
    // Onto itself, through a name in another case.
    script.key('y');
    expect_error("Can't copy DATA.DAT: a file can't be copied onto itself");
    EXPECT_EQ(copy("data.dat"), -1);
    EXPECT_EQ(slurp("DATA.DAT"), "data");
}

TEST_F(FileOps, RenameTargets) {
    expect_error("Can't rename to C:NEW.DAT");
    EXPECT_EQ(rename_to("c:new.dat"), -1);
    expect_error("Can't rename to \\NEW.DAT");
    EXPECT_EQ(rename_to("\\NEW.DAT"), -1);
    expect_error("Invalid file name " + here + "ABCDEFGHI.DAT");
    EXPECT_EQ(rename_to("abcdefghi.dat"), -1);

    spit("TAKEN.DAT", "taken");
    script.check([] {
        EXPECT_EQ(screen_text(10, 30, 21), "Target file TAKEN.DAT");
        EXPECT_EQ(screen_text(12, 30, 25), "already exists. Operation");
        EXPECT_EQ(screen_text(14, 30, 25), "can't be completed. Press");
        EXPECT_EQ(screen_text(16, 30, 22), "any key to continue...");
    });
    script.key(' ');
    EXPECT_EQ(rename_to("taken.dat"), -1);
    EXPECT_EQ(slurp("TAKEN.DAT"), "taken");

    char newname[80] = "renamed.dat";
    EXPECT_EQ(RenAFile(PathStr, "DATA.DAT", newname), 1);
    EXPECT_STREQ(newname, "RENAMED.DAT");
    EXPECT_EQ(slurp("RENAMED.DAT"), "data");
    EXPECT_FALSE(fs::exists("DATA.DAT"));

    // The file went away before the rename: told, with its name.
    expect_error("Can't rename DATA.DAT: No such file or directory");
    EXPECT_EQ(rename_to("OTHER.DAT"), -1);
}

// A new name is a plain name in the same directory: one that would move the
// file elsewhere is refused as an invalid name, and the file stays.
// Refused inside a long directory: the box keeps its frame on the screen,
// the path shortened in front and the new name kept whole.
TEST_F(FileOps, ARefusedRenameInALongDirectoryKeepsItsBoxOnTheScreen) {
    std::string longdir(52 - here.size() - 1, 'L');
    fs::create_directory(longdir);
    spit(longdir + "/DATA.DAT", "data");
    snprintf(PathStr, sizeof PathStr, "%s", (here + longdir + "\\").c_str());
    ASSERT_EQ(strlen(PathStr), 52u);
    script.check([] {
        int top = 0;
        while (top < 24 && screen_char(top, 0) != 0xDA) top++;
        ASSERT_LT(top, 24) << screen_dump();
        EXPECT_EQ(screen_char(top, 79), 0xBF) << screen_dump();
        EXPECT_EQ(screen_char(top + 1, 79), 0xB3) << screen_dump();
        EXPECT_NE(screen_row(top + 1).find("Invalid file name ..."), std::string::npos) << screen_dump();
        EXPECT_NE(screen_row(top + 1).find("LLL\\NEW NAME.DATA  \xB3"), std::string::npos) << screen_dump();
    }).key(' ');
    EXPECT_EQ(rename_to("new name.data"), -1);
    EXPECT_EQ(slurp(longdir + "/DATA.DAT"), "data");
}

TEST_F(FileOps, RenameNeverMovesTheFile) {
    fs::create_directory("SUB");
    for (const char* target : {"..\\UP.DAT", "SUB\\IN.DAT", "SUB/IN.DAT", "..", "."}) {
        expect_error("Invalid file name " + here + target);
        EXPECT_EQ(rename_to(target), -1) << target;
        EXPECT_EQ(slurp("DATA.DAT"), "data") << target;
    }
    EXPECT_FALSE(fs::exists("../UP.DAT"));
    EXPECT_FALSE(fs::exists("SUB/IN.DAT"));
}

TEST_F(FileOps, IncludePath) {
    EXPECT_EQ(IncludePath("A:X.DAT"), 1);
    EXPECT_EQ(IncludePath("\\X.DAT"), 1);
    EXPECT_EQ(IncludePath("SUB\\X.DAT"), 0);
    EXPECT_EQ(IncludePath("X"), 0);
    EXPECT_EQ(IncludePath(""), 0);
}
