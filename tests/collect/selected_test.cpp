// The selected spectrum, frequency files and the frequency-file menu.
#include "tests/collect/collect_fixture.h"

#include <climits>

namespace {

using Selected = CollectTest;

// Builds n lines of consecutive numbers, each ended with CR LF as in a frequency file: (10, 12)
// gives 10 to 21.
std::string numbered_lines(int first, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += std::to_string(first + i) + "\r\n";
    return s;
}

TEST_F(Selected, ATypedListIsMeasuredAndKeptAsAFrequencyFile) {
    // Three frequencies typed, not saved, kept as RUN.FRQ.
    script.key('1').type("3\r").type("10\r100\r1000\r").key('o').key('n');
    // The keys before this accept the list with O and decline to save the results with N; keeping
    // the frequencies is a question of its own.
    script.check([] { EXPECT_TRUE(row_has(7, "Would you like these frequencies saved as an input file (y/n)? ")); })
        .key('y')
        .type("RUN\r");
    RandomSweep();
    ASSERT_EQ(calls.size(), 1u);
    // Two bytes for each frequency, low byte first: 1000 is 0x03E8 and goes out as E8 03.
    EXPECT_EQ(calls[0].exchange, (std::vector<uint8_t>{0x0A, 0x00, 0x64, 0x00, 0xE8, 0x03}));
    EXPECT_EQ(text_of("RUN.FRQ"), "10\r\n100\r\n1000\r\n");
}

TEST_F(Selected, ListsTheAnalyzerCannotTakeAreRefused) {
    // Counts outside 1-512; 0 ends the mode.
    script.key('1').type("513\r");
    // 513 is one past the limit. The count is asked for again within the same run, so the next
    // entry is typed without choosing 1 again.
    expect_error("The analyzer takes 1 to 512 frequencies!");
    script.type("-2\r");
    expect_error("The analyzer takes 1 to 512 frequencies!");
    script.type("0\r");
    RandomSweep();
    // An entry left at 0 goes back to the editor.
    script.key('1').type("2\r").type("50\r").key('o');
    // Two entries were announced and one typed. The other still holds its starting 0, which O
    // refuses.
    expect_error("Frequency 2 of the list is 0: not in 1 - 1000!");
    script.key('c');
    RandomSweep();
    // Imported: a value outside 1-1000 named with its line; a file of none.
    write_text("A.FRQ", "50\r\n100\r\n1001\r\n");
    write_text("B.FRQ", "");
    // The file menu opens on the first name, so Enter alone takes A.FRQ; the later run goes down
    // one for B.FRQ.
    script.key('2').key('\r');
    expect_error("A.FRQ line 3: frequency 1001 is not in 1 - 1000!");
    RandomSweep();
    script.key('2').key(KEY_CODE_DOWN).key('\r');
    expect_error("B.FRQ holds no frequency!");
    RandomSweep();
    // Four runs of RandomSweep, and none of them started the driver.
    EXPECT_TRUE(calls.empty());
}

TEST_F(Selected, FrequencyLinesAreReadAsNumbersThatCannotOverflow) {
    const struct {
        const char* line;
        int value;
    } cases[] = {
        {"50", 50}, {"  25 kHz", 25}, {"-3", -3}, {"", 0}, {"kHz", 0},
        // Beyond an int: held at its end, so the check names it out of range.
        {"99999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN},
    };
    // Leading spaces and anything after the digits are ignored. A line without a number gives 0,
    // which the range check then refuses.
    for (const auto& c : cases) EXPECT_EQ(freq_line_value(c.line), c.value) << c.line;

    std::vector<int16_t> list;
    char message[80];
    // The range must be checked before the value is narrowed to 16 bits: 70000 would turn into
    // 4464 and the message would name a number that is not in the file. The valid 5 ahead of it is
    // not kept either, so a refused file leaves no partial list.
    EXPECT_EQ(freq_list_of("C.FRQ", {"5", "70000"}, list, message, sizeof message), 0);
    EXPECT_STREQ(message, "C.FRQ line 2: frequency 70000 is not in 1 - 1000!");
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(freq_list_of("C.FRQ", {"5", "1000"}, list, message, sizeof message), 1);
    EXPECT_EQ(list, (std::vector<int16_t>{5, 1000}));
}

TEST_F(Selected, AnImportedFileGivesAtMost512Frequencies) {
    write_text("LONG.FRQ", numbered_lines(1, 600));
    script.key('2').key('\r').key('n');
    RandomSweep();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].exchange.size(), 1024u);
    // The last pair of the 1024 bytes is 512, so the first 512 lines were taken in order and the
    // other 88 left out.
    EXPECT_EQ(calls[0].exchange[1022] | calls[0].exchange[1023] << 8, 512);
}

