// The terminal backend: video memory shown through ncursesw, keys decoded to
// PC key codes.
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/keydecode.h"
#include "platform/screen.h"
#include "platform/terminal_type.h"
#include "platform/video.h"

#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

bool g_open = false;
bool g_suspended = false;
uint16_t g_shown[SCREEN_ROWS][SCREEN_COLS];
bool g_shown_valid = false;
// Keys read while testing for one: kept in video memory, shared with
// child programs.
bool pending_empty() { return video().key_count == 0; }
void pending_push(int k) {
    VideoMemory& v = video();
    if (v.key_count < sizeof v.keys / sizeof v.keys[0]) v.keys[v.key_count++] = int16_t(k);
}
int pending_pop() {
    VideoMemory& v = video();
    int k = v.keys[0];
    v.key_count--;
    memmove(v.keys, v.keys + 1, v.key_count * sizeof v.keys[0]);
    return k;
}
bool g_colour = false;
bool g_bright = false;  // the terminal has the bright colours 8-15

// PC colour numbers (black, blue, green, cyan, red, magenta, brown, grey)
// to curses colour numbers.
const short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void init_colours() {
    // NO_COLOR set and not empty asks every program for a picture without
    // colours (a monochrome monitor, an operator who cannot tell them apart).
    const char* no_colour = getenv("NO_COLOR");
    if (no_colour && *no_colour) return;
    if (!has_colors()) return;
    start_color();
    g_colour = true;
    // With 16 colours a bright foreground is a colour of its own (yellow,
    // not bold brown): pair bg*16+fg for all sixteen. With 8, pair bg*8+fg
    // and brightness as bold. Pair 0 stays grey on black.
    g_bright = COLORS >= 16 && COLOR_PAIRS > 8 * 16;
    int fgs = g_bright ? 16 : 8;
    for (int bg = 0; bg < 8; bg++)
        for (int fg = 0; fg < fgs; fg++) {
            int p = bg * fgs + fg;
            if (p == 0 || p >= COLOR_PAIRS) continue;
            init_pair(short(p), short(kPcToCurses[fg & 7] + (fg & 8)), kPcToCurses[bg]);
        }
}

bool too_small() { return LINES < SCREEN_ROWS || COLS < SCREEN_COLS; }

void show_too_small() {
    erase();
    mvaddstr(0, 0, "The screen needs 80 columns by 25 rows.");
    mvprintw(1, 0, "This terminal has %d by %d: please make it larger.", COLS, LINES);
    refresh();
}

// Takes up a change of the window's size that the program has not heard of:
// the signal of a change that comes just before the program starts waiting
// for a key can be missed. True when the size changed.
bool follow_size() {
    struct winsize ws;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
    if (ws.ws_row == LINES && ws.ws_col == COLS) return false;
    resize_term(ws.ws_row, ws.ws_col);
    clear();
    g_shown_valid = false;
    return true;
}

// Waits, showing the notice, until the terminal is large enough again.
void wait_until_large_enough() {
    while (too_small()) {
        show_too_small();
        wint_t ch;
        timeout(250);
        get_wch(&ch);  // KEY_RESIZE updates LINES and COLS
        timeout(-1);
        follow_size();
    }
    clear();
    g_shown_valid = false;
}

void draw_cell(int r, int c, uint16_t cell) {
    uint8_t ch = cell & 0xFF, attr = cell >> 8;
    wchar_t wc[2] = {wchar_t(cp437_to_unicode(ch)), 0};
    attr_t a = A_NORMAL;
    short pair = 0;
    if (g_colour) {
        int fg = g_bright ? attr & 15 : attr & 7, bg = (attr >> 4) & 7;
        int p = bg * (g_bright ? 16 : 8) + fg;
        if (p < COLOR_PAIRS) pair = short(p);
    } else if ((attr & 0x70) != 0) {
        a |= A_REVERSE;
    }
    if ((attr & 0x08) && !g_bright) a |= A_BOLD;
    if (attr & 0x80) a |= A_BLINK;
    cchar_t cc;
    setcchar(&cc, wc, a, pair, nullptr);
    mvadd_wch(r, c, &cc);
}

