// The file viewer and file print-outs.
#include "imputil/files/view.h"

#include "console/ptrsarr.h"
#include "files_fixture.h"

namespace {

// Numbers start at 0, so a file of n lines ends with "line n-1", and the text on a row tells which
// line of the file it shows.
std::string numbered_lines(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

// The line shown on the first text row: which line is the window's top.
std::string top_line() { return trimmed(5, 1, 77); }

class Viewer : public FilesTest {
protected:
    // Queue the steps before calling this, since the viewer reads them until it closes. A result
    // of 0 is expected even when the file cannot be opened, as with NONE.TXT below.
    void view(const char* name) {
        script.install();
        EXPECT_EQ(ViewingFile(PathStr, name), 0);
    }
};

}  // namespace

// Text fills rows 5 to 22, 18 rows, and columns 1 to 77 inside the frame. A file of 18 lines
// therefore just fits, and one of 19 can scroll by a single line.
TEST_F(Viewer, FrameAndShortFilesDoNotScroll) {
    spit("SHORT.TXT", numbered_lines(18));
    script.check([] {
        EXPECT_EQ(screen_char(4, 0), 0xDA);
        EXPECT_EQ(screen_attr(4, 0), ATTR_YELLOW);
        EXPECT_EQ(screen_char(23, 78), 0xD9);
        EXPECT_EQ(screen_text(24, 66, 12), "ESC to abort");
        EXPECT_EQ(screen_attr(24, 66), ATTR_LGREEN);
        EXPECT_EQ(trimmed(22, 1, 77), "line 17");
        EXPECT_EQ(screen_attr(5, 1), ATTR_NORMAL);
    });
    script.keys({KEY_CODE_DOWN, KEY_CODE_PGDN, KEY_CODE_RIGHT, KEY_CODE_END}).check([] {
        EXPECT_EQ(top_line(), "line 0");
    });
    script.key(KEY_CODE_ESC);
    view("SHORT.TXT");
    EXPECT_EQ(screen_row(5), std::string(80, ' '));  // the screen is put back

    spit("NINETEEN.TXT", numbered_lines(19));
    script.key(KEY_CODE_DOWN).check([] {
        EXPECT_EQ(top_line(), "line 1");
        EXPECT_EQ(trimmed(22, 1, 77), "line 18");
    });
    script.key(KEY_CODE_DOWN).check([] { EXPECT_EQ(top_line(), "line 1"); });
    script.key(KEY_CODE_UP).key(KEY_CODE_PGDN).check([] { EXPECT_EQ(top_line(), "line 1"); });
    script.key(KEY_CODE_ESC);
    view("NINETEEN.TXT");
}

TEST_F(Viewer, PagingThroughAHundredLines) {
    spit("LONG.TXT", numbered_lines(100));
    // A page moves 16 lines, so two of the 18 stay in view. The last top is 100 - 18 = 82; from 64
    // the viewer goes straight there, not to 80, and another Page Down changes nothing.
    for (int top : {16, 32, 48, 64, 82, 82}) {
        // The top is captured by value because the check runs inside view(), after this loop has
        // ended.
        script.key(KEY_CODE_PGDN).check([top] {
            EXPECT_EQ(top_line(), "line " + std::to_string(top));
            // Every row follows from the top: the scrolled rows and the drawn ones.
            for (int r = 0; r < 18; r++) EXPECT_EQ(trimmed(5 + r, 1, 77), "line " + std::to_string(top + r)) << r;
        });
    }
    // Counting back from 82 gives other tops than the way down, and the step from 2 stops at 0.
    for (int top : {66, 50, 34, 18, 2, 0}) {
        script.key(KEY_CODE_PGUP).check([top] {
            for (int r = 0; r < 18; r++) EXPECT_EQ(trimmed(5 + r, 1, 77), "line " + std::to_string(top + r)) << r;
        });
    }
    script.key(KEY_CODE_ESC);
    view("LONG.TXT");
}

// The viewer holds at most PTRS_MAX lines, whatever the memory: a longer
// file is said to be cut there and its first lines are shown.
TEST_F(Viewer, AFileOfMoreLinesThanTheViewerHoldsShowsItsFirstLines) {
    spit("HUGE.TXT", numbered_lines(PTRS_MAX + 10));
    std::string told = "File too big: only the first " + std::to_string(PTRS_MAX) + " lines are shown.";
    script.check([told] { EXPECT_TRUE(on_screen(told)) << screen_dump(); }).key(' ');
    script.check([] {
        EXPECT_EQ(top_line(), "line 0");
        EXPECT_FALSE(on_screen("Out of memory")) << screen_dump();
    });
    script.key(KEY_CODE_ESC);
    view("HUGE.TXT");
}

TEST_F(Viewer, HorizontalOffsetAndTabs) {
    std::string wide;
    for (int i = 0; i < 100; i++) wide += char('0' + i % 10);
    spit("WIDE.TXT", wide + "\r\nshort\r\na\tb\r\n");
    script.check([] { EXPECT_EQ(screen_text(7, 1, 10), "a       b "); });
    // Right moves 8 columns, but the offset ends at 23, where the last 77 of the 100 characters
    // fill the row; 16 + 8 = 24 is cut to that.
    for (int offset : {8, 16, 23, 23}) {
        script.key(KEY_CODE_RIGHT).check([&wide, offset] {
            EXPECT_EQ(screen_text(5, 1, 77), wide.substr(size_t(offset), 77));
            // A line shorter than the offset shows as blanks.
            EXPECT_EQ(trimmed(6, 1, 77), "");
        });
    }
    script.key(KEY_CODE_HOME).check([&wide] { EXPECT_EQ(screen_text(5, 1, 77), wide.substr(0, 77)); });
    script.key(KEY_CODE_END).check([&wide] { EXPECT_EQ(screen_text(5, 1, 77), wide.substr(23, 77)); });
    script.key(KEY_CODE_LEFT).check([&wide] { EXPECT_EQ(screen_text(5, 1, 77), wide.substr(15, 77)); });
    script.key(KEY_CODE_ESC);
    view("WIDE.TXT");
}

TEST_F(Viewer, FilesThatAreNotTextAreShownWithoutHarm) {
    // The explicit length keeps the zero byte and what follows it; a plain C string would end at
    // "AB". The viewer shows that byte as a blank.
    std::string data("AB\0CD", 5);
    data.append(1, '\n').append(300, 'x').append(1, '\n');
    data.append(255, '\t').append("end\n");  // tabs past any fixed buffer
    spit("BIN.DAT", data);
    script.check([] {
        EXPECT_EQ(trimmed(5, 1, 77), "AB CD");
        // A line longer than 255 characters comes in pieces of 255.
        EXPECT_EQ(trimmed(7, 1, 77), std::string(45, 'x'));
    });
    script.check([] {
        EXPECT_EQ(trimmed(8, 1, 77), "");  // 255 tabs: 2040 blanks
        EXPECT_EQ(trimmed(9, 1, 77), "end");
    });
    // The row of tabs is by far the widest, so End moves the view well beyond the short lines,
    // which turn blank.
    script.key(KEY_CODE_END).check([] {
        EXPECT_EQ(trimmed(5, 1, 77), "");
        EXPECT_EQ(trimmed(9, 1, 77), "");
    });
    script.key(KEY_CODE_ESC);
    view("BIN.DAT");

    script.check([] { EXPECT_TRUE(on_screen("File open error...")); }).key(' ');
    view("NONE.TXT");
}

TEST_F(Viewer, PrintOutsGetALabelEveryFiftyEightLines) {
    struct Case {
        int lines;
        int labels;
    };
    // A label follows each full 58 lines: 57 lines get none, 58 get one, and 117 get two, the last
    // line starting a page that stays unlabelled.
    const Case cases[] = {{57, 0}, {58, 1}, {117, 2}};
    for (const Case& c : cases) {
        // Removing the previous case's output keeps its labels out of this count.
        std::remove(printer_out.c_str());
        spit("P.TXT", numbered_lines(c.lines));
        script.install();
        print_file(PathStr, "P.TXT");
        std::string out = slurp(printer_out);
        std::string label = here + "P.TXT  - Pg ";
        int labels = 0;
        for (size_t at = out.find(label); at != std::string::npos; at = out.find(label, at + 1)) labels++;
        EXPECT_EQ(labels, c.labels) << c.lines;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), c.labels) << c.lines;
        // Each line with its line feed, then a carriage return.
        EXPECT_EQ(out.substr(0, 8), "line 0\n\r") << c.lines;
        EXPECT_EQ(out.back(), '\0');  // the end of the print-out
    }
    std::string out = slurp(printer_out);
    size_t at = out.find("line 57\n\r");
    // Stops here when the line is missing, since adding 9 to npos would wrap round and compare an
    // unrelated spot.
    ASSERT_NE(at, std::string::npos);
    std::string label = here + "P.TXT  - Pg 1";
    std::string pad(size_t(80 - int(label.size())) / 2, ' ');
    EXPECT_EQ(out.substr(at + 9, 2 + pad.size() + label.size() + 2), "\n\r" + pad + label + "\r\f");
}

