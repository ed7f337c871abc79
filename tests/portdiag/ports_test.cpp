// Port information: each column of the information screen from what the
// serial service reads of a line, the screen itself, and the start-up check.
#include "portdiag_fixture.h"
#include "tests/support/as_nobody.h"

#include "platform/keyboard.h"

#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Checks the port columns, the start-up check and the information screen against in-memory lines
// and device paths taken from environment variables. Column tests leave settings on COM1 with
// set_line(), call display() and read the cells back. Screen tests register an idle callback
// before RS232Info(), because the screen can be read only while it waits for a key; the callback
// compares the cells and returns Enter so that the call ends. The installed flags and the
// environment are shared by the whole process, so tests set them before drawing and remove the
// variables afterwards.
class PortInfoTest : public PortdiagTest {
protected:
    // The memory line of COM1 as a program left it.
    static void set_line(uint16_t divisor, uint8_t lcr, uint8_t lines) {
        // A failed ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_EQ(ComOpen(PORT_COM1, divisor, lcr, 16, 16), COM_OK);
        // The line keeps its divisor and format after the close, and that is what the column
        // reads. The fixture also expects no port to be open at the end of a test.
        ComClose();
        memport_set_lines(PORT_COM1, lines);
    }
};

// One line setting and the nine cells it must give in each row of the column. The expected strings
// include their blanks, so a value that is shifted or has stray characters beside it fails too.
struct ColumnCase {
    const char* what;
    // The UART's divisor, 115200 divided by the rate: 12 is 9600 and 3 is 38400.
    uint16_t divisor;
    // The UART's line control byte: the low two bits are data bits less 5, 0x04 is the stop flag,
    // 0x08 turns parity on and 0x10 makes it even. So 0x1A is 7 data bits with even parity, and
    // 0x0A is 7 with odd.
    uint8_t lcr;
    uint8_t lines;
    const char* address;  // 9 cells from the column, rows 7-15
    const char* rate;
    const char* parity;
    const char* data_bits;
    const char* stop_bits;
    const char* dcd;
    const char* ri;
    const char* dsr;
    const char* cts;
};

// Divisors 1 and 2 blank the address as well as the rate, while the rows below are still filled
// in. The stop flag means 1.5 with 5 data bits and 2.0 with 8.
const ColumnCase kColumns[] = {
    {"9600 8N1, all lines on", DIV_9600, 0x03, MS_DCD | MS_RI | MS_DSR | MS_CTS, " 3F8h    ", " 9600    ",
     " None    ", "    8    ", "  1.0    ", "  Yes    ", "  Yes    ", "  Yes    ", "  Yes    "},
    {"divisor 3 is 38400", DIV_38400, 0x03, 0, " 3F8h    ", "38400    ", " None    ", "    8    ",
     "  1.0    ", "   No    ", "   No    ", "   No    ", "   No    "},
    {"divisor 1: no address, no rate", DIV_115200, 0x03, MS_DCD, "         ", "         ", " None    ",
     "    8    ", "  1.0    ", "  Yes    ", "   No    ", "   No    ", "   No    "},
    {"divisor 2: no address, no rate", DIV_57600, 0x1A, MS_CTS, "         ", "         ", " Even    ",
     "    7    ", "  1.0    ", "   No    ", "   No    ", "   No    ", "  Yes    "},
    {"5 data bits, stop flag: 1.5", DIV_1200, 0x04, MS_RI, " 3F8h    ", " 1200    ", " None    ",
     "    5    ", "  1.5    ", "   No    ", "  Yes    ", "   No    ", "   No    "},
    {"8 data bits, stop flag: 2.0", DIV_300, 0x07, MS_DSR, " 3F8h    ", "  300    ", " None    ",
     "    8    ", "  2.0    ", "   No    ", "   No    ", "  Yes    ", "   No    "},
    {"odd parity", DIV_2400, 0x0A, 0, " 3F8h    ", " 2400    ", "  Odd    ", "    7    ", "  1.0    ",
     "   No    ", "   No    ", "   No    ", "   No    "},
};

