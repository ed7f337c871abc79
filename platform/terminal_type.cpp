// The terminal's type looked up in the terminal database before the screen
// is opened: the screen needs a terminal that can move its cursor. Apart from
// screen_curses.cpp because term.h's capability names are macros.
#include "platform/terminal_type.h"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>

#include <cstdlib>
#include <unistd.h>

std::string terminal_type_problem() {
    const char* term = getenv("TERM");
    const std::string advice = "; try TERM=xterm-256color (or TERM=linux on the text console)";
    if (!term || !*term) return "can't show its screen: TERM is not set" + advice;
    int error = 0;
    if (setupterm(term, STDOUT_FILENO, &error) != OK)
        return std::string("can't show its screen: TERM=") + term + " is a terminal type this system does not know" +
               advice;
    const char* cup = tigetstr("cup");
    bool addressable = cup && cup != (const char*)-1;
    del_curterm(cur_term);
    cur_term = nullptr;
    if (!addressable)
        return std::string("can't show its screen: TERM=") + term + " cannot move the cursor" +
               advice;
    return "";
}
