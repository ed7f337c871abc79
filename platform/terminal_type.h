// Whether the terminal's type lets the screen be shown, checked before
// anything is drawn.
#pragma once

#include <string>

// What keeps the terminal named by TERM from showing the screen (unset, not
// in the terminal database, no way to move the cursor), with a setting to
// try; "" when nothing does.
std::string terminal_type_problem();