void t_flush() {
    if (!g_open || g_suspended) return;
    follow_size();
    if (too_small()) wait_until_large_enough();
    VideoMemory& v = video();
    for (int r = 0; r < SCREEN_ROWS; r++)
        for (int c = 0; c < SCREEN_COLS; c++) {
            uint16_t cell = v.cells[r][c];
            if (g_shown_valid && g_shown[r][c] == cell) continue;
            // The bottom-right cell is drawn too; curses handles it.
            draw_cell(r, c, cell);
            g_shown[r][c] = cell;
        }
    g_shown_valid = true;
    if (cursor_hidden(v)) {
        curs_set(0);
    } else {
        curs_set(v.cursor_end - v.cursor_start >= 3 ? 2 : 1);
        move(v.cursor_row, v.cursor_col);
    }
    refresh();
}

// The next character after ESC within the escape delay; ERR when none came.
int escape_next(wint_t* ch) {
    timeout(30);
    int r = get_wch(ch);
    timeout(-1);
    return r;
}

// The rest of a CSI or SS3 sequence, read within the escape delay.
int decode_sequence(bool csi) {
    return decode_key_sequence(csi, [] {
        wint_t ch;
        return escape_next(&ch) == OK ? int(ch) : -1;
    });
}

// A lone ESC, ESC and a letter from the terminal's Alt key, or the rest of an
// escape sequence. -1 when the keys have no PC code.
int decode_escape() {
    wint_t ch;
    int r = escape_next(&ch);
    if (r == ERR) return KEY_CODE_ESC;
    if (r == OK && (ch == '[' || ch == 'O')) {
        wint_t nx;
        int r2 = escape_next(&nx);
        // ESC O alone is Alt-O; ESC [ alone is ESC and a typed '['.
        if (r2 == ERR) return ch == 'O' ? alt_key_code('O') : (unget_wch('['), KEY_CODE_ESC);
        if (r2 == KEY_CODE_YES) ungetch(int(nx));
        else unget_wch(nx);
        return decode_sequence(ch == '[');
    }
    if (r == OK && ch < 128) {
        int alt = alt_key_code(int(ch));
        if (alt) return alt;
    }
    // ESC followed by something else: keep that for the next read.
    if (r == KEY_CODE_YES) ungetch(int(ch));
    else unget_wch(ch);
    return KEY_CODE_ESC;
}

// One key from the terminal, or -1 when the key has no PC code.
int decode(int r, wint_t ch) {
    if (r == KEY_CODE_YES) {
        switch (ch) {
        case KEY_UP: return KEY_CODE_UP;
        case KEY_DOWN: return KEY_CODE_DOWN;
        case KEY_LEFT: return KEY_CODE_LEFT;
        case KEY_RIGHT: return KEY_CODE_RIGHT;
        case KEY_HOME: case KEY_FIND: case KEY_A1: return KEY_CODE_HOME;
        case KEY_END: case KEY_SELECT: case KEY_C1: return KEY_CODE_END;
        case KEY_PPAGE: case KEY_A3: return KEY_CODE_PGUP;
        case KEY_NPAGE: case KEY_C3: return KEY_CODE_PGDN;
        case KEY_IC: return KEY_CODE_INSERT;
        case KEY_DC: return KEY_CODE_DELETE;
        case KEY_BTAB: return KEY_CODE_SHIFT_TAB;
        case KEY_BACKSPACE: return KEY_CODE_BACKSPACE;
        case KEY_ENTER: return KEY_CODE_ENTER;
        case KEY_RESIZE:
            if (too_small()) wait_until_large_enough();
            clear();
            g_shown_valid = false;
            t_flush();
            return -1;
        }
        if (ch >= KEY_F(1) && ch <= KEY_F(10)) return KEY_CODE_F1 + int(ch - KEY_F(1));
        return -1;
    }
    if (ch == 127 || ch == 8) return KEY_CODE_BACKSPACE;
    if (ch == '\n' || ch == '\r') return KEY_CODE_ENTER;
    if (ch == 27) return decode_escape();
    if (ch < 32) return int(ch);
    return unicode_to_cp437(char32_t(ch));
}

