// portdiag's main menu and the search for the cable connection to the
// analyzer.
#include "portdiag/program.h"

#include "console/dos_bios.h"
#include "driver/requests.h"
#include "driver/rs232.h"
#include "platform/keyboard.h"
#include "portdiag/sports.h"
#include "portdiag/term.h"
#include "serial/cport.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Runs the main menu and a search that tries port and rate pairs until one answers. portdiag_run
// first lets each port record whether it is installed, then hands this table to menu with
// MainMenuHandler, whose case numbers are positions in the table, so the two must be reordered
// together. CableTesting relies on those start-up flags through ComInstalled, and opens, questions
// and closes one port at a time.
const _MENU_ITEM_ kMainMenu[] = {
    {" Serial Port Information", 1, 1},
    {" Cable Connection", 1, 1},
    {" Terminal Emulator", 1, 1},
    {" Quit ( to DOS )", 1, 1},
};

struct CABLE_RATE {
    uint16_t divisor;
    const char* name;
};
// Tried in this order, slowest first. The names are padded to five characters so that the results
// on screen line up in one column.
const CABLE_RATE kCableRates[] = {
    {DIV_300, "300  "}, {DIV_1200, "1200 "}, {DIV_2400, "2400 "},
    {DIV_4800, "4800 "}, {DIV_9600, "9600 "}, {DIV_19200, "19200"},
};
const uint16_t kCablePorts[] = {PORT_COM1, PORT_COM2, PORT_COM3, PORT_COM4};

constexpr int ATTR_FRAME = 2;

// The 7300B's single reading at 5 kHz, then the request for it.
constexpr int kMeasureKhz = 5;
constexpr int kAnswerLength = 40;  // a reading is longer than this

// Whether the analyzer answers on the open port at its rate.
bool answers() {
    char measure[16];
    snprintf(measure, sizeof measure, B_SINGLE_READING, kMeasureKhz);
    RS232_send(measure);
    // Gives the analyzer time to take the reading before it is asked for.
    delay(0.12f);
    char reply[REPLY_MAX + 1];
    // A short reply does not count: at 40 characters the test still fails, at 41 it passes.
    return RS232_read(B_FETCH_READING, reply, 1.0f) == 1 && strlen(reply) > kAnswerLength;
}

// True when ESC is waiting; other keys typed meanwhile are dropped.
bool stop_asked() {
    while (bufready())
        if (readkey() == KEY_CODE_ESC) return true;
    return false;
}

}  // namespace

void title() {
    putcstr(0, 0, 79, "RS232 Ports Diagnostic Utility, version 1.00a", ATTR_YELLOW);
    putcstr(1, 0, 79, "Copyright (c) Kavren Technologies, Inc.  All rights reserved.", ATTR_WHITE);
}

void portdiag_run() {
    clear_screen();
    title();
    cursor(1, 0);
    // Must come before the menu, since the cable search skips a port whose flag is not set.
    for (ComPort* p : {&cport1, &cport2, &cport3, &cport4}) p->initcheck();
    menu(kMainMenu, " Main Menu ", 4, MainMenuHandler);
    clear_screen();
    cursor(6, 7);
}

int MainMenuHandler(int item) {
    switch (item) {
    case 0: RS232Info(); break;
    case 1: CableTesting(); break;
    case 2:
        save_scrn(0, 0, 24, 79);
        term_main();
        rest_scrn();
        break;
    default: break;
    }
    return 0;
}

void CableTesting() {
    save_scrn(4, 0, 20, 79);
    Vertical_Scroll(0, 4, 0, 19, 78, 0, ATTR_NORMAL);
    box1(4, 0, 20, 79, ATTR_FRAME);
    putstr(6, 10,
           "This process will try to find the connection between the PC and\n"
           "the Kavren 7300. Please assure that the RS232 cable is connected\n"
           "between this PC and the 7300.",
           ATTR_WHITE);
    putcstr(10, 0, 79, "Press any key when ready...", ATTR_YELLOW);
    if (readkey() == KEY_CODE_ESC) {
        rest_scrn();
        return;
    }
    Vertical_Scroll(0, 6, 2, 8, 74, 0, ATTR_NORMAL);

    int line = 5;
    for (int port = 0; port < 4; port++) {
        for (const CABLE_RATE& rate : kCableRates) {
            // Looked at once per attempt, so ESC takes effect only after the current rate has been
            // tried.
            if (stop_asked()) {
                rest_scrn();
                return;
            }
            char text[40];
            snprintf(text, sizeof text, "Try COM%d at %s baud...", port + 1, rate.name);
            if (line < 23) {
                line++;
            } else {
                Vertical_Scroll(1, 6, 2, 17, 75, 0, ATTR_NORMAL);
            }
            putstr(line, 2, text, ATTR_WHITE);
            // Column of the first of the three dots: the text is 25 characters from column 2,
            // giving 24. The result's three leading blanks then wipe the dots.
            int result_col = 2 + int(strlen(text)) - 3;

            bool opened = false, passed = false;
            if (ComInstalled(port)) {
                // A port that cannot be opened gives no reply; nothing is sent
                // then, so no other port is spoken to in its place.
                opened = ComOpen(kCablePorts[port], rate.divisor, LCR_8N1, 256, 256) == COM_OK;
                if (opened) passed = answers();
            }
            putstr(line, result_col, passed ? "   Passes." : "   Fails.", ATTR_WHITE);
            // Closed after a pass too, before any return, and before the next rate opens the port
            // afresh.
            if (opened) ComClose();
            if (passed) {
                char found[60];
                snprintf(found, sizeof found, "Found a connection at COM%d:%s,N,8,1", port + 1, rate.name);
                PutError(found, 20);
                rest_scrn();
                return;
            }
        }
    }
    PutError("No connection found. Check your cable again.", 20);
    rest_scrn();
}
