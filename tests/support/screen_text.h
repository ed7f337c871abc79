// Reading text back from the headless screen.
#pragma once
#include <string>

#include "platform/headless.h"

// The n cells from (row, col) as text, without the blanks that pad the end.
inline std::string trimmed(int row, int col, int n) {
    std::string s = screen_text(row, col, n);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}
