// The data checker: its prompt and three answers, the deletion rewrite, the
// editor, and the work file that guards the measurement file.
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imputil/model/impclean.h"
#include "tests/support/model_fixture.h"

namespace {

const std::string kSet1 =
    "0001\r\n"
    ".note  on  subject\r\n"
    " 3-07-2024\r\n"
    " 9:05:04\r\n"
    "5  300.0  -20.0  300.7  3.8\r\n"  // line 4
    "0  0.0  0.0  0.0  0.0\r\n"        // line 5, bad
    "10  290.0  -25.0  291.1  4.9\r\n";
const std::string kSet2 =
    "0003\r\n"                          // line 7
    " 3-07-2024\r\n"
    " 9:05:04\r\n"
    "20\t280.0\t-30.0\t281.6\t6.1\n"    // TABs and a bare LF
    "50  0.0  0.0  0.0  0.0\r\n"       // line 11, bad: no impedance
    "100  260.0  -35.0  262.3  7.7\r\n";
const std::string kFile = kSet1 + kSet2;

class CheckTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        spit("CHECK.DAT", kFile);
    }
    // Expects the checker's box for a bad point and answers it.
    void bad_point(const std::string& message, int answer) {
        on_key([message, answer] {
            EXPECT_TRUE(row_has(11, message)) << screen_row(11);
            EXPECT_TRUE(row_has(12, "Skip, Delete, Edit? ")) << screen_row(12);
            return answer;
        });
    }
    static std::string without(std::string s, const std::string& line) {
        size_t p = s.find(line);
        EXPECT_NE(p, std::string::npos) << line;
        return s.erase(p, line.size());
    }
};

TEST_F(CheckTest, CleanFilePassesUntouched) {
    const std::string clean = without(without(kFile, "0  0.0  0.0  0.0  0.0\r\n"),
                                      "50  0.0  0.0  0.0  0.0\r\n");
    spit("CHECK.DAT", clean);
    EXPECT_EQ(check_imp_data("CHECK.DAT"), 1);
    EXPECT_EQ(keys_read, 0);
    EXPECT_EQ(slurp("CHECK.DAT"), clean);
    EXPECT_FALSE(file_exists("7300.tmp"));
    EXPECT_EQ(screen_text(10, 1, 79), std::string(79, ' '));
}

TEST_F(CheckTest, SkipLeavesTheFileAsItIs) {
    bad_point("Bad data point in case 0001 at line 5", 's');
    bad_point("Bad data point in case 0003 at line 11", 's');
    EXPECT_EQ(check_imp_data("CHECK.DAT"), 1);
    EXPECT_EQ(slurp("CHECK.DAT"), kFile);
}

TEST_F(CheckTest, DeleteRemovesExactlyThoseLines) {
    bad_point("line 5", 'd');
    bad_point("line 11", 'd');
    EXPECT_EQ(check_imp_data("CHECK.DAT"), 1);
    EXPECT_EQ(slurp("CHECK.DAT"),
              without(without(kFile, "0  0.0  0.0  0.0  0.0\r\n"), "50  0.0  0.0  0.0  0.0\r\n"));
    EXPECT_FALSE(file_exists("7300.tmp"));
}

// The checker's work file has a fixed name: a link planted there is told and
// removed, not written through, and the deletions are saved all the same.
TEST_F(CheckTest, AWorkFileLinkIsNotWrittenThrough) {
    spit("victim", "precious");
    std::filesystem::create_symlink("victim", "7300.tmp");
    bad_point("line 5", 'd');
    bad_point("line 11", 's');
    on_key([] {
        EXPECT_TRUE(row_has(11, "Work file 7300.tmp was a link: removed and made anew.")) << screen_row(11);
        return ' ';
    });
    EXPECT_EQ(check_imp_data("CHECK.DAT"), 1);
    EXPECT_EQ(slurp("victim"), "precious");
    EXPECT_EQ(slurp("CHECK.DAT"), without(kFile, "0  0.0  0.0  0.0  0.0\r\n"));
    EXPECT_FALSE(file_exists("7300.tmp"));
}

TEST_F(CheckTest, LongLinesAreCountedInPiecesAndKeptWhole) {
    const std::string header(150, 'h');
    spit("CHECK.DAT", header + "\r\n" + kSet2);
    bad_point("at line 6", 'd');  // the header takes lines 0 and 1
    EXPECT_EQ(check_imp_data("CHECK.DAT"), 1);
    EXPECT_EQ(slurp("CHECK.DAT"), header + "\r\n" + without(kSet2, "50  0.0  0.0  0.0  0.0\r\n"));
}