TEST_F(Selected, SaveFreqFileNamesAndChoices) {
    const int16_t v[] = {5, 50};
    char run[] = "RUN";
    // The results are 1 for saved, 0 for cancelled and -1 for a file that could not be created. No
    // RUN.FRQ exists yet, so no key is needed.
    EXPECT_EQ(SaveFreqFile(run, v, 2), 1);
    EXPECT_EQ(text_of("RUN.FRQ"), "5\r\n50\r\n");
    // The extension given is replaced by .FRQ, so this name meets the RUN.FRQ just written and
    // brings up the question.
    char other[] = "RUN.TXT";
    script.key('2');  // cancel
    EXPECT_EQ(SaveFreqFile(other, v, 1), 0);
    EXPECT_EQ(text_of("RUN.FRQ"), "5\r\n50\r\n");
    script.key('1');  // overwrite
    EXPECT_EQ(SaveFreqFile(other, v, 1), 1);
    EXPECT_EQ(text_of("RUN.FRQ"), "5\r\n");
    char bad[] = "NODIR\\X";
    expect_error("Can't create the frequency file NODIR\\X.FRQ: No such file or directory");
    EXPECT_EQ(SaveFreqFile(bad, v, 1), -1);
}

TEST_F(Selected, EditingALongFileKeepsItsFurtherLines) {
    // The last line is longer than the menu reads of a line.
    const std::string tail = "1000 ; the last one of the list\r\n";
    write_text("LONG.FRQ", numbered_lines(1, 60) + tail);
    // E, change the first value to 201 (refused), then 202, O, Y.
    script.key('e').type("201\r");
    expect_error("( must be multiples of 2 )");
    // The refused 201 stays in the field, so three backspaces remove it before 202 is typed. O and
    // Y then save the edit, and ESC leaves the menu.
    script.key(8).key(8).key(8).type("202\r").key('o').key('y').key(27);
    char* name = EditFileDialog("*.frq");
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(text_of("LONG.FRQ"), "202\r\n" + numbered_lines(2, 59) + tail);
}

TEST_F(Selected, TheFileMenuViewsAndChooses) {
    write_text("A.FRQ", numbered_lines(10, 12));
    write_text("B.FRQ", "5\r\n");
    write_text("C.FRQ", "6\r\n");
    script.key('v')
        .check([] {
            EXPECT_TRUE(row_has(4, " File Menu "));
            EXPECT_EQ(screen_text(6, 31, 23), "12 frequencies (in KHz)");
            EXPECT_EQ(screen_text(8, 31, 2), "10");
        })
        .key(27)
        .key(KEY_CODE_DOWN)
        .check([] {
            // The list starts on row 7 with A.FRQ, so one step down puts the highlight on row 8
            // and gives row 7 its plain colour back.
            EXPECT_EQ(screen_text(8, 15, 5), "B.FRQ");
            EXPECT_EQ(screen_attr(8, 15), ATTR_HIGHLIGHT);
            EXPECT_EQ(screen_attr(7, 15), ATTR_GREEN);
        })
        .key('\r');
    char* name = EditFileDialog("*.frq");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "B.FRQ");
    // The name returned is an array the caller owns and must free with delete[].
    delete[] name;
    // No frequency file at all.
    remove("A.FRQ");
    remove("B.FRQ");
    remove("C.FRQ");
    script.check([] { EXPECT_TRUE(row_has(7, "No input frequency file present!")); }).key(' ');
    // An empty directory gives the same null as leaving the menu with ESC, so a caller handles
    // both in one way.
    EXPECT_EQ(EditFileDialog("*.frq"), nullptr);
}

}  // namespace
