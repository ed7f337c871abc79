// The terminal emulator: what arrives on the port is shown (code page 437,
// ANSI cursor and colour sequences carried out), what is typed is sent, and
// Alt keys change the line settings while it runs.
#include "portdiag/term.h"

#include "console/dos_bios.h"
#include "platform/clock.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"
#include "platform/teletype.h"
#include "platform/video.h"
#include "serial/cport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

const TERM_SETTINGS term_defaults = {0, 3, 0, 1, 0, 0, 0};
const char term_ini[] = "KVNTERM.INI";
TERM_SETTINGS indx = term_defaults;
int term_row = 0, term_col = 0;
int term_attr = ATTR_NORMAL;
int floopback = 0;

namespace {

const char* const kPortNames[] = {"COM1", "COM2", "COM3", "COM4"};
const uint16_t kPortCodes[] = {PORT_COM1, PORT_COM2, PORT_COM3, PORT_COM4};
const char* const kRateNames[] = {"115k", "57600", "38400", "19200", "9600", "4800", "2400", "1200", "300"};
const uint16_t kRateDivisors[] = {DIV_115200, DIV_57600, DIV_38400, DIV_19200, DIV_9600,
                                  DIV_4800,   DIV_2400,  DIV_1200,  DIV_300};
const char* const kFramingNames[] = {"8-1-N", "7-1-E"};
const uint8_t kFramingLcr[] = {LCR_8N1, LCR_7E1};
const char* const kEscapeNames[] = {"TTY", "ANSI"};
const char* const kHandshakeNames[] = {"NONE", "SOFT", "HARD", "BOTH"};
const uint8_t kHandshakeFlags[] = {0, HS_XOFF_RX | HS_XON_TX, HS_RTS | HS_CTS,
                                   HS_RTS | HS_CTS | HS_XOFF_RX | HS_XON_TX};
const char* const kLineFeedNames[] = {"  ", "LF"};
constexpr uint16_t kBufferSize = 4096;
constexpr uint16_t kThreshold = 3072;

constexpr int ATTR_STATUS = ATTR_BLUE_ON_WHITE;
constexpr int ERROR_COL = 41;
const int kLineCols[] = {60, 66, 72, 78};  // CTS, DSR, RI, DCD
const uint8_t kLineBits[] = {MS_CTS, MS_DSR, MS_RI, MS_DCD};

const char kNoErrors[] = "no errors    ";
const char kNotOpened[] = "cannot open  ";
const char kNoAccess[] = "no access    ";  // the user lacks read/write access to the device
// Beyond the line's error bits: the device went away (the far end of a
// pseudo-terminal closed, an adapter pulled).
constexpr uint16_t LINE_DOWN = 0x8000;

// An error stays on the status line this long before "no errors" replaces
// it, since each poll clears what it reports.
constexpr uint32_t kErrorHoldTicks = 18;
// A sequence whose next character takes longer than this is cut off.
constexpr uint32_t kSequenceTicks = 18;
// Longest control string (title, device control) dropped before the rest is
// taken as text again.
constexpr int kControlStringMax = 1024;

int saved_row = 0, saved_col = 0;  // the saved cursor of ESC [ s
int sgr_attr = ATTR_NORMAL;        // colours in ANSI order: red is 1, blue 4
int held_key = 0;                  // Alt-X typed inside a sequence
uint16_t last_error = 0;
uint32_t error_since = 0;
int last_status = -1;

uint32_t ticks_since(uint32_t start) {
    uint32_t now = SystemTime();
    return now >= start ? now - start : now + TICKS_PER_DAY - start;
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void show_error_field(const char* text) { putfmstr(STATUS_ROW, ERROR_COL, text, ATTR_STATUS); }

const char* error_text(uint16_t e) {
    if (e & LINE_DOWN) return "line down    ";
    if (e & CE_BREAK) return "break detect ";
    if (e & CE_FRAMING) return "frame error  ";
    if (e & CE_PARITY) return "parity error ";
    if (e & CE_OVERRUN) return "overrun      ";
    if (e & CE_RXOVER) return "rx overflow ";
    if (e & CE_TXOVER) return "tx overflow  ";
    return kNoErrors;
}

// After a rate or framing is set: a line that reads back at others is told
// in the error field (what it carries would be garbled), else the field is
// cleared.
void tell_refused(const char* setting) {
    char text[32];
    snprintf(text, sizeof text, "%s refused", setting);
    char field[16];
    snprintf(field, sizeof field, "%-13.13s", text);
    show_error_field(ComRefused() ? field : kNoErrors);
    last_error = 0;
}

// The settings part of the status line, up to the error field.
void status_settings(char* buf, size_t n) {
    snprintf(buf, n, " %4s \xB3%5s %s \xB3 %-4s \xB3 %-4s \xB3 %2s \xB3", kPortNames[indx.port], kRateNames[indx.rate], kFramingNames[indx.framing],
             kEscapeNames[indx.ansi], kHandshakeNames[indx.handshake], kLineFeedNames[indx.linefeed]);
}

void draw_status_line() {
    char buf[100];
    status_settings(buf, sizeof buf);
    strcat(buf, " no errors    \xB3 CTS=  DSR=   RI=  DCD=  ");
    putfmstr(STATUS_ROW, 1, buf, ATTR_STATUS);
    last_error = 0;
    last_status = -1;  // the line shows no modem lines yet
}

// Opens the port from the settings, as at the start: DTR, RTS, OUT1 and
// OUT2 on, loop-back off. A port that cannot be opened is named on the
// status line.
void open_port() {
    C_param active;
    ComParam(&active);
    if (active.port) ComClose();
    floopback = 0;
    if (ComOpen(kPortCodes[indx.port], kRateDivisors[indx.rate], kFramingLcr[indx.framing], kBufferSize,
                kBufferSize) != COM_OK) {
        show_error_field(ComAccessDenied(kPortCodes[indx.port]) ? kNoAccess : kNotOpened);
        last_error = 0;
        return;
    }
    ComHandshake(kHandshakeFlags[indx.handshake], kThreshold);
    ComMcr(1, MC_DTR | MC_RTS | MC_OUT1 | MC_OUT2);
    ComMcr(0, MC_LOOP);
    tell_refused("line");
}

// ---- The screen of received text: rows 0-23 ------------------------------

void next_line(int& row) {
    if (row < TERM_LAST_ROW)
        row++;
    else
        Vertical_Scroll(1, 0, 0, TERM_LAST_ROW, 79, 0, ATTR_NORMAL);
}

void blank(int row, int first, int last) {
    for (int c = first; c <= last; c++) putcolchr(row, c, ' ', ATTR_NORMAL);
}

// ---- Escape sequences -------------------------------------------------------

// The next character of a sequence. Keys typed meanwhile are sent at once;
// Alt-X, or a line that falls silent mid-sequence, cuts the sequence off
// (-1).
int next_seq_char() {
    uint32_t start = SystemTime();
    for (;;) {
        if (ComLenRx() > 0) return ComGetc();
        if (bufready()) {
            int key = readkey();
            if (key == KEY_CODE_ALT_X) {
                held_key = key;
                return -1;
            }
            ComPutc(char(key & 0xFF));
            start = SystemTime();
            continue;
        }
        if (ticks_since(start) > kSequenceTicks) return -1;
        clock_idle();
    }
}

uint8_t pc_colours(int a) {
    // ANSI numbers red 1 and blue 4; the PC attribute the other way round.
    auto swap = [](int bits) { return (bits == 1 || bits == 4 || bits == 3 || bits == 6) ? (bits ^ 5) : bits; };
    return uint8_t((a & 0x88) | swap(a & 7) | (swap((a >> 4) & 7) << 4));
}

void select_graphic_rendition(const int* p, int count) {
    for (int i = 0; i < count; i++) {
        int v = p[i];
        if (v >= 30 && v <= 37)
            sgr_attr = (sgr_attr & ~0x07) | (v - 30);
        else if (v >= 40 && v <= 47)
            sgr_attr = (sgr_attr & ~0x70) | ((v - 40) << 4);
        else if (v == 0 || v == 3 || v == 4)
            sgr_attr = ATTR_NORMAL;
        else if (v == 1)
            sgr_attr |= 0x08;
        else if (v == 2)
            sgr_attr &= ~0x08;
        else if (v == 5 || v == 6)
            sgr_attr |= 0x80;
        else if (v == 7)
            sgr_attr ^= 0x77;
    }
    term_attr = pc_colours(sgr_attr);
}

void erase_display(int mode) {
    if (mode == 2) {
        Vertical_Scroll(0, 0, 0, TERM_LAST_ROW, 79, 0, ATTR_NORMAL);
        term_row = term_col = 0;
        return;
    }
    if (mode == 0) {
        blank(term_row, term_col, 79);
        for (int r = term_row + 1; r <= TERM_LAST_ROW; r++) blank(r, 0, 79);
    } else if (mode == 1) {
        for (int r = 0; r < term_row; r++) blank(r, 0, 79);
        blank(term_row, 0, term_col);
    }
}

void erase_line(int mode) {
    if (mode == 0) blank(term_row, term_col, 79);
    if (mode == 1) blank(term_row, 0, term_col);
    if (mode == 2) blank(term_row, 0, 79);
}

// ESC [ p0 ; p1 ... final. Rows and columns count from 1, as ANSI
// terminals count them; a count of 0 or none moves by one.
void control_sequence(int final, const int* p, int count) {
    int n = p[0] ? p[0] : 1;
    switch (final) {
    case 'A': term_row = clamp(term_row - n, 0, TERM_LAST_ROW); break;
    case 'B': term_row = clamp(term_row + n, 0, TERM_LAST_ROW); break;
    case 'C': term_col = clamp(term_col + n, 0, 79); break;
    case 'D': term_col = clamp(term_col - n, 0, 79); break;
    case 'H':
    case 'F':
    case 'f':
        term_row = clamp((p[0] ? p[0] : 1) - 1, 0, TERM_LAST_ROW);
        term_col = clamp((p[1] ? p[1] : 1) - 1, 0, 79);
        break;
    case 'J': erase_display(p[0]); break;
    case 'K': erase_line(p[0]); break;
    case 's':
        saved_row = term_row;
        saved_col = term_col;
        break;
    case 'u':
        term_row = saved_row;
        term_col = saved_col;
        break;
    case 'm': select_graphic_rendition(p, count); break;
    default: break;  // not one of ours: dropped
    }
}

constexpr int kMaxParams = 10;
constexpr int kParamMax = 9999;

// After ESC [: -1 when the sequence ended or was cut off by silence, else a
// character that broke it off (a control character, ESC included), which is
// then taken as it is.
int read_control_sequence() {
    int p[kMaxParams] = {0};
    int n = 0;
    bool foreign = false;  // private marks or intermediates: not a sequence we know
    for (;;) {
        int c = next_seq_char();
        if (c < 0) return -1;
        if (c >= '0' && c <= '9') {
            if (n < kMaxParams && p[n] <= kParamMax) p[n] = p[n] * 10 + (c - '0');
        } else if (c == ';') {
            if (n < kMaxParams) n++;  // parameters past the tenth are read and not kept
        } else if (c >= 0x3A && c <= 0x3F) {
            foreign = true;
        } else if (c >= 0x20 && c <= 0x2F) {
            foreign = true;
        } else if (c >= 0x40 && c <= 0x7E) {
            if (!foreign) control_sequence(c, p, n < kMaxParams ? n + 1 : kMaxParams);
            return -1;
        } else {
            return c;
        }
    }
}

// A control string (ESC ] title, ESC P device control ...), dropped up to
// its end: BEL, or ESC that begins the string terminator.
int skip_control_string() {
    for (int k = 0; k < kControlStringMax; k++) {
        int c = next_seq_char();
        if (c < 0 || c == 7) return -1;
        if (c == KEY_CODE_ESC) return c;
    }
    return -1;
}

// One sequence after ESC: -1 when it was taken or dropped, else the
// character that broke it off.
int read_sequence() {
    int c = next_seq_char();
    if (c < 0) return -1;
    if (c == '[') return read_control_sequence();
    if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') return skip_control_string();
    while (c >= 0x20 && c <= 0x2F) {  // intermediates, as in ESC ( B
        c = next_seq_char();
        if (c < 0) return -1;
    }
    if (c >= 0x30 && c <= 0x7E) return -1;  // a sequence we do not know: dropped
    return c;
}

void send_key(int key) {
    ComPutc(char(key & 0xFF));
    if (indx.echo) put_ch(key & 0xFF);
    CheckStatus();
    CheckError();
}

uint8_t next_in(uint8_t value, int count) { return uint8_t((value + 1) % count); }

}  // namespace

void term_reset() {
    indx = term_defaults;
    term_row = term_col = 0;
    saved_row = saved_col = 0;
    sgr_attr = term_attr = ATTR_NORMAL;
    held_key = 0;
    floopback = 0;
    last_error = 0;
    last_status = -1;
}

int term_read_settings(TERM_SETTINGS* s) {
    FILE* f = dos_fopen(term_ini, "rb");
    if (!f) return 0;
    uint8_t b[TERM_SETTINGS_SIZE + 1];
    size_t got = fread(b, 1, sizeof b, f);
    fclose(f);
    *s = term_defaults;
    if (got != TERM_SETTINGS_SIZE) return 1;
    // A value outside its list is the default for that field.
    auto field = [&](int k, int count, uint8_t fallback) { return b[k] < count ? b[k] : fallback; };
    s->port = field(0, 4, term_defaults.port);
    s->rate = field(1, 9, term_defaults.rate);
    s->framing = field(2, 2, term_defaults.framing);
    s->ansi = field(3, 2, term_defaults.ansi);
    s->handshake = field(4, 4, term_defaults.handshake);
    s->linefeed = field(5, 2, term_defaults.linefeed);
    s->echo = field(6, 2, term_defaults.echo);
    return 1;
}

int term_write_settings(const TERM_SETTINGS& s) {
    const uint8_t b[TERM_SETTINGS_SIZE] = {s.port, s.rate, s.framing, s.ansi, s.handshake, s.linefeed, s.echo};
    return dos_write_file_atomic(term_ini, b, sizeof b);
}

void Get_Cursor_Pos(int& row, int& col) {
    const VideoMemory& v = video();
    row = v.cursor_row;
    col = v.cursor_col;
}

void NewParam() {
    char buf[100];
    status_settings(buf, sizeof buf);
    putfmstr(STATUS_ROW, 1, buf, ATTR_STATUS);
    locate(term_row, term_col);
}

void put_ch(int ch) {
    ch &= 0xFF;
    int row = term_row, col = term_col;
    switch (ch) {
    case '\r':
        col = 0;
        if (indx.linefeed) next_line(row);
        break;
    case '\n': next_line(row); break;
    case '\b':
        // Destructive: the character before the cursor is blanked.
        if (col > 0) col--;
        putcolchr(row, col, ' ', ATTR_NORMAL);
        break;
    case 7: tty_putc(7); break;
    case '\t':
        do putcolchr(row, col++, ' ', term_attr);
        while (col % 8 != 0 && col < 80);
        if (col >= 80) {
            col = 0;
            next_line(row);
        }
        break;
    case 0: break;  // fill characters show nothing
    default:
        putcolchr(row, col, ch, term_attr);
        if (++col >= 80) {
            col = 0;
            next_line(row);
        }
        break;
    }
    locate(row, col);
    Get_Cursor_Pos(term_row, term_col);
}

void Ansi() {
    int c = KEY_CODE_ESC;
    while (c == KEY_CODE_ESC) c = read_sequence();
    if (c >= 0) put_ch(c);
}

void CheckError() {
    uint16_t e = ComError();
    if (ComLineDown()) e |= LINE_DOWN;
    if (e == last_error) return;
    if (e == 0 && ticks_since(error_since) < kErrorHoldTicks) return;
    last_error = e;
    error_since = SystemTime();
    show_error_field(error_text(e));
}

void CheckStatus() {
    int s = ComStatus();
    if (s == last_status) return;
    last_status = s;
    for (int i = 0; i < 4; i++) putcolchr(STATUS_ROW, kLineCols[i], (s & kLineBits[i]) ? '1' : '0', ATTR_STATUS);
}

void Init() {
    term_read_settings(&indx);
    clear_screen();
    draw_status_line();
    open_port();
}

void Uninit() {
    if (term_write_settings(indx) != 0) {
        char message[120];
        snprintf(message, sizeof message, "Cannot write %s: %s", term_ini, strerror(errno));
        PutError(message, 10);
    }
    ComClose();
}

void term_main() {
    term_row = term_col = 0;
    held_key = 0;
    cursor(6, 7);
    Init();
    locate(term_row, term_col);
    floopback = 0;
    for (;;) {
        while (!held_key && !bufready()) {
            bool took = false;
            if (ComLenRx() > 0) {
                int c = ComGetc();
                if (c == KEY_CODE_ESC && indx.ansi)
                    Ansi();
                else
                    put_ch(c);
                took = true;
            }
            CheckError();
            CheckStatus();
            locate(term_row, term_col);
            if (!took) clock_idle();
        }
        int key = held_key ? held_key : readkey();
        held_key = 0;
        switch (key) {
        case KEY_CODE_ALT_X:
            Uninit();
            clear_screen();
            cursor(1, 0);
            return;
        case KEY_CODE_ALT_C:
            indx.port = next_in(indx.port, 4);
            open_port();
            NewParam();
            break;
        case KEY_CODE_ALT_B:
            indx.rate = next_in(indx.rate, 9);
            ComBaud(kRateDivisors[indx.rate]);
            tell_refused(kRateNames[indx.rate]);
            NewParam();
            break;
        case KEY_CODE_ALT_M:
            indx.framing = next_in(indx.framing, 2);
            ComMode(kFramingLcr[indx.framing]);
            tell_refused(kFramingNames[indx.framing]);
            NewParam();
            break;
        case KEY_CODE_ALT_H:
            indx.handshake = next_in(indx.handshake, 4);
            ComHandshake(kHandshakeFlags[indx.handshake], kThreshold);
            NewParam();
            break;
        case KEY_CODE_ALT_A:
            indx.ansi = next_in(indx.ansi, 2);
            NewParam();
            break;
        case KEY_CODE_ALT_N:
            indx.linefeed = next_in(indx.linefeed, 2);
            NewParam();
            break;
        case KEY_CODE_ALT_E: indx.echo = next_in(indx.echo, 2); break;
        case KEY_CODE_ALT_L:
            if (!floopback) {
                ComMcr(1, MC_LOOP);
                ComMcr(1, MC_RTS | MC_DTR | MC_OUT1);
                floopback = 1;
            } else {
                open_port();
            }
            break;
        default: send_key(key); break;
        }
        locate(term_row, term_col);
    }
}