TEST_F(CheckTest, AFileThatCannotBeOpenedForWritingIsNotChecked) {
    std::filesystem::create_directory("DIR.DAT");
    EXPECT_EQ(check_imp_data("DIR.DAT"), -1);
    EXPECT_EQ(check_imp_data("MISSING.DAT"), -1);
    if (geteuid() != 0) {  // root may write a read-only file
        std::filesystem::permissions("CHECK.DAT", std::filesystem::perms::owner_read);
        EXPECT_EQ(check_imp_data("CHECK.DAT"), -1);
    }
    EXPECT_EQ(keys_read, 0);
}

TEST_F(CheckTest, AnInterruptedRewriteLeavesTheOriginal) {
    // The work file cannot be written completely (the device is full), or
    // cannot be created at all.
    // Either way the operator is told that the deletions were not saved.
    auto told = [this](const char* reason) {
        on_key([reason] {
            EXPECT_TRUE(row_has(11, "Deletions not saved, cannot write 7300.tmp: ")) << screen_row(11);
            EXPECT_TRUE(row_has(11, reason)) << screen_row(11);
            return ' ';
        });
    };
    {
        // A file-size limit stands for the full device: the work file stops
        // after a few bytes.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit old, small;
        getrlimit(RLIMIT_FSIZE, &old);
        small = old;
        small.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &small);
        bad_point("line 5", 'd');
        bad_point("line 11", 's');
        told("File too large");
        EXPECT_EQ(check_imp_data("CHECK.DAT"), 1);
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(slurp("CHECK.DAT"), kFile);
        std::filesystem::remove("7300.tmp");
    }
    std::filesystem::create_directory("7300.tmp");
    bad_point("line 5", 'd');
    bad_point("line 11", 'd');
    told("Is a directory");
    EXPECT_EQ(check_imp_data("CHECK.DAT"), 1);
    EXPECT_EQ(slurp("CHECK.DAT"), kFile);
}

TEST_F(CheckTest, DeletionsGoThroughALinkToTheFile) {
    std::filesystem::create_directory("real");
    std::filesystem::rename("CHECK.DAT", "real/run.dat");
    std::filesystem::create_symlink("real/run.dat", "CHECK.DAT");
    bad_point("line 5", 'd');
    bad_point("line 11", 's');
    EXPECT_EQ(check_imp_data("CHECK.DAT"), 1);
    EXPECT_TRUE(std::filesystem::is_symlink("CHECK.DAT"));
    EXPECT_EQ(slurp("real/run.dat"), without(kFile, "0  0.0  0.0  0.0  0.0\r\n"));
}

TEST_F(CheckTest, AReplacementThatFailsIsToldAndLeavesTheFile) {
    // The work file is written, but the measurement file cannot be replaced
    // (the operator made it read-only after the check began): the edits are
    // reported as not saved, the file stays as it was, and the check reads
    // the set again from the unchanged file.
    bad_point("line 5", 'e');
    on_key([] {
        chmod("CHECK.DAT", 0444);
        return 'd';
    });
    on_key([] { return 'y'; });  // delete line 5 in the editor
    on_key([] { return KEY_CODE_ESC; });
    on_key([] { return 'y'; });  // save changes
    on_key([] {
        EXPECT_TRUE(row_has(11, "Changes not saved to CHECK.DAT: Permission denied")) << screen_row(11);
        return ' ';
    });
    bad_point("line 5", 's');  // asked again: it is still in the file
    bad_point("line 11", 's');
    EXPECT_EQ(check_imp_data("CHECK.DAT"), 1);
    EXPECT_EQ(slurp("CHECK.DAT"), kFile);
    EXPECT_FALSE(file_exists("7300.tmp"));
}