TEST_F(PortInfoTest, EachColumnShowsWhatTheLineIsSetTo) {
    for (const ColumnCase& k : kColumns) {
        SCOPED_TRACE(k.what);
        headless_reset();
        set_line(k.divisor, k.lcr, k.lines);
        cport1.display(7, 32);
        // The order must match the rows from 7 down, since the index is added to the row.
        const char* want[] = {k.address, k.rate, k.parity, k.data_bits, k.stop_bits, k.dcd, k.ri, k.dsr, k.cts};
        for (int i = 0; i < 9; i++) {
            EXPECT_EQ(text(7 + i, 32, 9), want[i]) << "row " << 7 + i;
            // The colour is checked at the first character that is not blank: " 3F8h    " gives
            // column 33. An all-blank entry has no such cell and is skipped.
            size_t first = std::string(want[i]).find_first_not_of(' ');
            if (first != std::string::npos) {
                EXPECT_EQ(screen_attr(7 + i, 32 + int(first)), 0x15);
            }
        }
    }
}

TEST_F(PortInfoTest, APortNotInstalledShowsUnknownOnly) {
    // The line gets real settings first, so the blank rows show that display() leaves them out for
    // a port not installed.
    set_line(DIV_9600, LCR_8N1, MS_DCD);
    cport1.installed = 0;
    cport1.display(7, 32);
    EXPECT_EQ(text(7, 32, 9), "UNKNOWN  ");
    EXPECT_EQ(screen_attr(7, 32), 0x15);
    for (int r = 8; r <= 15; r++) EXPECT_EQ(text(r, 32, 9), std::string(9, ' ')) << "row " << r;
}

TEST_F(PortInfoTest, StartUpCheckFindsTheDevicesThatExist) {
    // Drops the four lines the fixture attached. With just COM2 attached again, the other three
    // ports depend on their device paths.
    memport_reset();
    memport_attach(PORT_COM2);
    setenv("KAVREN_COM1", "/nonexistent/kavren-tty", 1);
    setenv("KAVREN_COM3", "/dev/null", 1);  // not a tty
    setenv("KAVREN_COM4", "/nonexistent/kavren-tty4", 1);
    // A rate outside the table does not make the port missing.
    ASSERT_EQ(ComOpen(PORT_COM2, DIV_115200, LCR_8N1, 16, 16), COM_OK);
    ComClose();
    for (ComPort* p : {&cport1, &cport2, &cport3, &cport4}) p->initcheck();
    EXPECT_EQ(cport1.installed, 0);
    EXPECT_EQ(cport2.installed, 1);
    EXPECT_EQ(cport3.installed, 0);
    EXPECT_EQ(cport4.installed, 0);
    // The index counts from 0, so 0 is COM1 and 1 is COM2.
    EXPECT_EQ(ComInstalled(0), 0);
    EXPECT_EQ(ComInstalled(1), 1);
    EXPECT_EQ(ComInstalled(4), 1) << "any other index counts as installed";
    EXPECT_EQ(ComInstalled(-1), 1);

    // The information screen names the device of each port not installed.
    bool seen = false;
    headless_on_idle([&] {
        seen = true;
        // Four columns of 9 cells. COM2 is installed, but its divisor of 1 has no address to show,
        // so its 9 blanks and the 2 after the first UNKNOWN make 11.
        EXPECT_EQ(text(7, 32, 36), "UNKNOWN" + std::string(11, ' ') + "UNKNOWN  UNKNOWN  ");
        // Missing ports fill slots of 30 cells, two to a row, so COM4 goes to row 17. A path too
        // long for its slot keeps its last 19 characters after three dots.
        EXPECT_EQ(text(16, 9, 60), "COM1: ...existent/kavren-tty  COM3: /dev/null               ");
        EXPECT_EQ(text(17, 9, 30), "COM4: ...xistent/kavren-tty4  ");
        EXPECT_EQ(screen_attr(16, 9), 0x1E);
        return int(KEY_CODE_ENTER);
    });
    RS232Info();
    EXPECT_TRUE(seen) << "the screen waited for Enter";
    unsetenv("KAVREN_COM1");
    unsetenv("KAVREN_COM3");
    unsetenv("KAVREN_COM4");
}

