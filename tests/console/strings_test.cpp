/*
 * Checks the string helpers that judge numbers and DOS file names, search in text and expand tabs.
 * The two judges are driven by tables of text and expected result; the search helpers are checked
 * by the exact pointer they return into the caller's text.
 */
#include <gtest/gtest.h>

#include "console/dos_bios.h"

#include <string>

// Blanks may surround the number, and text after a closing blank is not judged, so "  -2.5e3 word"
// passes. Blank text and a lone "E" pass too: a result of 1 does not promise that there is a
// digit.
TEST(IsNumeric, Table) {
    struct {
        const char* text;
        int ok;
    } cases[] = {
        {"", 1},        {"   ", 1},     {"12", 1},       {"-3.5", 1},      {"1E+3", 1},
        {"1E2.5", 1},   {"E", 1},       {"+7", 1},       {".5", 1},        {"1e-3", 1},
        {"  -2.5e3 word", 1},           {"12\t", 1},     {"1-2", 0},       {"1..2", 0},
        {"1e2e3", 0},   {"1e+-3", 0},   {"12a", 0},      {"--1", 0},       {"1,5", 0},
        {"1e5-3", 0},   {"x", 0},
    };
    for (const auto& k : cases) EXPECT_EQ(is_numeric(k.text), k.ok) << '"' << k.text << '"';
}

// With allow_dir set, a path may stop after its directory or drive, or be empty; without it a file
// name must follow.
TEST(IsFilename, Table) {
    struct {
        const char* name;
        int allow_dir;
        int ok;
    } cases[] = {
        {"C:\\DATA\\RUN1.DAT", 0, 1},
        {"@DATA.TXT", 0, 1},
        {"KAVREN.DAT", 0, 1},
        {"c:run1.dat", 0, 1},
        {"\\DATA\\X.DAT", 0, 1},       // the root: one empty part
        {"..\\DATA.TXT", 0, 1},
        {"{X}~1.[A]", 0, 1},
        {"C:\\A\\X.DAT", 0, 0},        // one-letter directory
        {"AB:X.DAT", 0, 0},            // colon third
        {"NAME.A.B", 0, 0},            // a dot in the extension
        {"ABCDEFGHI.DAT", 0, 0},       // nine-letter base
        {"ABCDEFGH.DAT", 0, 1},
        {"A B.DAT", 0, 0},
        {"A+B.DAT", 0, 0},
        {"C:\\\\X.DAT", 0, 0},         // a second empty part
        {"DATA\\", 0, 0},
        {"DATA\\", 1, 1},
        {"C:", 0, 0},
        {"C:", 1, 1},
        {"", 0, 0},
        {"", 1, 1},
    };
    for (const auto& k : cases) {
        // The copy shows that the check leaves the caller's text as it was.
        std::string before = k.name;
        EXPECT_EQ(isfilename(k.name, k.allow_dir), k.ok) << '"' << k.name << "\" dir " << k.allow_dir;
        EXPECT_EQ(before, k.name);
    }
}

TEST(FileCharacters, AllowedPunctuation) {
    for (const char* c = "@-_#$^&*(){}[]!~"; *c; c++) EXPECT_NE(DOSfilechr(*c), 0) << *c;
    for (const char* c = " .+,;=\\/:\"<>|?"; *c; c++) EXPECT_EQ(DOSfilechr(*c), 0) << *c;
    // The loops above stop at the terminator, so it is tested on its own.
    EXPECT_EQ(DOSfilechr(0), 0);
    EXPECT_EQ(isfilestr(""), 1);
    EXPECT_EQ(isfilestr("Ab9_~"), 1);
    EXPECT_EQ(isfilestr("a.b"), 0);
    EXPECT_EQ(isfilestr("\x82"), 0);
}

TEST(StringHelpers, SearchesAndExpansion) {
    const char* t = "  RUN1.DAT.BAK";
    EXPECT_EQ(leading_spc_off(t), t + 2);
    EXPECT_STREQ(leading_spc_off("   "), "");
    EXPECT_EQ(extract_data(t, '.'), t + 6);
    EXPECT_EQ(extract_data(t, ':'), nullptr);
    // The first dot is at offset 6 and the last at offset 10.
    EXPECT_EQ(LastDot(t, '.'), t + 10);
    const char* hidden = ".PROFILE";
    // With no dot to count, LastDot points at the terminating zero, here offset 8, whereas
    // extract_data returns null.
    EXPECT_EQ(LastDot(hidden, '.'), hidden + 8);  // a dot in the first position does not count
    EXPECT_EQ(LastDot("", '.')[0], 0);

    char out[64];
    EXPECT_STREQ(expandstr("a\tb\n", out), "a       b");
    // A tab fills up to the next multiple of 8, so at column 8 it adds eight whole blanks. The
    // line feed in the case above is dropped.
    EXPECT_STREQ(expandstr("12345678\tX", out), "12345678        X");
    EXPECT_STREQ(expandstr("\t", out), "        ");
    EXPECT_EQ(expandstr("x", out), out);
}
