// portdiag's screens as whole pictures: the main menu, the port
// information, the cable test's notice and its end when nothing answers,
// and the terminal as it starts.
#include "portdiag_fixture.h"

#include "platform/keyboard.h"
#include "portdiag/program.h"
#include "tests/support/screen_picture.h"

#include <cstdlib>

namespace {

using PortdiagScreens = PortdiagTest;

// The picture is compared inside the idle callback, while the menu waits for a key, because
// portdiag_run() does not return before the menu is left. The callback must therefore be
// registered first.
TEST_F(PortdiagScreens, MainMenu) {
    headless_on_idle([] {
        EXPECT_TRUE(screen_is(R"(
                 RS232 Ports Diagnostic Utility, version 1.00a
         Copyright (c) Kavren Technologies, Inc.  All rights reserved.






                          ╔═══════ Main Menu ═══════╗
                          ║                         ║
                          ║ Serial Port Information ║
                          ║ Cable Connection        ║
                          ║ Terminal Emulator       ║
                          ║ Quit ( to DOS )         ║
                          ║                         ║
                          ╚═════════════════════════╝









)"));
        // The letter chooses Quit by itself, without an Enter after it, and so ends
        // portdiag_run().
        return 'q';
    });
    portdiag_run();
}

// Three kinds of column side by side: COM1 and COM3 as the fixture attached them, COM2 with lines
// set here, and COM4 not installed. COM4 shows UNKNOWN in the address row and blanks below it.
TEST_F(PortdiagScreens, PortInformation) {
    // The open and close leave 9600 8N1 on the line, and no port stays open for the fixture to
    // complain about.
    ASSERT_EQ(ComOpen(PORT_COM2, DIV_9600, LCR_8N1, 16, 16), COM_OK);
    ComClose();
    // Carrier detect is left out, so COM2 reads "No" in that row, where its neighbours read "Yes".
    memport_set_lines(PORT_COM2, MS_CTS | MS_DSR);
    // The flag is cleared directly and initcheck() is not called, so the variable below serves
    // just to name the device. Its path has 19 characters and fits its slot uncut.
    cport4.installed = 0;  // named by its device
    setenv("KAVREN_COM4", "/nonexistent/kvtty4", 1);
    headless_on_idle([] {
        EXPECT_TRUE(screen_is(R"(





       ╔═════════════════════════ COM Ports ══════════════════════════╗
       ║                        COM1:    COM2:    COM3:    COM4:      ║
       ║ Port Address            3F8h     2F8h     3E8h    UNKNOWN    ║
       ║ Baud Rate               9600     9600     9600               ║
       ║ Parity                  None     None     None               ║
       ║ Data Bits                  8        8        8               ║
       ║ Stop Bits                1.0      1.0      1.0               ║
       ║ Carrier Detect (CD)      Yes       No      Yes               ║
       ║ Ring Indicator (RI)       No       No       No               ║
       ║ Data Set Ready (DSR)     Yes      Yes      Yes               ║
       ║ Clear to Send (CTS)      Yes      Yes      Yes               ║
       ║ COM4: /nonexistent/kvtty4                                    ║
       ║                                                              ║
       ║                 Press RETURN to continue...                  ║
       ╚══════════════════════════════════════════════════════════════╝





)"));
        return int(KEY_CODE_ENTER);
    });
    RS232Info();
    unsetenv("KAVREN_COM4");
}

// No handler answers what is sent on the memory lines, so all 24 attempts, four ports at six
// rates, fail. Rows 6-23 hold 18 of them; the six for COM1 have scrolled away and COM2 at 300 is
// on top. The closing box covers part of the last four lines, and the text beside it stays.
TEST_F(PortdiagScreens, CableTestNoticeAndNoConnection) {
    int step = 0;
    headless_on_idle([&step] {
        // The search waits for a key twice, first at the notice and then at the closing box, so
        // the count tells which picture is due.
        if (step++ == 0)
            EXPECT_TRUE(screen_is(R"(




┌──────────────────────────────────────────────────────────────────────────────┐
│                                                                              │
│         This process will try to find the connection between the PC and      │
│         the Kavren 7300. Please assure that the RS232 cable is connected     │
│         between this PC and the 7300.                                        │
│                                                                              │
│                         Press any key when ready...                          │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
│                                                                              │
└──────────────────────────────────────────────────────────────────────────────┘
)"));
        else
            EXPECT_TRUE(screen_is(R"(




┌──────────────────────────────────────────────────────────────────────────────┐
│                                                                              │
│ Try COM2 at 300   baud   Fails.                                              │
│ Try COM2 at 1200  baud   Fails.                                              │
│ Try COM2 at 2400  baud   Fails.                                              │
│ Try COM2 at 4800  baud   Fails.                                              │
│ Try COM2 at 9600  baud   Fails.                                              │
│ Try COM2 at 19200 baud   Fails.                                              │
│ Try COM3 at 300   baud   Fails.                                              │
│ Try COM3 at 1200  baud   Fails.                                              │
│ Try COM3 at 2400  baud   Fails.                                              │
│ Try COM3 at 4800  baud   Fails.                                              │
│ Try COM3 at 9600  baud   Fails.                                              │
│ Try COM3 at 19200 baud   Fails.                                              │
│ Try COM4 at 300   baud   Fails.                                              │
│ Try COM4 at 1200  baud   Fails.                                              │
│ Try COM4 at 24┌───────────────────────────────────────────────┐              │
│ Try COM4 at 48│ No connection found. Check your cable again.  │              │
│ Try COM4 at 96│               Press any key...                │              │
│ Try COM4 at 19└───────────────────────────────────────────────┘              │
└──────────────────────────────────────────────────────────────────────────────┘
)"));
        // The same blank serves both waits: at the notice it starts the search, at the box it
        // closes it.
        return int(' ');
    });
    CableTesting();
}

// The picture is taken from the poll hook, at the terminal's first poll, before anything has been
// received or typed. The 24 text rows must be empty, with the status line alone on row 24.
TEST_F(PortdiagScreens, TerminalAsItStarts) {
    bool seen = false;
    headless_on_poll([&seen] {
        // The hook runs again at later polls. Without this return it would compare the picture
        // again and queue another Alt-X, which could be left over for whatever reads keys next.
        if (seen) return;
        seen = true;
        EXPECT_TRUE(screen_is(R"(
























  COM1 │19200 8-1-N │ ANSI │ NONE │    │ no errors    │ CTS=  DSR=   RI=  DCD=
)"));
        // The key is queued here, not returned as in an idle callback, and makes the terminal
        // leave, so that the call below returns.
        headless_key(KEY_CODE_ALT_X);
    });
    // Menu entries count from 0, so 2 is the third one, Terminal Emulator.
    MainMenuHandler(2);
    // The hook holds a reference to the local variable seen and must be removed before this
    // function returns; a later poll would otherwise write to a variable that no longer exists.
    headless_on_poll(nullptr);
    EXPECT_TRUE(seen);
}

}  // namespace