// A device this user may not open is marked on the information screen, so
// that the operator asks for access instead of looking for another path. The
// tests run as root, whom no permission stops: a child that has become the
// user nobody looks.
TEST_F(PortInfoTest, ADeviceThisUserMayNotOpenIsMarkedNoAccess) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
    // Without a memory line on COM1 the check has to look at the device itself.
    memport_reset();
    char slave[128];
    // The master end stays open until the child has finished, because the slave cannot be used
    // once it is closed.
    int master = open_root_only_pty(slave, sizeof slave);
    ASSERT_GE(master, 0);
    setenv("KAVREN_COM1", slave, 1);
    // A failed expectation in the child would not reach this process's test result. The child
    // therefore returns 0 or 1 as its status and prints a row that differs to stderr.
    int status = run_as_nobody([&] {
        cport1.initcheck();
        std::string row;
        headless_on_idle([&] {
            row = text(16, 9, 30);
            return int(KEY_CODE_ENTER);
        });
        RS232Info();
        std::string dev = slave;
        // An entry of the row's slot is at most 30 characters: a path longer
        // than the 10 the mark leaves is shown by its end.
        std::string want = dev.size() <= 10 ? "COM1: " + dev + " (no access)"
                                            : "COM1: ..." + dev.substr(dev.size() - 7) + " (no access)";
        want.resize(30, ' ');
        if (row != want) fprintf(stderr, "row 16: [%s], wanted [%s]\n", row.c_str(), want.c_str());
        return cport1.installed == 0 && row == want ? 0 : 1;
    });
    // The cleanup comes before the skip below, so it is done on that path too.
    close(master);
    unsetenv("KAVREN_COM1");
    if (status == AS_NOBODY_UNAVAILABLE) GTEST_SKIP() << "cannot become the user nobody here";
    EXPECT_EQ(status, 0);
}

TEST_F(PortInfoTest, InformationScreenLayoutWaitsForEnterAndRestores) {
    // A painted background makes the final comparison mean something: a screen merely cleared on
    // leaving would differ from it.
    paint_background();
    std::string before = snapshot();
    set_line(DIV_19200, LCR_8N1, MS_CTS);
    bool seen = false;
    headless_keys({KEY_CODE_ESC, ' ', 'q'});  // ignored
    headless_on_idle([&] {
        seen = true;
        EXPECT_EQ(screen_char(5, 7), 0xC9);
        EXPECT_EQ(screen_char(19, 70), 0xBC);
        EXPECT_EQ(screen_attr(5, 7), 0x1E);
        EXPECT_EQ(screen_char(12, 8), ' ');
        EXPECT_EQ(screen_attr(12, 8), 0x1E) << "the inside is blanked in yellow on blue";
        EXPECT_EQ(text(5, 33, 11), " COM Ports ");
        EXPECT_EQ(screen_attr(5, 33), 0x12);
        EXPECT_EQ(text(6, 32, 32), "COM1:    COM2:    COM3:    COM4:");
        const char* labels[] = {"Port Address", "Baud Rate", "Parity", "Data Bits", "Stop Bits",
                                "Carrier Detect (CD)", "Ring Indicator (RI)", "Data Set Ready (DSR)",
                                "Clear to Send (CTS)"};
        for (int i = 0; i < 9; i++) {
            EXPECT_EQ(text(7 + i, 9, int(strlen(labels[i]))), labels[i]);
            EXPECT_EQ(screen_attr(7 + i, 9), 0x1E);
        }
        EXPECT_EQ(text(18, 25, 27), "Press RETURN to continue...");
        EXPECT_EQ(screen_attr(18, 25), 0x1F);
        // Only COM1 was given a rate here; 9600 is what a freshly attached memory line reports.
        EXPECT_EQ(text(8, 32, 32), "19200     9600     9600     9600");
        EXPECT_EQ(text(7, 32, 5), " 3F8h");
        EXPECT_EQ(text(7, 41, 5), " 2F8h");
        EXPECT_EQ(text(7, 50, 5), " 3E8h");
        EXPECT_EQ(text(7, 59, 5), " 2E8h");
        EXPECT_EQ(headless_pending(), 0) << "ESC, blank and q did not leave the screen";
        return int(KEY_CODE_ENTER);
    });
    RS232Info();
    EXPECT_TRUE(seen);
    EXPECT_EQ(snapshot(), before);
}

// The result is the divisor's place in the rate table, or -1. The match is exact: 12 is found and
// 13 is not. Divisors 1 and 2 are not in the table, which fits their blank rate in the column.
TEST(FindBaud, RateTable) {
    struct {
        uint16_t divisor;
        int index;
    } cases[] = {{2304, 0}, {1536, 1}, {1047, 2}, {58, 8}, {12, 13}, {6, 14}, {3, 15},
                 {1, -1},   {2, -1},   {0, -1},   {0xFFFF, -1}, {13, -1}};
    for (auto& c : cases) EXPECT_EQ(findbaud(c.divisor), c.index) << c.divisor;
}

}  // namespace
