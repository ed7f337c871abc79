// The terminal's settings file, status line, error and modem fields, and the
// keys that change the line while it runs.
#include "term_fixture.h"

#include "platform/dosfs.h"
#include "portdiag/program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so callers
// compare the full contents or the size.
std::string file_bytes(const char* name) {
    std::string s;
    if (FILE* f = dos_fopen(name, "rb")) {
        // An int, because EOF must stay distinct from the byte 0xFF.
        int c;
        while ((c = fgetc(f)) != EOF) s += char(c);
        fclose(f);
    }
    return s;
}

// ASSERT_EQ needs a function that returns void, and a failure leaves only this helper: the calling
// test runs on, marked as failed.
void write_bytes(const std::string& b) { ASSERT_EQ(dos_write_file_atomic(term_ini, b.data(), b.size()), 0); }

// The byte order of the settings file, one byte a field. The tests compare whole strings, so a
// change of order here shows in each of them.
std::string settings_bytes(const TERM_SETTINGS& s) {
    return {char(s.port), char(s.rate), char(s.framing), char(s.ansi), char(s.handshake), char(s.linefeed),
            char(s.echo)};
}

// Screen columns 1 to 79 with the four modem digits blank; a position in this string is its column
// less one. The literal is split after \xB3 because a hex escape would take the digits of 19200
// into itself.
const std::string kStatusStart =
    " COM1 \xB3" "19200 8-1-N \xB3 ANSI \xB3 NONE \xB3    \xB3 no errors    \xB3 CTS=  DSR=   RI=  DCD=  ";

