// The setup screen and the settings file "KAVREN.CFG".
#include "console/dos_bios.h"
#include "imputil/core/config.h"
#include "imputil/shell/setup.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "tests/support/files.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <utility>
#include <fstream>
#include <iterator>
#include <string>

namespace {

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless_reset();
        Deft_Conf = Default_Conf;
    }
    TempDir dir;
};

const int UP = KEY_CODE_UP, DOWN = KEY_CODE_DOWN, ENTER = KEY_CODE_ENTER, ESC = KEY_CODE_ESC;

TEST_F(ConfigTest, MissingFileKeepsDefaults) {
    EXPECT_EQ(Load_New_Config(), -1);
    EXPECT_EQ(Deft_Conf.model, 1);
    EXPECT_EQ(Deft_Conf.host_port, 0);
    EXPECT_EQ(Deft_Conf.baud_index, 0);
    EXPECT_EQ(Deft_Conf.delimiter, 1);
    EXPECT_EQ(Deft_Conf.printer, 0);
    EXPECT_STREQ(Deft_Conf.data_file, "KAVREN.DAT");
    EXPECT_STREQ(Deft_Conf.volume_file, "KAVREN.VOL");
    EXPECT_STREQ(Deft_Conf.case_number, "0001");
}

TEST_F(ConfigTest, AcceptWritesTheFiveWordsInFileOrder) {
    headless_keys({'a'});
    EXPECT_EQ(configuration(), 1);
    EXPECT_EQ(slurp("KAVREN.CFG"), std::string("\x01\0\0\0\0\0\0\0\x01\0", 10));
    // Said under the main menu until its next item is chosen.
    EXPECT_EQ(screen_text(20, 28, 26), "Setup saved in KAVREN.CFG ");
    EXPECT_EQ(screen_attr(20, 28), ATTR_LGREEN);
    clear_setup_note();
    EXPECT_EQ(screen_text(20, 0, 80), std::string(80, ' '));

    // Printer before delimiter in the file: model 0, COM2, 1200, LPT3, COMMA.
    Deft_Conf.model = 0;
    Deft_Conf.host_port = 1;
    Deft_Conf.baud_index = 4;
    Deft_Conf.printer = 2;
    Deft_Conf.delimiter = 2;
    ASSERT_EQ(Save_New_Config(), 1);
    EXPECT_EQ(slurp("KAVREN.CFG"), std::string("\0\0\x01\0\x04\0\x02\0\x02\0", 10));
    Deft_Conf = Default_Conf;
    EXPECT_EQ(Load_New_Config(), 1);
    EXPECT_EQ(Deft_Conf.model, 0);
    EXPECT_EQ(Deft_Conf.baud_index, 4);
    EXPECT_EQ(Deft_Conf.printer, 2);
    EXPECT_EQ(Deft_Conf.delimiter, 2);
}

TEST_F(ConfigTest, ShortOrOutOfRangeFileFallsBackFieldByField) {
    // Model 0 and port 1 are read; the file ends inside the baud word.
    spit("KAVREN.CFG", std::string("\0\0\x01\0\x03", 5));
    EXPECT_EQ(Load_New_Config(), 1);
    EXPECT_EQ(Deft_Conf.model, 0);
    EXPECT_EQ(Deft_Conf.host_port, 1);
    EXPECT_EQ(Deft_Conf.baud_index, 3);  // the default 19200 is not the 7300's: 2400

    Deft_Conf = Default_Conf;
    spit("KAVREN.CFG", std::string("\x07\0\x01\0\x09\0\xff\xff\x02\0", 10));
    EXPECT_EQ(Load_New_Config(), 1);
    EXPECT_EQ(Deft_Conf.model, 1);       // 7 is no model
    EXPECT_EQ(Deft_Conf.host_port, 1);
    EXPECT_EQ(Deft_Conf.baud_index, 0);  // 9 is no rate
    EXPECT_EQ(Deft_Conf.printer, 0);     // -1 is no printer
    EXPECT_EQ(Deft_Conf.delimiter, 2);
}

TEST_F(ConfigTest, A7300WithARateOnlyThe7300BHasGetsTheCouplingRule) {
    // 7300 at 19200 and at 4800: both become 2400; 1200 stays.
    for (auto [baud, expected] : {std::pair{0, 3}, {2, 3}, {3, 3}, {4, 4}}) {
        Deft_Conf = Default_Conf;
        spit("KAVREN.CFG", std::string("\0\0\0\0", 4) + char(baud) + std::string("\0\0\0\x01\0", 5));
        EXPECT_EQ(Load_New_Config(), 1);
        EXPECT_EQ(Deft_Conf.model, 0);
        EXPECT_EQ(Deft_Conf.baud_index, expected) << "baud index " << baud;
    }
    // The 7300B keeps every rate, 1200 included.
    spit("KAVREN.CFG", std::string("\x01\0\0\0\x04\0\0\0\x01\0", 10));
    EXPECT_EQ(Load_New_Config(), 1);
    EXPECT_EQ(Deft_Conf.baud_index, 4);
}

