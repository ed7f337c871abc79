/*
 * Drives the coefficient editor with scripted keys and checks the screen in between and the files
 * afterwards. A test queues keys and checks in the fixture's KeyScript, and run() installs it,
 * enters EditCoeffData and requires that the script was used up. Checks execute while the editor
 * runs, not when they are queued, so whatever they capture must live until run() returns. The
 * backup tests skip the screen: ReadCoeffFile fills the globals coeff_file and coeff_edit, and
 * SavingCoeffData then writes them. PathStr is shared as well and affects the numbering of
 * backups.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/time.h>

#include "imputil/core/run.h"
#include "console/dos_bios.h"
#include "imputil/core/globals.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/display.h"
#include "platform/dosfs.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "tests/support/files.h"
#include "tests/support/screen_text.h"
#include "tests/support/tempdir.h"
#include "tests/support/keyscript.h"

namespace {

// Months count from 0, so 6 is July. With tm_isdst at -1, mktime works out daylight saving itself,
// and the file gets the given local hour in whatever time zone the test runs.
void set_local_time(const char* name, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = 2025 - 1900, t.tm_mon = 6, t.tm_mday = 4;
    t.tm_hour = hour, t.tm_min = minute, t.tm_sec = second, t.tm_isdst = -1;
    struct timeval tv[2] = {{mktime(&t), 0}, {mktime(&t), 0}};
    utimes(name, tv);
}

constexpr int ENTER = KEY_CODE_ENTER, ESC = KEY_CODE_ESC, DOWN = KEY_CODE_DOWN;
const char kCoeff[] = "40,35\n100,90\n1.0,1.2\n1.5,1.4\n";
// The same set as kCoeff in the form the program writes: padded, two decimals, CRLF. Comparing
// bytes thus tells a file that was copied or left alone from one that was written anew.
const char kSaved[] = " 40.00, 35.00\r\n100.00, 90.00\r\n  1.00,  1.20\r\n  1.50,  1.40\r\n";

// The editor in a fresh directory holding the reference "coeff.dat".
class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        // One test below sets a working directory, which would otherwise carry over into the next.
        PathStr[0] = '\0';
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // the editor opens it.
        std::ofstream("coeff.dat") << kCoeff;
    }
    // Runs before the members are destroyed, so that no idle hook outlives the script.
    void TearDown() override { headless_on_idle(nullptr); }
    void run() {
        script.install();
        EditCoeffData();
        // Fails when the editor returned early, with keys or checks still waiting; those checks
        // would otherwise be skipped unnoticed.
        EXPECT_TRUE(script.done());
    }
    TempDir dir;
    KeyScript script;
};

TEST_F(Editor, ShowsTheCoefficientsOfCoeffDat) {
    script.check([] {
        EXPECT_EQ(screen_text(6, 33, 11), " COEFF.DAT ");
        EXPECT_EQ(screen_text(9, 12, 11), "pECF Male :");
        EXPECT_EQ(screen_attr(9, 12), ATTR_BROWN_ON_BLUE);  // the current item's hot 'p'
        EXPECT_EQ(screen_attr(9, 13), ATTR_CYAN_ON_BLUE);
        EXPECT_EQ(screen_attr(9, 41), ATTR_LRED);  // the 'C' of pECF Female
        EXPECT_EQ(trimmed(9, 24, 12), "40.00");
        EXPECT_EQ(trimmed(9, 53, 12), "35.00");
        EXPECT_EQ(trimmed(15, 24, 12), "1.50");
        EXPECT_EQ(trimmed(15, 53, 12), "1.40");
        EXPECT_EQ(screen_text(18, 49, 4), "Quit");
    });
    // Down goes from pECF Male to pECF Female on the same row. Columns 13 and 40 both hold the
    // plain letter after a 'p', not a hot one, so they show the colour of the item.
    script.key(DOWN).check([] {
        EXPECT_EQ(screen_attr(9, 13), ATTR_LCYAN);
        EXPECT_EQ(screen_attr(9, 40), ATTR_CYAN_ON_BLUE);
    });
    script.key(ESC);
    run();
}

TEST_F(Editor, EscDiscardsChangesWithoutAsking) {
    script.key('p').type("50").key(ENTER);
    script.check([] { EXPECT_EQ(trimmed(9, 24, 12), "50.00"); });
    script.key(ESC);
    run();
    EXPECT_EQ(slurp("coeff.dat"), kCoeff);
    EXPECT_FALSE(std::filesystem::exists("coeff.bk0"));
}

TEST_F(Editor, ACoefficientBeyondAFloatIsRefused) {
    script.key('p').type("1e39").key(ENTER);
    script.check([] { EXPECT_EQ(headless_beeps(), 1); });
    // Typed without another 'p': after the beep the field is still open for input.
    script.type("41").key(ENTER);
    script.check([] { EXPECT_EQ(trimmed(9, 24, 12), "41.00"); });
    script.key('q').key('y');
    run();
    EXPECT_EQ(slurp("coeff.dat").substr(0, 15), " 41.00, 35.00\r\n");
}

// Written out with two decimals, 1e30 would take 34 characters, but only 15 columns lie between
// column 24 and the next label at column 39. Such values are therefore shown with an exponent.
TEST_F(Editor, AWideValueStaysInsideItsField) {
    std::ofstream("coeff.dat") << "1e30,35\n100,-3e20\n1.0,1.2\n1.5,1.4\n";
    script.check([] {
        EXPECT_EQ(trimmed(9, 24, 15), "1.0000e+30");
        EXPECT_EQ(screen_text(9, 39, 13), "pECF Female :");
        EXPECT_EQ(trimmed(9, 53, 12), "35.00");
        EXPECT_EQ(trimmed(11, 53, 15), "-3.0000e+20");
    });
    // A narrow value typed over it leaves nothing of the wide one.
    script.key('p').type("40").key(ENTER);
    // Reads all 15 columns, so a leftover such as "e+30" behind the new value would be seen.
    script.check([] { EXPECT_EQ(trimmed(9, 24, 15), "40.00"); });
    script.key(ESC);
    run();
}

TEST_F(Editor, QuitAsksAndSavesWithABackup) {
    script.key('p').type("40.123").key(ENTER);
    script.key('q');
    script.check([] { EXPECT_EQ(screen_text(23, 15, 34), "Do you want to save changes?(y/n) "); });
    script.key('y');
    run();
    EXPECT_EQ(slurp("coeff.dat").substr(0, 15), " 40.12, 35.00\r\n");
    // The backup still has the unpadded text and bare newlines of kCoeff, so it is a copy of the
    // old file and not the old values written again.
    EXPECT_EQ(slurp("coeff.bk0"), kCoeff);
}

TEST_F(Editor, SaveAsAnotherFileChecksTheName) {
    script.key('s');
    script.check([] { EXPECT_EQ(screen_text(22, 5, 24), "Save as COEFF.DAT ?(y/n)"); });
    script.key('n').type("BAD.A.B").key(ENTER);
    script.check([] { EXPECT_NE(screen_row_utf8(11).find("Invalid file name BAD.A.B"), std::string::npos); });
    // Any key dismisses the error box; the refused name then still stands in the entry field.
    script.key(' ');
    // Seven is the length of "BAD.A.B"; with fewer, the new name would be appended to what
    // remains.
    for (int i = 0; i < 7; i++) script.key(KEY_CODE_BACKSPACE);
    script.type("MINE.DAT").key(ENTER);
    script.check([] { EXPECT_EQ(screen_text(23, 10, 18), "Are you sure?(y/n)"); });
    script.key('y').key(ESC);
    run();
    EXPECT_EQ(slurp("MINE.DAT"), kSaved);
    EXPECT_EQ(slurp("coeff.dat"), kCoeff);
}

TEST_F(Editor, BackupsRunFromBk0ToBk9AndStartOver) {
    ReadCoeffFile();
    for (int i = 0; i < 11; i++) {
        // Element 0 is the male pECF, the first value of the file.
        coeff_edit[0] = float(41 + i);
        SavingCoeffData(coeff_file);
    }
    // Save i backed up the file of save i-1, whose male pECF was 40 + i.
    for (int i = 1; i < 10; i++) {
        std::string name = "coeff.bk" + std::to_string(i);
        // Every backup has the case of the file it backs up.
        EXPECT_EQ(slurp(name).substr(0, 7), " " + std::to_string(40 + i) + ".00,") << name;
    }
    EXPECT_EQ(slurp("coeff.bk0").substr(0, 7), " 50.00,");  // the eleventh save
    EXPECT_EQ(slurp("coeff.dat").substr(0, 7), " 51.00,");
}

TEST_F(Editor, AnUpperCaseFileKeepsUpperCaseBackups) {
    std::filesystem::rename("coeff.dat", "COEFF.DAT");
    ReadCoeffFile();
    SavingCoeffData(coeff_file);
    SavingCoeffData(coeff_file);
    EXPECT_TRUE(std::filesystem::exists("COEFF.BK0"));
    EXPECT_TRUE(std::filesystem::exists("COEFF.BK1"));
    // Means something only on a file system that tells case apart; elsewhere COEFF.BK0 would
    // answer to this name too.
    EXPECT_FALSE(std::filesystem::exists("coeff.bk0"));
}

TEST_F(Editor, AFailedBackupIsReportedAndKeepsTheOldFile) {
    ReadCoeffFile();
    coeff_edit[0] = 99;
    // A directory where the backup would go: the copy cannot be made.
    std::filesystem::create_directories("coeff.bk0/x");
    // No key script is installed here, so the error must go to standard error instead of a box
    // that waits for a key.
    run_context.batch = true;
    testing::internal::CaptureStderr();
    SavingCoeffData(coeff_file);
    std::string err = testing::internal::GetCapturedStderr();
    run_context.batch = false;
    EXPECT_NE(err.find("Error 306: Can't Write File coeff.bk0"), std::string::npos) << err;
    // The changed value 99 must not reach the disk: without a backup the old file would be lost by
    // saving.
    EXPECT_EQ(slurp("coeff.dat"), kCoeff);
}

// With a working directory in PathStr the number does not advance: the second save uses bk0 again,
// where the same two saves with an empty PathStr would give bk0 and bk1. The backup still lands in
// the current directory.
TEST_F(Editor, BackupsOfAnotherWorkingDirectoryStartAtBk0) {
    std::filesystem::create_directory("other");
    strcpy(PathStr, "other\\");
    ReadCoeffFile();
    SavingCoeffData(coeff_file);
    SavingCoeffData(coeff_file);
    EXPECT_TRUE(std::filesystem::exists("coeff.bk0"));
    EXPECT_FALSE(std::filesystem::exists("coeff.bk1"));
}

TEST_F(Editor, ReplaceCopiesTheChosenFileOverCoeffDat) {
    std::ofstream("alt.dat") << "30,31\n80,81\n1.1,1.2\n1.3,1.4\n";
    std::ofstream("bad.dat") << "30,31\n80,81\n";
    script.key('r');
    // Rows 8 and 9 hold alt.dat and coeff.dat in either order; bad.dat has two lines and is not
    // listed. If alt.dat is not on top, a Down is pushed in ahead of the Enter queued below.
    script.check([this] {
        EXPECT_EQ(screen_text(21, 16, 21), "Replace COEFF.DAT by:");
        EXPECT_EQ(trimmed(10, 35, 12), "");  // two valid files only
        // Move to alt.dat wherever the directory order put it.
        if (trimmed(8, 35, 12) != "ALT.DAT") script.push_now(DOWN);
    });
    script.key(ENTER);
    script.check([] {
        EXPECT_EQ(screen_text(21, 38, 7), "ALT.DAT");
        EXPECT_EQ(screen_text(22, 21, 19), "Are you sure?(y/n) ");
    });
    script.key('y');
    script.check([] { EXPECT_EQ(trimmed(9, 24, 12), "30.00"); });
    script.key(ESC);
    run();
    // The bytes match alt.dat exactly, so replacing copies the file and does not reformat its
    // values.
    EXPECT_EQ(slurp("coeff.dat"), slurp("alt.dat"));
    EXPECT_EQ(slurp("coeff.bk0"), kCoeff);
}

TEST_F(Editor, ReplacingCoeffDatByItselfLeavesItUnchanged) {
    // coeff.dat is the only file here, so Enter picks it. Copying a file onto itself must not
    // empty it, and the backup is made all the same.
    script.key('r').key(ENTER).key('y').key(ESC);
    run();
    EXPECT_EQ(slurp("coeff.dat"), kCoeff);
    EXPECT_EQ(slurp("coeff.bk0"), kCoeff);
}

TEST_F(Editor, ReplaceCreatesAMissingCoeffDat) {
    std::filesystem::remove("coeff.dat");
    std::ofstream("alt.dat") << kCoeff;
    script.key('r').key(ENTER).key('y');
    script.check([] { EXPECT_EQ(trimmed(9, 24, 12), "40.00"); });
    script.key(ESC);
    testing::internal::CaptureStderr();
    run_context.batch = true;  // the missing coeff.dat is reported on standard error
    run();
    run_context.batch = false;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(slurp("coeff.dat"), kCoeff);
    // With no old file there is nothing to back up, and that must not be reported as a failed
    // write.
    EXPECT_EQ(err.find("Error 306"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists("coeff.bk0"));
}

// Each file breaks one rule: three lines, an empty fifth line, and a field with a letter after its
// digits.
TEST_F(Editor, NoValidFilesShowNothingToViewAndAnEmptyReplaceList) {
    std::filesystem::remove("coeff.dat");
    std::ofstream("three.dat") << "1,2\n3,4\n5,6\n";
    std::ofstream("five.dat") << "1,2\n3,4\n5,6\n7,8\n\n";
    std::ofstream("bad.dat") << "1,2\n3,4\n5,6\n7,12a\n";
    std::string before;
    script.check([&] { before = screen_dump(); });
    script.key('v');  // nothing opens: the next key goes to the editor
    script.check([&] { EXPECT_EQ(screen_dump(), before); });
    script.key('r');
    script.check([] { EXPECT_EQ(trimmed(8, 35, 12), ""); });
    script.keys({ENTER, ESC, ESC});
    testing::internal::CaptureStderr();
    run_context.batch = true;  // the missing coeff.dat is reported on standard error
    run();
    run_context.batch = false;
    // The text is dropped, but the call is needed to end the capture.
    testing::internal::GetCapturedStderr();
}

// Fourteen valid files, thirteen here and coeff.dat, against a window of eleven rows, 8 to 18. Ten
// Downs reach the last row and the eleventh scrolls by one, so each row shows the name that stood
// below it.
TEST_F(Editor, ViewerScrollsThroughTheFiles) {
    for (int i = 0; i < 13; i++) std::ofstream("c" + std::to_string(i) + ".dat") << kCoeff;
    std::string first[11];
    script.key('v');
    script.check([&] {
        EXPECT_EQ(screen_text(7, 23, 9), " Viewing ");
        EXPECT_EQ(screen_attr(8, 22), 0x20);
        for (int r = 0; r < 11; r++) first[r] = screen_text(8 + r, 22, 12);
    });
    for (int i = 0; i < 11; i++) script.key(DOWN);
    script.check([&] {
        for (int r = 0; r < 10; r++) EXPECT_EQ(screen_text(8 + r, 22, 12), first[r + 1]);
        EXPECT_EQ(screen_attr(18, 22), 0x20);
        EXPECT_EQ(screen_attr(17, 22), ATTR_NORMAL);
        EXPECT_NE(screen_text(18, 22, 12), first[10]);
    });
    script.key(ENTER);
    script.check([] {
        EXPECT_EQ(screen_text(13, 27, 10), "File date:");
        // The viewer shows the text as it stands in the file, "40,35", not the two-decimal form of
        // the editor.
        EXPECT_EQ(trimmed(16, 28, 20), "40,35");
        EXPECT_EQ(trimmed(19, 28, 20), "1.5,1.4");
    });
    // One Esc each for the opened file, the list and the editor.
    script.keys({ESC, ESC, ESC});
    run();
}

// Hour 13 is shown as 1 with a "p", and minutes and seconds get no leading zero, so 13:30:00 reads
// "1:30:0p".
TEST_F(Editor, FileTimesShowTwelveHourClock) {
    struct {
        int h, m, s;
        const char* want;
    } cases[] = {{0, 30, 0, "Time: 0:30:0a"}, {13, 30, 0, "Time: 1:30:0p"}, {12, 5, 3, "Time: 12:5:3a"}};
    for (auto& c : cases) {
        set_local_time("coeff.dat", c.h, c.m, c.s);
        KeyScript s;
        s.check([&] {
            EXPECT_EQ(trimmed(13, 27, 20), "File date: 7-4-2025");
            EXPECT_EQ(trimmed(14, 32, 16), c.want);
        });
        s.key(DOWN);
        s.install();
        // Called directly, without the editor; the return value is the key that closed the view.
        EXPECT_EQ(PullupCoeffFile("coeff.dat"), DOWN);
    }
    // No key is scripted for this call: a missing file gives ESC by itself.
    EXPECT_EQ(PullupCoeffFile("nosuch.dat"), ESC);
}

}  // namespace