int read_one(bool wait) {
    for (;;) {
        // A wait looks at the window's size now and then, in case the
        // signal of a change was missed.
        timeout(wait ? 500 : 0);
        wint_t ch;
        int r = get_wch(&ch);
        timeout(-1);
        if (r == ERR) {
            if (!wait) return -1;
            if (follow_size()) t_flush();
            continue;
        }
        int k = decode(r, ch);
        if (k >= 0) return k;
        if (!wait) return -1;
    }
}

int t_ready() {
    if (!g_open) return 0;
    t_flush();
    if (!pending_empty()) return 1;
    int k = read_one(false);
    if (k < 0) return 0;
    pending_push(k);
    return 1;
}

int t_take(int key) {
    if (!g_open) return 0;
    t_flush();
    // Everything typed so far joins the keys read while testing for one.
    for (int k; (k = read_one(false)) >= 0;) pending_push(k);
    VideoMemory& v = video();
    for (int i = 0; i < v.key_count; i++)
        if (v.keys[i] == key) {
            v.key_count--;
            memmove(v.keys + i, v.keys + i + 1, (v.key_count - i) * sizeof v.keys[0]);
            return 1;
        }
    return 0;
}

int t_read() {
    t_flush();
    if (!pending_empty()) return pending_pop();
    return read_one(true);
}

void t_drop_input() {
    if (!g_open) return;
    video().key_count = 0;
    flushinp();
}

void t_beep() {
    if (g_open && !g_suspended) beep();
}

void t_suspend() {
    if (!g_open || g_suspended) return;
    t_flush();
    def_prog_mode();
    endwin();
    g_suspended = true;
}

void t_resume() {
    if (!g_open || !g_suspended) return;
    reset_prog_mode();
    g_suspended = false;
    clear();
    g_shown_valid = false;
    t_flush();
}

void t_close() {
    if (!g_open) return;
    if (!g_suspended) {
        curs_set(1);
        endwin();
    }
    g_open = false;
    g_suspended = false;
}

void on_signal(int sig) {
    if (g_open && !g_suspended) endwin();
    signal(sig, SIG_DFL);
    raise(sig);
}

void at_exit() { t_close(); }

bool t_colour() { return g_colour; }

}  // namespace

const ScreenBackend terminal_backend = {t_flush, t_ready, t_read, t_take, t_drop_input, t_beep,
                                        t_suspend, t_resume, t_close, t_colour};

bool screen_open_terminal(std::string* why) {
    if (g_open) return true;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        if (why) *why = "needs a terminal (standard input and output must be a terminal)";
        return false;
    }
    std::string problem = terminal_type_problem();
    if (!problem.empty()) {
        if (why) *why = problem;
        return false;
    }
    // Only the character type follows the environment: the numbers the
    // programs write into data files keep their decimal point whatever the
    // terminal's language. With no locale set at all the terminal is taken to
    // speak UTF-8, as terminals do today, so that box characters still show.
    setlocale(LC_CTYPE, "");
    if (strcmp(nl_langinfo(CODESET), "UTF-8") != 0 && strcmp(setlocale(LC_CTYPE, nullptr), "C") == 0)
        setlocale(LC_CTYPE, "C.UTF-8");
    if (!newterm(nullptr, stdout, stdin)) return false;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    init_colours();
    g_open = true;
    g_shown_valid = false;
    current_backend() = &terminal_backend;
    static bool hooked = false;
    if (!hooked) {
        hooked = true;
        atexit(at_exit);
        signal(SIGINT, on_signal);
        signal(SIGTERM, on_signal);
        signal(SIGHUP, on_signal);
    }
    clear();
    t_flush();
    return true;
}