TEST_F(ConfigTest, AcceptThroughALinkAndOntoAReadOnlyFile) {
    // Through a link: the file it names gets the settings, the link stays.
    std::filesystem::create_directory("real");
    spit("real/settings", std::string(10, '\0'));
    std::filesystem::create_symlink("real/settings", "KAVREN.CFG");
    headless_keys({'a'});
    configuration();
    EXPECT_TRUE(std::filesystem::is_symlink("KAVREN.CFG"));
    EXPECT_EQ(slurp("real/settings"), std::string("\x01\0\0\0\0\0\0\0\x01\0", 10));

    // A read-only file is not replaced, and the operator is told.
    std::filesystem::remove("KAVREN.CFG");
    spit("KAVREN.CFG", std::string(10, '\0'));
    chmod("KAVREN.CFG", 0444);
    bool told = false;
    headless_keys({'a'});
    headless_on_idle([&] {
        told = screen_row_utf8(11).find("could not be saved to KAVREN.CFG: Permission denied") !=
               std::string::npos;
        return ' ';
    });
    configuration();
    EXPECT_TRUE(told);
    EXPECT_EQ(slurp("KAVREN.CFG"), std::string(10, '\0'));
}

TEST_F(ConfigTest, ScreenLayout) {
    headless_on_idle([] {
        EXPECT_NE(screen_row(5).find(" Communication Setup "), std::string::npos);
        EXPECT_EQ(screen_char(5, 10), 0xC9);  // double frame corner
        EXPECT_EQ(screen_char(19, 60), 0xBC);
        EXPECT_EQ(screen_text(7, 12, 31), "Kavren Impedance Analyzer Model");
        EXPECT_EQ(screen_attr(7, 12), ATTR_HIGHLIGHT);  // entry 0 highlighted
        EXPECT_EQ(screen_attr(9, 12), ATTR_LRED);  // hot C
        EXPECT_EQ(screen_attr(9, 13), ATTR_LCYAN);
        EXPECT_EQ(screen_text(7, 45, 5), "7300B");
        EXPECT_EQ(screen_attr(7, 45), ATTR_WHITE);
        EXPECT_EQ(screen_text(9, 29, 4), "COM1");
        EXPECT_EQ(screen_text(11, 23, 5), "19200");
        EXPECT_EQ(screen_text(13, 26, 4), "LPT1");
        EXPECT_EQ(screen_text(15, 29, 3), "TAB");
        EXPECT_EQ(screen_text(17, 33, 6), "Cancel");
        EXPECT_EQ(screen_attr(17, 38), ATTR_LRED);  // its hot l
        return 'l';
    });
    configuration();
    EXPECT_EQ(screen_char(5, 10), ' ');  // restored on the way out
}

TEST_F(ConfigTest, ModelSwitchKeepsTheRateWithinTheModel) {
    // 7300B at 19200 -> 7300 gives 2400 -> back to 7300B gives 19200.
    headless_keys({'k', ENTER});
    headless_on_idle([] {
        EXPECT_EQ(screen_text(11, 23, 5), "2400 ");
        return 'a';
    });
    configuration();
    EXPECT_EQ(Deft_Conf.model, 0);
    EXPECT_EQ(Deft_Conf.baud_index, 3);
    headless_on_idle(nullptr);
    headless_keys({'k', DOWN, ENTER, 'a'});
    configuration();
    EXPECT_EQ(Deft_Conf.model, 1);
    EXPECT_EQ(Deft_Conf.baud_index, 0);

    // 7300B at 1200 switched to the 7300 keeps 1200.
    Deft_Conf.baud_index = 4;
    headless_keys({'k', ENTER, 'a'});
    configuration();
    EXPECT_EQ(Deft_Conf.model, 0);
    EXPECT_EQ(Deft_Conf.baud_index, 4);

    // The 7300's rate list holds 2400 and 1200 only.
    headless_keys({'b', DOWN, ENTER, 'a'});
    Deft_Conf.baud_index = 3;
    configuration();
    EXPECT_EQ(Deft_Conf.baud_index, 4);
}

TEST_F(ConfigTest, CancelRestoresEverythingAndEscIsIgnored) {
    strcpy(Deft_Conf.case_number, "0042");
    // ESC on the screen and in a list changes nothing; then every field is
    // changed through the hot keys and arrows, and the screen is cancelled.
    headless_keys({ESC, 'c', ESC, 'c', DOWN, ENTER, 'd', ENTER, 'b', DOWN, ENTER, 'k', ENTER});
    headless_keys({DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, UP});  // round to Cancel
    headless_keys({ENTER});
    configuration();
    EXPECT_EQ(Deft_Conf.model, 1);
    EXPECT_EQ(Deft_Conf.host_port, 0);
    EXPECT_EQ(Deft_Conf.baud_index, 0);
    EXPECT_EQ(Deft_Conf.delimiter, 1);
    EXPECT_STREQ(Deft_Conf.case_number, "0042");
    EXPECT_EQ(headless_pending(), 0);
}

TEST_F(ConfigTest, UnavailablePrinterIsRefused) {
    setenv("KAVREN_LPT2", "/nonexistent-dir/printer", 1);
    headless_on_idle([] {
        // The list's choice was LPT2: the error box is up.
        EXPECT_NE(screen_row_utf8(11).find("LPT2 not available"), std::string::npos);
        headless_on_idle([] { return 'a'; });
        return ' ';
    });
    headless_keys({'p', DOWN, ENTER});
    configuration();
    EXPECT_EQ(Deft_Conf.printer, 0);
    unsetenv("KAVREN_LPT2");
}

}  // namespace