// A file of the wrong length gives the defaults for all seven fields, while in one of the right
// length only a field out of its list falls back. In the last case port 3 stays, but rate C8
// becomes 3, ansi 7 becomes 1 and echo 9 becomes 0. The explicit lengths are needed because the
// strings hold zero bytes.
TEST_F(TermTest, SettingsFileSevenBytes) {
    struct {
        const char* what;
        std::string bytes;
        std::string read;  // as indx holds it afterwards
    } cases[] = {
        {"every field set", std::string("\x02\x08\x01\x00\x03\x01\x01", 7), std::string("\x02\x08\x01\x00\x03\x01\x01", 7)},
        {"the defaults", std::string("\x00\x03\x00\x01\x00\x00\x00", 7), std::string("\x00\x03\x00\x01\x00\x00\x00", 7)},
        {"six bytes", std::string("\x02\x08\x01\x00\x03\x01", 6), std::string("\x00\x03\x00\x01\x00\x00\x00", 7)},
        {"eight bytes", std::string("\x02\x08\x01\x00\x03\x01\x01\x01", 8), std::string("\x00\x03\x00\x01\x00\x00\x00", 7)},
        {"empty", "", std::string("\x00\x03\x00\x01\x00\x00\x00", 7)},
        {"every field out of its list", std::string("\x04\x09\x02\x02\x04\x02\x02", 7),
         std::string("\x00\x03\x00\x01\x00\x00\x00", 7)},
        {"some fields out of their lists", std::string("\x03\xC8\x01\x07\x01\x01\x09", 7),
         std::string("\x03\x03\x01\x01\x01\x01\x00", 7)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_bytes(c.bytes);
        // Each field starts at a value other than its default, so one that the read leaves
        // untouched shows up in the comparison.
        TERM_SETTINGS s = {3, 8, 1, 0, 3, 1, 1};
        EXPECT_EQ(term_read_settings(&s), 1);
        EXPECT_EQ(settings_bytes(s), c.read);
    }
    // No file: the settings stay as they are.
    dos_remove(term_ini);
    // The same start values, but now they must survive, and the result 0 tells the caller that
    // nothing was read.
    TERM_SETTINGS s = {3, 8, 1, 0, 3, 1, 1};
    EXPECT_EQ(term_read_settings(&s), 0);
    EXPECT_EQ(settings_bytes(s), std::string("\x03\x08\x01\x00\x03\x01\x01", 7));
}

TEST_F(TermTest, LeavingWritesTheSettingsAndTheNextStartReadsThem) {
    // Each key moves one field a step from its default: rate 3 to 4 (9600), framing 0 to 1
    // (7-1-E), linefeed and echo 0 to 1. Those are the bytes expected in the file.
    run({key(KEY_CODE_ALT_B), key(KEY_CODE_ALT_M), key(KEY_CODE_ALT_N), key(KEY_CODE_ALT_E)});
    EXPECT_EQ(file_bytes(term_ini), std::string("\x00\x04\x01\x01\x00\x01\x01", 7));
    EXPECT_EQ(active_port(), 0) << "the port is closed";
    EXPECT_EQ(trimmed(24), "") << "the screen is cleared";

    term_reset();  // a new run of the program
    Seen s;
    // The screen is captured in a step because leaving clears it. Echo has no field on the status
    // line, so only the file shows that setting.
    run({capture(&s)});
    EXPECT_EQ(s.rows[24].substr(1, 39), " COM1 \xB3 9600 7-1-E \xB3 ANSI \xB3 NONE \xB3 LF \xB3");
    C_param p;
    ComParam(&p);
    EXPECT_EQ(file_bytes(term_ini).size(), 7u);
}

TEST_F(TermTest, StatusLineAtTheStart) {
    paint_background();
    Seen s;
    memport_set_lines(PORT_COM1, MS_CTS | MS_DCD);
    // The expectations sit inside a step. Without this flag the test would pass if the step were
    // not reached.
    bool looked = false;
    run({wait_ticks(1), at([&] {
        looked = true;
        std::string row = screen_row(24);
        std::string want = kStatusStart;
        // The digits in the order CTS, DSR, RI, DCD, for the two lines raised above. Index 59 is
        // screen column 60, because the string starts at column 1.
        want[59] = '1', want[65] = '0', want[71] = '0', want[77] = '1';
        EXPECT_EQ(row.substr(1), want);
        // The status line leaves column 0 alone: it keeps the normal attribute, and the bar starts
        // at column 1.
        EXPECT_EQ(screen_attr(24, 0), ATTR_NORMAL);
        for (int c = 1; c < 80; c++) EXPECT_EQ(screen_attr(24, c), 0x71) << "column " << c;
        EXPECT_EQ(trimmed(0), "") << "the screen was cleared";
        EXPECT_EQ(term_row, 0);
        EXPECT_EQ(term_col, 0);
    })});
    EXPECT_TRUE(looked);
    // Read after the terminal has returned, so this is the state in which leaving the program puts
    // the modem control register.
    EXPECT_EQ(memport_mcr(PORT_COM1), MC_DTR | MC_RTS | MC_OUT1 | MC_OUT2);
}

TEST_F(TermTest, ModemLinesFollowTheLine) {
    std::vector<std::string> seen;
    // The digits of CTS, DSR, RI and DCD, in screen order. The first look, before any change,
    // expects 1101: the fixture's line starts with all but RI raised.
    auto look = at([&] { seen.push_back(text(24, 60, 1) + text(24, 66, 1) + text(24, 72, 1) + text(24, 78, 1)); });
    auto lines = [](uint8_t l) { return at([=] { memport_set_lines(PORT_COM1, l); }); };
    // One step is taken at each idle poll, so a look directly after a change demands that the
    // field is redrawn by the next idle moment. 0xF0 raises all four lines.
    run({wait_ticks(1), look, lines(MS_RI), look, lines(MS_DSR | MS_CTS), look, lines(0), look, lines(0xF0), look});
    EXPECT_EQ(seen, (std::vector<std::string>{"1101", "0010", "1100", "0000", "1111"}));
}

// Each case but the last sets an error together with a lower one, and the higher must be shown.
// Chained, the cases fix the order: break, framing, parity, overrun, receive overflow, transmit
// overflow.
TEST_F(TermTest, ErrorFieldByPriority) {
    struct {
        uint16_t bits;
        const char* text;
    } cases[] = {
        {CE_BREAK | CE_FRAMING | CE_OVERRUN, "break detect "}, {CE_FRAMING | CE_PARITY, "frame error  "},
        {CE_PARITY | CE_OVERRUN, "parity error "},             {CE_OVERRUN | CE_RXOVER, "overrun      "},
        {CE_RXOVER | CE_TXOVER, "rx overflow "},               {CE_TXOVER, "tx overflow  "},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string shown, held, after;
        // Each wait counts from the moment its own step is first asked, so the looks come about 2,
        // 12 and 32 ticks after the error: shown, still held, and gone.
        run({at([&] { memport_raise_error(PORT_COM1, c.bits); }), wait_ticks(2),
             at([&] { shown = text(24, 41, 13); }), wait_ticks(10), at([&] { held = text(24, 41, 13); }),
             wait_ticks(20), at([&] { after = text(24, 41, 13); })});
        EXPECT_EQ(shown.substr(0, strlen(c.text)), c.text);
        EXPECT_EQ(held, shown) << "an error stays a moment although each poll clears it";
        EXPECT_EQ(after, "no errors    ");
    }
}

TEST_F(TermTest, APortThatCannotBeOpenedIsNamedOnTheStatusLine) {
    // With only COM2 attached again, COM1 is no memory line, and opening it goes to the device
    // named in the environment, which does not exist.
    memport_reset();
    memport_attach(PORT_COM2);
    setenv("KAVREN_COM1", "/nonexistent/kavren-tty", 1);
    std::string first, then;
    run({at([&] { first = text(24, 41, 13); }), key(KEY_CODE_ALT_C), at([&] { then = text(24, 41, 13); })});
    // The environment belongs to the whole process, so later tests would inherit the bad device.
    unsetenv("KAVREN_COM1");
    EXPECT_EQ(first, "cannot open  ");
    EXPECT_EQ(then, "no errors    ") << "the next port opens although the first could not";
}

TEST_F(TermTest, AFarEndThatGoesAwayIsNamedOnTheStatusLine) {
    std::string before, after;
    // 40 ticks is longer than the 32 after which an ordinary error has gone from the field, so a
    // text still there is being kept by the state of the line.
    run({wait_ticks(1), at([&] { before = text(24, 41, 13); }), at([] { memport_hang_up(PORT_COM1); }),
         wait_ticks(40), at([&] { after = text(24, 41, 13); })});
    EXPECT_EQ(before, "no errors    ");
    EXPECT_EQ(after, "line down    ") << "and it stays while the line is down";
}

TEST_F(TermTest, SettingsFileThatCannotBeWrittenIsTold) {
    // A directory under the settings file's name makes the write on leaving fail.
    std::filesystem::create_directory(dir_.path() + "/KVNTERM.INI");
    std::string box;
    // The hook copies row 11 while the message box is on the screen and then answers with a space,
    // which lets the terminal go on to its end.
    headless_on_idle([&] {
        box = screen_row(11);
        return int(' ');
    });
    run({});
    EXPECT_NE(box.find("Cannot write KVNTERM.INI: "), std::string::npos) << box;
    // A failed write must not keep the terminal from closing the port.
    EXPECT_EQ(active_port(), 0);
}

TEST_F(TermTest, ASettingTheLineRefusesIsTold) {
    // As a pseudo-terminal, which frames 8-1-N whatever it is asked.
    memport_refuse(PORT_COM1, DIV_2400, LCR_7E1);
    std::vector<std::string> seen;
    auto look = at([&] { seen.push_back(text(24, 8, 11) + "|" + text(24, 41, 13)); });
    // The refused setting stays in its own field while the error field names it, and the next
    // setting that the line accepts clears the message. Three Alt-B go from 19200 over 9600 and
    // 4800 to the refused 2400, the fourth to 1200.
    run({look, key(KEY_CODE_ALT_M), look, key(KEY_CODE_ALT_M), look, key(KEY_CODE_ALT_B), key(KEY_CODE_ALT_B),
         key(KEY_CODE_ALT_B), look, key(KEY_CODE_ALT_B), look});
    EXPECT_EQ(seen, (std::vector<std::string>{"19200 8-1-N|no errors    ", "19200 7-1-E|7-1-E refused",
                                              "19200 8-1-N|no errors    ", " 2400 8-1-N|2400 refused ",
                                              " 1200 8-1-N|no errors    "}));
}

TEST_F(TermTest, AltBGoesThroughTheRates) {
    std::vector<std::string> names;
    std::vector<uint16_t> divisors;
    std::vector<Step> steps;
    // Takes the name on the screen and the divisor in the port together, so a rate that is shown
    // but not set is caught.
    auto look = at([&] {
        names.push_back(text(24, 8, 5));
        C_param p;
        ComParam(&p);
        divisors.push_back(p.divisor);
    });
    steps.push_back(look);
    // Nine presses go once round the nine rates. After 300 the list starts again at 115k, and the
    // last look must equal the first.
    for (int i = 0; i < 9; i++) {
        steps.push_back(key(KEY_CODE_ALT_B));
        steps.push_back(look);
    }
    run(steps);
    EXPECT_EQ(names, (std::vector<std::string>{"19200", " 9600", " 4800", " 2400", " 1200", "  300", " 115k",
                                               "57600", "38400", "19200"}));
    // A divisor is 115200 divided by the rate: 19200 gives 6, 300 gives 384.
    EXPECT_EQ(divisors, (std::vector<uint16_t>{6, 12, 24, 48, 96, 384, 1, 2, 3, 6}));
}

TEST_F(TermTest, AltCMovesToTheNextPortWithTheSameSettings) {
    write_bytes(std::string("\x00\x04\x01\x01\x02\x00\x00", 7));  // COM1 9600 7-1-E HARD
    std::vector<C_param> params;
    std::vector<std::string> names;
    std::vector<Step> steps;
    auto look = at([&] {
        C_param p;
        ComParam(&p);
        params.push_back(p);
        names.push_back(text(24, 2, 4));
    });
    steps.push_back(look);
    for (int i = 0; i < 4; i++) {
        steps.push_back(key(KEY_CODE_ALT_C));
        steps.push_back(look);
    }
    // Typed after the fourth Alt-C has come round to COM1, so it shows that a port closed on the
    // way can be opened and used again.
    steps.push_back(key('x'));
    run(steps);
    EXPECT_EQ(names, (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4", "COM1"}));
    const uint16_t ports[] = {PORT_COM1, PORT_COM2, PORT_COM3, PORT_COM4, PORT_COM1};
    for (size_t i = 0; i < params.size(); i++) {
        EXPECT_EQ(params[i].port, ports[i]);
        EXPECT_EQ(params[i].divisor, DIV_9600);
        EXPECT_EQ(params[i].lcr, LCR_7E1);
        EXPECT_EQ(params[i].rx_size, 4096);
        EXPECT_EQ(params[i].tx_size, 4096);
        EXPECT_EQ(params[i].handshake, HS_RTS | HS_CTS);
        // Three quarters of the 4096-byte receive buffer.
        EXPECT_EQ(params[i].threshold, 3072);
    }
    EXPECT_EQ(memport_sent(PORT_COM1), "x");
}

TEST_F(TermTest, AltMAltHAltAAltNChangeTheirFields) {
    std::vector<std::string> status;
    std::vector<C_param> params;
    auto look = at([&] {
        status.push_back(text(24, 1, 39));
        C_param p;
        ComParam(&p);
        params.push_back(p);
    });
    // Nine looks, the first before any key. Looks 0 to 2 cover the framing, 2 to 6 the handshake,
    // 7 the ANSI field and 8 the linefeed field; the index sums below rely on this order.
    run({look, key(KEY_CODE_ALT_M), look, key(KEY_CODE_ALT_M), look, key(KEY_CODE_ALT_H), look,
         key(KEY_CODE_ALT_H), look, key(KEY_CODE_ALT_H), look, key(KEY_CODE_ALT_H), look, key(KEY_CODE_ALT_A),
         look, key(KEY_CODE_ALT_N), look});
    const char* want[] = {
        " COM1 \xB3" "19200 8-1-N \xB3 ANSI \xB3 NONE \xB3    \xB3",
        " COM1 \xB3" "19200 7-1-E \xB3 ANSI \xB3 NONE \xB3    \xB3",
        " COM1 \xB3" "19200 8-1-N \xB3 ANSI \xB3 NONE \xB3    \xB3",
        " COM1 \xB3" "19200 8-1-N \xB3 ANSI \xB3 SOFT \xB3    \xB3",
        " COM1 \xB3" "19200 8-1-N \xB3 ANSI \xB3 HARD \xB3    \xB3",
        " COM1 \xB3" "19200 8-1-N \xB3 ANSI \xB3 BOTH \xB3    \xB3",
        " COM1 \xB3" "19200 8-1-N \xB3 ANSI \xB3 NONE \xB3    \xB3",
        " COM1 \xB3" "19200 8-1-N \xB3 TTY  \xB3 NONE \xB3    \xB3",
        " COM1 \xB3" "19200 8-1-N \xB3 TTY  \xB3 NONE \xB3 LF \xB3",
    };
    // Fatal, because the loops below index up to 8.
    ASSERT_EQ(status.size(), 9u);
    for (int i = 0; i < 9; i++) EXPECT_EQ(status[i], want[i]) << i;
    const uint8_t lcr[] = {LCR_8N1, LCR_7E1, LCR_8N1};
    for (int i = 0; i < 3; i++) EXPECT_EQ(params[i].lcr, lcr[i]);
    // NONE, SOFT, HARD, BOTH and NONE again; BOTH is the bits of the two others together, 12 | 18
    // = 30. The 2 added below skips the framing looks.
    const uint8_t hs[] = {0, 12, 18, 30, 0};
    for (int i = 0; i < 5; i++) EXPECT_EQ(params[2 + i].handshake, hs[i]);
    EXPECT_EQ(params[4].threshold, 3072);
}

TEST_F(TermTest, TypedKeysGoOutAsTheirLowByte) {
    std::string status_before, status_after;
    Seen s;
    // The keys before Alt-E are typed with local echo off and the far end returns nothing, so they
    // are sent without being shown. F1 and Up have no character of their own and go out as 0xBB
    // and 0xC8.
    run({key('h'), key('i'), key(KEY_CODE_ENTER), key(KEY_CODE_F1), key(KEY_CODE_UP), key(KEY_CODE_ESC),
         at([&] { status_before = screen_row(24); }), key(KEY_CODE_ALT_E),
         at([&] { status_after = screen_row(24); }), key('z'), capture(&s)});
    EXPECT_EQ(memport_sent(PORT_COM1), "hi\r\xBB\xC8\x1Bz");
    EXPECT_EQ(status_after, status_before) << "Alt-E redraws nothing";
    EXPECT_EQ(s.rows[0], "z") << "with local echo only z is shown";
}

TEST_F(TermTest, LoopBackSendsTypedTextBackAndOffReopensTheLine) {
    Seen on, off;
    // Local echo is off, so q can reach the screen only by coming back through the port.
    run({key(KEY_CODE_ALT_L), key('q'), capture(&on), key(KEY_CODE_ALT_L), key('r'), capture(&off)});
    EXPECT_EQ(on.rows[0], "q") << "the key came back through the port";
    EXPECT_EQ(memport_sent(PORT_COM1), "r") << "in loop-back nothing reached the line";
    // Without the loop-back bit: the register is as after an ordinary start.
    EXPECT_EQ(memport_mcr(PORT_COM1), MC_DTR | MC_RTS | MC_OUT1 | MC_OUT2);
}

TEST_F(TermTest, MenuItemRunsTheTerminalAndRestoresTheScreen) {
    paint_background();
    std::string before = snapshot();
    // Offers Alt-X at each poll without waiting for an idle moment, so the terminal ends as soon
    // as it reads a key.
    headless_on_poll([] { headless_key(KEY_CODE_ALT_X); });
    EXPECT_EQ(MainMenuHandler(2), 0);
    // The hook would go on queueing keys for whatever polls next.
    headless_on_poll(nullptr);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(active_port(), 0);
}

}  // namespace