TEST_F(CheckTest, EditorDeletesABadLineAndSavesTheSetWithTabs) {
    bad_point("line 5", 'e');
    on_key([] {
        EXPECT_EQ(screen_text(24, 13, 52), " e - Edit,   d - Delete,   PgUp,PgDn to scroll data ");
        EXPECT_EQ(screen_attr(24, 13), 0x71);
        EXPECT_EQ(screen_text(0, 0, 6), " 0001 ");
        EXPECT_EQ(screen_text(5, 1, 5), "0  0.");
        EXPECT_EQ(screen_attr(5, 1), 15);
        EXPECT_EQ(screen_attr(4, 1), 7);
        EXPECT_EQ(screen_text(7, 1, 4), "0003");  // the next header ends the set
        EXPECT_EQ(screen_text(8, 0, 80), std::string(80, ' '));
        return 'd';
    });
    on_key([] {
        EXPECT_EQ(screen_text(5, 45, 19), "Delete this? (y/n) ");
        EXPECT_EQ(screen_attr(5, 45), 14);
        return 'y';
    });
    on_key([] {
        EXPECT_EQ(screen_text(5, 0, 4), " .  ");
        EXPECT_EQ(screen_attr(5, 1), 7);
        EXPECT_EQ(screen_text(5, 45, 19), std::string(19, ' '));
        return KEY_CODE_ESC;
    });
    on_key([] {
        EXPECT_EQ(screen_text(11, 33, 14), "Save changes? ");
        EXPECT_EQ(screen_attr(11, 33), 0x8A);
        return 'y';
    });
    // Checking goes on from the edited set's header; the second set's bad
    // point is one line earlier now.
    bad_point("Bad data point in case 0003 at line 9", 's');
    std::string before = screen_dump();
    EXPECT_EQ(check_imp_data("CHECK.DAT"), 1);
    EXPECT_EQ(slurp("CHECK.DAT"),
              "0001\r\n"
              "\t3-07-2024\r\n"
              "\t9:05:04\r\n"
              "5\t300.0\t-20.0\t300.7\t3.8\r\n"
              "10\t290.0\t-25.0\t291.1\t4.9\r\n"
              "0003\r\n" +
                  kSet2.substr(6));
    EXPECT_FALSE(file_exists("7300.tmp"));
}

TEST_F(CheckTest, EditorRetypesABadLine) {
    bad_point("line 5", 'e');
    keys({'e'});
    on_key([] {
        EXPECT_EQ(screen_text(5, 45, 17), "Edit this? (y/n) ");
        return 'y';
    });
    type("7 295.0 -22.0 295.8 4.3\r");
    on_key([] {
        EXPECT_EQ(screen_text(5, 1, 23), "7 295.0 -22.0 295.8 4.3");
        EXPECT_EQ(screen_attr(5, 1), 15);
        return KEY_CODE_ESC;
    });
    keys({'y'});
    bad_point("Bad data point in case 0003 at line 10", 's');  // .note is gone
    EXPECT_EQ(check_imp_data("CHECK.DAT"), 1);
    std::string data = slurp("CHECK.DAT");
    EXPECT_NE(data.find("\r\n5\t300.0\t-20.0\t300.7\t3.8\r\n7\t295.0\t-22.0\t295.8\t4.3\r\n10\t"),
              std::string::npos)
        << data;
    EXPECT_EQ(data.find(".note"), std::string::npos);
}

TEST_F(CheckTest, NotSavingLeavesTheFileUntouched) {
    bad_point("line 5", 'e');
    keys({'d', 'y', KEY_CODE_ESC, 'n'});
    bad_point("line 11", 's');
    EXPECT_EQ(check_imp_data("CHECK.DAT"), 1);
    EXPECT_EQ(slurp("CHECK.DAT"), kFile);
    EXPECT_FALSE(file_exists("7300.tmp"));
}

TEST_F(CheckTest, EditorPagesThroughALongSet) {
    std::string s = "0001\r\n";
    for (int i = 0; i < 30; i++) s += data_line(5 + i, 300, -20, 300.7, 3.8) + "\r\n";
    size_t p = s.find("32  ");
    s.replace(p, 2, "0 ");  // line 28: frequency 0
    spit("LONG.DAT", s);
    bad_point("line 28", 'e');
    keys({'d'});  // the bad line is not on the first page: nothing is asked
    on_key([] {
        EXPECT_EQ(screen_text(0, 1, 4), "0001");
        return KEY_CODE_PGDN;
    });
    on_key([] {
        EXPECT_EQ(screen_text(0, 1, 2), "12");  // the last 23 lines: 8 to 30
        EXPECT_EQ(screen_text(20, 1, 2), "0 ");
        return 'd';
    });
    keys({'n', KEY_CODE_PGUP});
    on_key([] {
        EXPECT_EQ(screen_text(0, 1, 4), "0001");
        return KEY_CODE_ESC;
    });
    EXPECT_EQ(check_imp_data("LONG.DAT"), 1);
    EXPECT_EQ(slurp("LONG.DAT"), s);
}

TEST(ShrinkStr, RunsOfBlanksBecomeOneTab) {
    char buf[64];
    EXPECT_STREQ(shrinkstr("5  300.0     -20.0 x", buf), "5\t300.0\t-20.0\tx");
    EXPECT_STREQ(shrinkstr(" lead and trail  ", buf), "\tlead\tand\ttrail\t");
    EXPECT_STREQ(shrinkstr("", buf), "");
}

}  // namespace
