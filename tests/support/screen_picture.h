// The whole 80x25 headless screen compared with a picture of it.
//
// A picture is a block of text, one line per screen row (25 lines), written
// as a raw string that starts on the line after its opening R"( so the rows
// line up in the source:
//
//     EXPECT_TRUE(screen_is(R"(
//     ... row 0 ...
//     ...
//     ... row 24 ...
//     )"));
//
// Rows are compared as the operator reads them: the characters in UTF-8
// (box-drawing characters as drawn, code page 437), without the blanks that
// pad a row's end. An attribute picture gives one letter per cell, each
// letter standing for an attribute of the legend; a cell whose letter is not
// in the legend (a blank, a '.', past the end of its line) is not compared.
// A mismatch names every row that differs and shows the whole screen as a
// picture, ready to be checked and taken as the expected one.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless.h"

namespace screen_picture_detail {

constexpr int ROWS = 25, COLS = 80;

// The picture's lines: the line break after R"( and the one before )" are
// not rows.
inline std::vector<std::string> rows_of(const char* picture) {
    std::string text = picture;
    if (!text.empty() && text.front() == '\n') text.erase(0, 1);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::vector<std::string> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    if (text.empty() || text.back() == '\n') rows.push_back("");
    return rows;
}

inline std::string rtrim(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

inline std::string actual_picture() {
    std::string out;
    for (int r = 0; r < ROWS; r++) out += rtrim(screen_row_utf8(r)) + "\n";
    return out;
}

}  // namespace screen_picture_detail

// The text of every row of the screen is that of the picture.
inline ::testing::AssertionResult screen_is(const char* picture) {
    using namespace screen_picture_detail;
    std::vector<std::string> want = rows_of(picture);
    if (want.size() != size_t(ROWS))
        return ::testing::AssertionFailure() << "the picture has " << want.size() << " rows, not " << ROWS
                                             << "; the screen:\n"
                                             << actual_picture();
    std::ostringstream diff;
    for (int r = 0; r < ROWS; r++) {
        std::string got = rtrim(screen_row_utf8(r));
        std::string expected = rtrim(want[r]);
        if (got != expected)
            diff << "row " << r << ":\n  expected |" << expected << "|\n  actual   |" << got << "|\n";
    }
    if (diff.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << diff.str() << "the screen:\n" << actual_picture();
}

// The attribute of every cell with a letter of the legend is the letter's.
inline ::testing::AssertionResult screen_attrs_are(const char* picture, const std::map<char, uint8_t>& legend) {
    using namespace screen_picture_detail;
    std::vector<std::string> want = rows_of(picture);
    if (want.size() != size_t(ROWS))
        return ::testing::AssertionFailure() << "the picture has " << want.size() << " rows, not " << ROWS;
    std::ostringstream diff;
    for (int r = 0; r < ROWS; r++) {
        std::string got(COLS, ' ');
        bool differs = false;
        for (int c = 0; c < COLS; c++) {
            uint8_t attr = screen_attr(r, c);
            char letter = '?';
            for (const auto& [l, a] : legend)
                if (a == attr) letter = l;
            got[c] = letter;
            auto it = c < int(want[r].size()) ? legend.find(want[r][c]) : legend.end();
            if (it != legend.end() && it->second != attr) differs = true;
        }
        if (differs)
            diff << "row " << r << ":\n  expected |" << want[r] << "|\n  actual   |" << got << "|\n";
    }
    if (diff.str().empty()) return ::testing::AssertionSuccess();
    std::ostringstream key;
    for (const auto& [l, a] : legend) key << " " << l << "=" << int(a);
    return ::testing::AssertionFailure() << diff.str() << "(legend" << key.str() << ", ? another attribute)\n"
                                         << "the screen:\n"
                                         << actual_picture();
}
