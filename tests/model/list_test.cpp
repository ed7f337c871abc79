// The list screen of the data-set index on the headless screen: layout,
// scrolling, tags and the keys that start fits.
#include <set>

#include "imputil/model/model2.h"
#include "console/dos_bios.h"
#include "tests/support/model_fixture.h"
#include "tests/support/screen_text.h"

namespace {

// Runs the list through fetch_file_entry with its keys prepared beforehand. open_sets writes
// LIST.DAT and scans it; keys and on_key then line up the input, and a handler checks the screen
// at the moment a key is wanted and returns the key to press. They must be queued before
// fetch_file_entry, which returns -1 once ESC leaves the list. What the fits did is read
// afterwards from file_header_data and LIST.mod.
const std::vector<int> kShort = {5, 10, 20, 100, 200, 500, 1000};  // a fittable set, quick to fit

class ListTest : public ModelTest {
protected:
    // n sets named 0000, 0001, ...; the listed ones have only 5 points.
    void open_sets(int n, std::set<int> unfittable) {
        std::string s;
        for (int i = 0; i < n; i++) {
            char name[8];
            snprintf(name, sizeof name, "%04d", i);
            // Five points are one short of the least that can be fitted, while 5 to 500 is a
            // suitable frequency range, so the point count alone makes these sets unfittable.
            s += cole_set(name, unfittable.count(i) ? std::vector<int>{5, 10, 20, 200, 500} : kShort);
        }
        spit("LIST.DAT", s);
        scan("LIST.DAT");
    }
    // The set shown on a list row, -1 for none.
    int set_on_row(int row) {
        std::string t = screen_text(row, 3, 3);
        return t == "   " ? -1 : std::stoi(t);
    }
    bool selected(int row) { return screen_char(row, 1) == '>' && screen_attr(row, 1) == 15; }
    bool tagged(int row) { return screen_char(row, 2) == 0xFB && screen_attr(row, 2) == 10; }
    int summaries() {
        std::string mod = slurp("LIST.mod");
        int n = 0;
        // A saved fit is one line ending in CR LF; the step of 2 goes past the pair just found.
        for (size_t p = 0; (p = mod.find("\r\n", p)) != std::string::npos; p += 2) n++;
        return n;
    }
};

TEST_F(ListTest, LayoutOnOpening) {
    open_sets(14, {});
    on_key([this] {
        EXPECT_EQ(screen_text(3, 1, 27), "Active File Name : LIST.DAT");
        EXPECT_EQ(screen_attr(3, 20), 15);
        EXPECT_EQ(screen_text(4, 1, 33), "Number of Data Sets in file :  14");
        EXPECT_EQ(screen_attr(4, 32), 15);
        EXPECT_EQ(screen_text(6, 1, 14), "  Set         ");
        EXPECT_EQ(screen_text(7, 1, 8), "   #  |-");
        char row[80];
        // Column 1 holds the selection mark, column 2 is left for the tag, and the set number
        // starts in column 3. The widths add up to the 67 characters compared.
        snprintf(row, sizeof row, " > %3u %-43s %4.0f  %4.0f   %3u", 0u, "0000", 5.0, 1000.0, 7u);
        EXPECT_EQ(screen_text(9, 0, 67), row);
        EXPECT_EQ(screen_attr(9, 3), 15);
        EXPECT_EQ(screen_attr(10, 3), 7);
        EXPECT_FALSE(selected(10));
        // The window has 11 rows, 9 to 19, so three of the 14 sets are out of sight.
        EXPECT_EQ(set_on_row(19), 10);
        EXPECT_EQ(set_on_row(20), -1);
        EXPECT_EQ(screen_text(22, 1, 16), "Use arrow keys, ");
        EXPECT_EQ(screen_attr(22, 5), 10);
        EXPECT_EQ(screen_attr(22, 15), 7);
        EXPECT_EQ(screen_attr(22, 44), 10);
        EXPECT_EQ(screen_text(23, 1, 18), "Ctrl-T to tag all,");
        EXPECT_EQ(screen_attr(23, 1), 10);
        EXPECT_EQ(screen_attr(23, 20), 10);
        EXPECT_EQ(screen_attr(23, 41), 10);
        EXPECT_EQ(screen_text(24, 1, 12), "Press ENTER ");
        return KEY_CODE_ESC;
    });
    EXPECT_EQ(fetch_file_entry(0), -1);
    EXPECT_EQ(auto_mode, 0);
}

TEST_F(ListTest, ArrowsScrollAndPagesJump) {
    open_sets(14, {12});
    // Ten steps reach set 10 on the bottom row, and the eleventh scrolls the window to sets 1 to
    // 11.
    for (int i = 0; i < 11; i++) keys({KEY_CODE_DOWN});
    on_key([this] {  // the window has scrolled up by one row
        EXPECT_EQ(set_on_row(9), 1);
        EXPECT_EQ(set_on_row(19), 11);
        EXPECT_TRUE(selected(19));
        EXPECT_FALSE(selected(18));
        EXPECT_EQ(current_file_entry, 11);
        return KEY_CODE_DOWN;
    });
    on_key([] {
        EXPECT_EQ(screen_text(24, 1, 14), "UNFITABLE DATA");
        return KEY_CODE_UP;
    });
    // The UP returned by the handler above goes from set 12 to 11, and these eleven go on to 0.
    for (int i = 0; i < 11; i++) keys({KEY_CODE_UP});
    on_key([this] {  // back at set 0, scrolled down
        EXPECT_EQ(set_on_row(9), 0);
        EXPECT_TRUE(selected(9));
        EXPECT_EQ(set_on_row(19), 10);
        return KEY_CODE_PGDN;
    });
    on_key([this] {  // PgDn shows the last 11 sets
        EXPECT_EQ(set_on_row(9), 3);
        EXPECT_TRUE(selected(9));
        EXPECT_EQ(set_on_row(19), 13);
        return KEY_CODE_PGDN;
    });
    on_key([this] {  // the window already reaches the last set
        EXPECT_EQ(set_on_row(9), 3);
        return KEY_CODE_PGUP;
    });
    on_key([this] {
        EXPECT_EQ(set_on_row(9), 0);
        EXPECT_TRUE(selected(9));
        EXPECT_EQ(current_file_entry, 0);
        return KEY_CODE_UP;  // nothing above set 0
    });
    on_key([this] {
        EXPECT_TRUE(selected(9));
        return KEY_CODE_ESC;
    });
    EXPECT_EQ(fetch_file_entry(0), -1);
}

TEST_F(ListTest, TaggingOnlyFittableSets) {
    open_sets(14, {2, 7});
    keys({KEY_CODE_DOWN, KEY_CODE_DOWN, ' '});  // set 2 cannot be tagged
    on_key([this] {
        EXPECT_EQ(headless_beeps(), 1);
        EXPECT_FALSE(tagged(11));
        return KEY_CODE_UP;
    });
    keys({' '});
    on_key([this] {
        EXPECT_TRUE(tagged(10));
        return ' ';
    });
    on_key([this] {
        EXPECT_FALSE(tagged(10));
        return KEY_CODE_DOWN;
    });
    // The DOWN returned above has moved from set 1 to 2, so three more reach set 5. Ctrl-T tags
    // from the selected set to the end and passes over the unfittable set 7.
    keys({KEY_CODE_DOWN, KEY_CODE_DOWN, KEY_CODE_DOWN, KEY_CODE_CTRL_T});  // Ctrl-T on set 5
    on_key([this] {
        for (int set = 0; set <= 10; set++)
            EXPECT_EQ(tagged(9 + set), set >= 5 && set != 7) << set;
        return KEY_CODE_PGDN;
    });
    on_key([this] {  // marks are redrawn for the paged window (sets 3-13)
        for (int set = 3; set <= 13; set++)
            EXPECT_EQ(tagged(9 + set - 3), set >= 5 && set != 7) << set;
        return KEY_CODE_DOWN;
    });
    // PgDn left set 3 selected. The handler's DOWN and these two lead to set 6, from where Ctrl-U
    // clears the tags to the end and leaves set 5 tagged.
    keys({KEY_CODE_DOWN, KEY_CODE_DOWN, KEY_CODE_CTRL_U});  // Ctrl-U on set 6
    on_key([this] {
        for (int set = 3; set <= 13; set++) EXPECT_EQ(tagged(9 + set - 3), set == 5) << set;
        // The one beep came from the space on set 2; Ctrl-T skipped set 7 silently.
        EXPECT_EQ(headless_beeps(), 1);
        return KEY_CODE_ESC;
    });
    EXPECT_EQ(fetch_file_entry(0), -1);
}

// A case text too long for its row is cut at the screen edge; it never runs
// on into the tag mark of the row below.
TEST_F(ListTest, LongCaseTextsStayOnTheirRows) {
    std::string s;
    // The text has 76 characters and starts in column 7. Uncut, it would run three characters past
    // the 80 columns, the third landing in column 2 of the next row, where the tag mark stands.
    for (int i = 0; i < 4; i++) s += cole_set(std::to_string(i) + std::string(75, 'c'), kShort);
    spit("LIST.DAT", s);
    scan("LIST.DAT");
    keys({KEY_CODE_DOWN, KEY_CODE_DOWN, KEY_CODE_DOWN, ' ', KEY_CODE_UP});
    on_key([this] {
        EXPECT_TRUE(tagged(12));
        EXPECT_EQ(screen_char(11, 2), ' ');
        EXPECT_EQ(screen_text(10, 3, 8), "  1 1ccc");
        EXPECT_EQ(screen_char(10, 78), 'c');
        return KEY_CODE_ESC;
    });
    EXPECT_EQ(fetch_file_entry(0), -1);
}

TEST_F(ListTest, EnterWithoutTagsFitsTheSelectedSetInSingleMode) {
    open_sets(3, {});
    keys({KEY_CODE_DOWN, KEY_CODE_ENTER});
    // This handler runs on the fit's own screen and the next one back in the list, so one ESC
    // leaves the fit and another ends the call.
    on_key([] {
        EXPECT_EQ(auto_mode, 0);
        EXPECT_EQ(screen_text(4, 20, 4), "0001");
        EXPECT_EQ(screen_text(8, 28, 9), "Completed");
        return KEY_CODE_ESC;
    });
    on_key([this] {
        EXPECT_TRUE(selected(10));
        return KEY_CODE_ESC;
    });
    EXPECT_EQ(fetch_file_entry(0), -1);
    // Leaving the fit with ESC saves nothing, yet its result stays in the index.
    EXPECT_FALSE(file_exists("LIST.mod"));
    ASSERT_NE(model_run_fit(), nullptr);
    EXPECT_EQ(file_header_data[1].recf, model_run_fit()->recf);
}

TEST_F(ListTest, EnterWithOneTagFitsThatSetOnlyInSingleMode) {
    open_sets(4, {});
    // The cursor returns to set 0 after tagging set 3, so a fit of 0003 proves that the tag
    // outranks the selection.
    keys({KEY_CODE_DOWN, KEY_CODE_DOWN, KEY_CODE_DOWN, ' ', KEY_CODE_UP, KEY_CODE_UP, KEY_CODE_UP,
          KEY_CODE_ENTER});
    on_key([] {
        EXPECT_EQ(auto_mode, 0);
        EXPECT_EQ(screen_text(4, 20, 4), "0003");
        return 's';
    });
    keys({KEY_CODE_ESC, KEY_CODE_ESC});
    EXPECT_EQ(fetch_file_entry(0), -1);
    EXPECT_EQ(summaries(), 1);
    EXPECT_EQ(slurp("LIST.mod").rfind("0003\t", 0), 0u);
}

TEST_F(ListTest, EnterWithTwoTagsFitsThemInAutomaticModeAndTheListComesBack) {
    open_sets(5, {});
    // Tags go on sets 1 and 3 and the cursor rests on the untagged set 2, which must keep the
    // selection without being fitted.
    keys({KEY_CODE_DOWN, ' ', KEY_CODE_DOWN, KEY_CODE_DOWN, ' ', KEY_CODE_UP});
    std::string before;
    on_key([&] {
        before = screen_dump();
        return KEY_CODE_ENTER;
    });
    on_key([&] {
        EXPECT_EQ(auto_mode, 1);
        // No key is asked for between ENTER and this handler: both fits run and save by
        // themselves.
        EXPECT_EQ(screen_dump(), before);
        EXPECT_EQ(current_file_entry, 2);
        return KEY_CODE_ESC;
    });
    EXPECT_EQ(fetch_file_entry(0), -1);
    std::string mod = slurp("LIST.mod");
    EXPECT_EQ(summaries(), 2);
    EXPECT_EQ(mod.rfind("0001\t", 0), 0u);
    EXPECT_NE(mod.find("\r\n0003\t"), std::string::npos);
}

// The first tagged fit aborted: the sequence stops, and since no tagged set
// was fitted to the end the selected one is fitted (automatic mode, two tags).
TEST_F(ListTest, AnAbortedSequenceStopsAndTheSelectionIsFitted) {
    open_sets(3, {});
    keys({' ', KEY_CODE_DOWN, ' ', KEY_CODE_DOWN});
    on_key([] {
        headless_keys({KEY_CODE_ESC});  // waiting when the first fit looks for a key
        return KEY_CODE_ENTER;
    });
    on_key([] {
        // Nothing pending means that the first fit took the ESC, so it was not left over to close
        // the list.
        EXPECT_EQ(headless_pending(), 0);
        return KEY_CODE_ESC;
    });
    EXPECT_EQ(fetch_file_entry(0), -1);
    EXPECT_EQ(summaries(), 1);
    EXPECT_EQ(slurp("LIST.mod").rfind("0002\t", 0), 0u);
    EXPECT_EQ(file_header_data[0].recf, 0.0f);
    EXPECT_EQ(file_header_data[1].recf, 0.0f);
    EXPECT_NEAR(file_header_data[2].recf, 600, 5);
    EXPECT_EQ(current_file_entry, 2);
}

TEST_F(ListTest, AFitsEveryFittableSetWithoutWaiting) {
    open_sets(5, {1});
    // The cursor stands on set 2 when a is pressed, yet set 0 is fitted too, and the selection is
    // back on set 2 afterwards. Set 1 is unfittable, which leaves the 4 in the note.
    keys({KEY_CODE_DOWN, KEY_CODE_DOWN, 'a'});
    on_key([this] {
        EXPECT_EQ(current_file_entry, 2);
        EXPECT_TRUE(selected(11));
        // Below the list, where the fits went.
        EXPECT_EQ(trimmed(20, 0, 80), " 4 sets fitted, 4 saved in LIST.mod and LIST.mdl");
        EXPECT_EQ(screen_attr(20, 1), ATTR_LGREEN);
        return KEY_CODE_DOWN;
    });
    on_key([] {  // the next key takes the note away
        EXPECT_EQ(trimmed(20, 0, 80), "");
        return KEY_CODE_ESC;
    });
    EXPECT_EQ(fetch_file_entry(0), -1);
    EXPECT_EQ(summaries(), 4);
    EXPECT_EQ(slurp("LIST.mod").find("0001\t"), std::string::npos);
}

TEST_F(ListTest, AutomaticEntryFitsEveryFittableSet) {
    open_sets(4, {0});
    // The argument 1 starts the fits at once, so no key is queued here.
    EXPECT_EQ(fetch_file_entry(1), 3);  // the fits completed
    EXPECT_EQ(summaries(), 3);
    EXPECT_EQ(current_file_entry, 0);
    EXPECT_EQ(file_header_data[0].recf, 0.0f);
    EXPECT_NEAR(file_header_data[3].recf, 600, 5);
}

TEST_F(ListTest, AnEmptyIndexIsNoData) {
    // A data line without a header makes no set, so the index is empty. After the box the call
    // returns -1, the same value as for ESC.
    spit("LIST.DAT", "5 1 2 300 4\r\n");
    scan("LIST.DAT");
    on_key([] {
        EXPECT_TRUE(row_has(11, "INVALID FILE - NO DATA"));
        return KEY_CODE_ENTER;
    });
    EXPECT_EQ(fetch_file_entry(0), -1);
}

}  // namespace
