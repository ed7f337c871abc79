// A fresh working directory as PathStr, no drives beyond C: unless a test
// mounts one, LPT1 a file of the test, and a blank headless screen.
#pragma once
#include <gtest/gtest.h>

#include "console/dos_bios.h"
#include "imputil/core/config.h"
#include "imputil/core/globals.h"
#include "platform/dosfs.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "tests/support/files.h"
#include "tests/support/screen_text.h"
#include "tests/support/tempdir.h"
#include "tests/support/keyscript.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (char c = 'A'; c <= 'Z'; c++) unsetenv((std::string("KAVREN_DRIVE_") + c).c_str());
        headless_reset();
        here = dos_getcwd() + "\\";
        snprintf(PathStr, sizeof PathStr, "%s", here.c_str());
        Deft_Conf.printer = 0;
        printer_out = dir.path() + "/lpt1.prn";
        setenv("KAVREN_LPT1", printer_out.c_str(), 1);
    }
    void TearDown() override {
        lpt_close(0);
        unsetenv("KAVREN_LPT1");
        for (char c = 'A'; c <= 'Z'; c++) unsetenv((std::string("KAVREN_DRIVE_") + c).c_str());
        EXPECT_EQ(Scrns, nullptr) << "a saved rectangle was left on the stack";
        EXPECT_TRUE(script.done()) << "keys of the script were left over";
    }

    // Files F00.DAT, F01.DAT, ... holding their own names.
    static void make_files(int n) {
        for (int i = 0; i < n; i++) {
            char name[16];
            snprintf(name, sizeof name, "F%02d.DAT", i);
            spit(name, name);
        }
    }
    static bool on_screen(const std::string& text) { return screen_dump().find(text) != std::string::npos; }

    TempDir dir;
    std::string here;  // the test directory as a DOS path ending with '\'
    std::string printer_out;
    KeyScript script;
};