TEST_F(Viewer, PageLabelIsCentredAndLongLinesArePrintedInPieces) {
    std::string name(47, 'N');  // with "  - Pg 1" the label is 55 characters
    // The padding is (80 - 55) / 2 = 12 blanks. The second label, 88 characters long, gets no
    // padding and is not cut.
    Page_Label(1, name.c_str());
    Page_Label(2, std::string(80, 'L').c_str());
    lpt_close(0);
    std::string out = slurp(printer_out);
    EXPECT_EQ(out, "\n\r" + std::string(12, ' ') + name + "  - Pg 1\r\f" + "\n\r" + std::string(80, 'L') +
                       "  - Pg 2\r\f");

    std::remove(printer_out.c_str());
    // The 300 characters come out as 255 and 45. A carriage return follows each piece, but a line
    // feed follows just the second, where the file's line ends.
    spit("W.TXT", std::string(300, 'w') + "\n");
    print_file(PathStr, "W.TXT");
    EXPECT_EQ(slurp(printer_out), std::string(255, 'w') + "\r" + std::string(45, 'w') + "\n\r" + '\0');
}

TEST_F(Viewer, PrinterNotReadyWaitsOrGivesUp) {
    spit("P.TXT", "x\n");
    setenv("KAVREN_LPT1", (dir.path() + "/no/such/dir/out").c_str(), 1);
    script.check([] {
        EXPECT_NE(screen_row_utf8(24).find("Printer is not ready; Please correct, and then press any key."),
                  std::string::npos);
        EXPECT_EQ(screen_attr(24, 20), ATTR_BLINK_RED);
    });
    // The first space retries while the path is still bad, so the message returns; the check then
    // sets a usable path and the second space lets the print-out through.
    script.key(' ').check([this] { setenv("KAVREN_LPT1", printer_out.c_str(), 1); });
    script.key(' ');
    script.install();
    print_file(PathStr, "P.TXT");
    EXPECT_EQ(slurp(printer_out), std::string("x\n\r") + '\0');

    setenv("KAVREN_LPT1", (dir.path() + "/no/such/dir/out").c_str(), 1);
    // ESC gives up instead of retrying, and the message row must be blank again afterwards.
    script.key(KEY_CODE_ESC);
    print_file(PathStr, "P.TXT");
    EXPECT_EQ(screen_row(24), std::string(80, ' '));
}
