// A fresh headless screen for each test, and a check that every box the
// test opened was closed again.
#pragma once
#include <gtest/gtest.h>

#include "console/dos_bios.h"
#include "platform/headless.h"

#include <string>

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override { headless_reset(); }
    void TearDown() override { EXPECT_EQ(Scrns, nullptr) << "a saved rectangle was left on the stack"; }

    // Fills the screen with a pattern so that a restore can be checked.
    static void paint_background() {
        for (int r = 0; r < 25; r++)
            for (int c = 0; c < 80; c++) putcolchr(r, c, 'a' + (r + c) % 26, 1 + (r % 7));
    }
    static std::string snapshot() {
        std::string s;
        for (int r = 0; r < 25; r++)
            for (int c = 0; c < 80; c++) {
                s += char(screen_char(r, c));
                s += char(screen_attr(r, c));
            }
        return s;
    }
};
