// A fresh headless screen, virtual clock and in-memory serial lines on
// COM1-COM4 for each portdiag test; a temporary working directory for the
// settings file.
#pragma once
#include <gtest/gtest.h>

#include "console/dos_bios.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "tests/support/screen_fixture.h"
#include "portdiag/sports.h"
#include "portdiag/term.h"
#include "serial/cport.h"
#include "serial/memport.h"
#include "tests/support/screen_text.h"
#include "tests/support/tempdir.h"

#include <string>

class PortdiagTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        clock_use_virtual(1000);
        memport_reset();
        for (uint16_t c : {PORT_COM1, PORT_COM2, PORT_COM3, PORT_COM4}) memport_attach(c);
        for (ComPort* p : {&cport1, &cport2, &cport3, &cport4}) p->installed = 1;
        term_reset();
    }
    void TearDown() override {
        EXPECT_EQ(active_port(), 0) << "a port was left open";
        close_all();
        memport_reset();
        clock_use_real();
        ScreenTest::TearDown();
    }
    static uint16_t active_port() {
        C_param p;
        ComParam(&p);
        return p.port;
    }
    static void close_all() {
        while (active_port()) ComClose();
    }
    static std::string text(int row, int col, int n) { return screen_text(row, col, n); }
    // The whole row without its trailing blanks.
    static std::string trimmed(int row) { return ::trimmed(row, 0, 80); }

    TempDir dir_;
};
