// The console toolkit shared by imputil, 7300drv and portdiag: the 80x25
// colour text screen, boxes and lines, saved screen rectangles, keyboard,
// tick delays, printer output, menus, the line editor, dialogs, message
// boxes and the string tests that decide what input the system accepts.
//
// Coordinates are (row, column); a rectangle (top, left, height, width)
// covers rows top..top+height and columns left..left+width, both inclusive.
#pragma once
#include <cstdint>
#include <string>

#include "platform/keyboard.h"  // the KEY_CODE_* names of readkey's codes

// ---- Colour attributes used across the system --------------------------
enum {
    ATTR_NORMAL = 7,
    ATTR_BLUE = 1,
    ATTR_GREEN = 2,
    ATTR_CYAN = 3,
    ATTR_RED = 4,
    ATTR_MAGENTA = 5,
    ATTR_BROWN = 6,
    ATTR_LBLUE = 9,
    ATTR_LGREEN = 10,
    ATTR_LCYAN = 11,
    ATTR_LRED = 12,
    ATTR_LMAGENTA = 13,
    ATTR_YELLOW = 14,
    ATTR_WHITE = 15,
    ATTR_GREEN_ON_BLUE = 0x12,
    ATTR_CYAN_ON_BLUE = 0x13,
    ATTR_MAGENTA_ON_BLUE = 0x15,
    ATTR_BROWN_ON_BLUE = 0x16,
    ATTR_WHITE_ON_BLUE = 0x17,
    ATTR_YELLOW_ON_BLUE = 0x1E,
    ATTR_BWHITE_ON_BLUE = 0x1F,
    ATTR_BLACK_ON_GREEN = 0x20,
    ATTR_HIGHLIGHT = 0x70,
    ATTR_BLUE_ON_WHITE = 0x71,
    ATTR_BLINK_CYAN = 0x83,
    ATTR_BLINK_RED = 0x84,
    ATTR_BLINK_LGREEN = 0x8A,
    ATTR_BLINK_BWHITE = 0x8F,
};

// ---- Date and time of the latest measurement ---------------------------
struct DATE_REC {
    uint8_t day;
    uint8_t month;
    uint16_t year;
};
struct TIME_REC {
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t hundredths;
};
extern DATE_REC DATE;
extern TIME_REC TIME;

// ---- Cursor and screen ---------------------------------------------------
// Sets the cursor's shape by its scan lines: (1,0) hidden, (6,7) underline,
// (4,7) half block, (1,7) full block.
void cursor(int start, int end);
// Blanks the whole screen (attribute 7) and puts the cursor at (0, 0).
void clear_screen();
// Moves the cursor to (row, col); a place off the screen makes writes vanish.
void locate(int row, int col);
// Writes one character with its attribute at the cursor, which stays put.
void putchr(int ch, int attr);
// Moves the cursor to (row, col) and returns that cell: attribute << 8 | char.
uint16_t readscrn(int row, int col);
// Writes one character with its attribute at (row, col).
void putcolchr(int row, int col, int ch, int attr);
// Blanks `count` cells from (row, col) in attribute 7; the cursor ends at (row, col).
void lineclr(int row, int col, int count);
// Scrolls the rectangle `lines` rows up (direction 0) or down (1), filling
// with blanks of `attr`; 0 lines, or as many as it has rows, blanks it.
void Vertical_Scroll(int lines, int top, int left, int height, int width, int direction, int attr);

// Saved screen rectangles, strictly last in, first out.
struct ScrnList {
    int16_t top, left, rows, cols;
    uint16_t* cells;
    ScrnList* prev;
};
extern ScrnList* Scrns;  // the most recent saved rectangle, or null
// Pushes a copy of the rectangle's cells onto Scrns.
void save_scrn(int top, int left, int height, int width);
// Pops the most recent rectangle and writes it back; nothing when none is saved.
void rest_scrn();

// ---- Text output ----------------------------------------------------------
// Writes text from (row, col); CR or LF starts the next row at col, and past
// column 78 it goes on at column 2 of the next row. The cursor ends after it.
void putstr(int row, int col, const char* text, int attr);
// Writes text centred between columns left and right; returns its first column.
int putcstr(int row, int left, int right, const char* text, int attr);
// Writes text and pads it with blanks of `attr` to `width` columns.
void putjstr(int row, int col, const char* text, int attr, int width);
// Writes text on one row, blank-padded to `width`; the cursor ends after the padding.
void putbstr(int row, int col, int width, const char* text, int attr);
// Writes text clipped to the rectangle up to (last_row, last_col); LF starts a row.
void putwstr(int row, int col, int last_row, int last_col, const char* text, int attr);
// As putstr, but stops at the first CR or LF.
void putstrlf(int row, int col, const char* text, int attr);
// Writes `count` characters of text from index `start`, blank-padded to `count`.
void putsnstr(int row, int col, int start, int count, const char* text, int attr);
// Writes text whose LF starts the next row at col; nothing wraps.
void putfmstr(int row, int col, const char* text, int attr);
// The line editor's redraw: text from (row, col) in attribute 7, wrapping
// after column 77 to start_col, then an underscore.
void updatestr(int start_col, int row, int col, const char* text);

// ---- Boxes and lines ------------------------------------------------------
// Frame of single (box1) or double (box2) lines with corners at rows top and
// top+height and columns left and left+width.
void box1(int top, int left, int height, int width, int attr);
void box2(int top, int left, int height, int width, int attr);
// Single or double horizontal line from column first to last; end_type puts
// corners at its ends: 1 bottom corners, 2 top corners, 3 tees, 0 none.
void hline1(int row, int first, int last, int attr, int end_type);
void hline2(int row, int first, int last, int attr, int end_type);
// Single horizontal line with the given end characters.
void hline1(int row, int first, int last, int attr, int left_ch, int right_ch);
// Single or double vertical line from row first to last; end_type puts
// corners at its ends: 1 left corners, 2 right corners, 3 tees, 0 none.
void vline1(int col, int first, int last, int attr, int end_type);
void vline2(int col, int first, int last, int attr, int end_type);

// ---- Keyboard and time ----------------------------------------------------
// 1 when a key is waiting, else 0.
int bufready();
// Waits for a key and returns its code (a KEY_CODE_* or the character).
int readkey();
// Drops the keys typed so far.
void flushkey();
// Ticks since midnight, 18.2 a second.
uint32_t SystemTime();
// Shows the screen and waits the given time on the tick clock.
void delay(float seconds);
void DateTime();  // fills DATE and TIME
void GetDate();   // fills DATE only
void GetTime();   // fills TIME only
// 1 when ch may appear in a number: a digit, '.', 'e', 'E', '+' or '-'.
int isnum(int ch);

// ---- Printer (port 0 = LPT1, 1 = LPT2, 2 = LPT3) --------------------------
// Sends text; a printer that does not answer offers Retry or Abort. Returns
// 1 when done, -1 when the operator aborted.
int printer_write(int port, const char* text);
void printer_cr(int port);         // sends CR
void printer_lfcr(int port);       // sends LF and CR
int printer_terminate(int port);   // sends the NUL that ends a print-out; 1 when it was handed over whole

// ---- Menus ------------------------------------------------------------------
struct _MENU_ITEM_ {
    const char* text;
    int16_t hot;      // index of the hot letter in the text
    int16_t enabled;
};
// Framed, centred menu of n items, the last one the leave item; the handler
// gets the index of the item chosen with Enter or its hot letter. Returns 1
// when the handler returned non-zero, 0 for the leave item or a Q hot key,
// -1 on ESC.
int menu(const _MENU_ITEM_* items, const char* title, int n, int (*handler)(int));
// Small list at (row, col) chosen with Up, Down and Enter; returns the index
// chosen, or -1 on ESC.
int PulldownMenu(int row, int col, const char* const* texts, int n);

// ---- Scrolling list windows -------------------------------------------------
// `rows` lines from row `top` show entries first..first+rows-1 of a list, the
// current one highlighted by the caller. When the current entry moves past
// an edge, columns left..left+width-1 of the window scroll by one line.
struct SCROLL_WINDOW {
    int top, left, width, rows;
    int first, cur;
};
// Makes `to` current, scrolling one line when it lies outside the window;
// returns the entry that was current (the caller redraws both).
int scroll_window_to(SCROLL_WINDOW* w, int to);
int scroll_window_row(const SCROLL_WINDOW& w, int entry);    // the entry's screen row
bool scroll_window_shows(const SCROLL_WINDOW& w, int entry); // whether it is in the window

// ---- Field-list forms --------------------------------------------------------
// A screen of labelled fields, one highlighted, chosen with Enter or with the
// hot letter of its label (either case).
struct FORM_FIELD {
    const char* label;
    int16_t row, col;   // where the label stands
    int16_t value_col;  // where the field's value is shown; -1 for a button
    int16_t hot;        // index of the hot letter in the label
};
struct FORM_LOOK {
    int16_t label, hot;                  // a field that is not current
    int16_t current, current_hot;        // the current field
};
struct FORM {
    const FORM_FIELD* fields;
    int n;
    int exits;        // fields from this index on end the form when chosen
    FORM_LOOK look;
    bool sideways;    // Left, Right, Tab and Shift-Tab move as Up and Down do
    bool esc_leaves;  // ESC ends the form (otherwise it is ignored)
};
// Draws the field's label in the look of a current or other field.
void form_draw_field(const FORM& form, int field, bool current);
// Moves the highlight from field `current` (already drawn current); a chosen
// field below `exits` goes to `choose`, a hot letter highlighting it first.
// Returns the exit field chosen, or -1 for ESC.
int form_run(const FORM& form, int current, void (*choose)(int field));

// ---- Line editor and dialogs -----------------------------------------------
// Edits text in place in a field of `width` at (row, col), starting with the
// cursor at *cursor_col and, when first > 0, with that key as if typed. Enter,
// Tab, Shift-Tab, Up and Down end the edit (the text is kept, *cursor_col is
// where the cursor stood); ESC ends it as edited so far. Returns the ending key.
int getstr(int row, int col, char* text, int width, int* cursor_col, int attr, int first);
// Offers the text (Enter keeps it, a character starts it anew, another key
// edits it); returns 1 with the text taken, -1 on ESC with the text unchanged.
// The key `aside` (a key that is no character), typed while the text is
// offered, returns PROMPT_ASIDE with the text unchanged and still shown as
// offered, for the caller to do something else first and offer it again.
constexpr int PROMPT_ASIDE = 2;
int get_prompt_string(int row, int col, char* text, int width, int aside = 0);
// Reads up to 30 characters at (row, col) into text, starting with the key
// `first` as if typed when it is a character; 1 on Enter, -1 on ESC.
int get_string(int row, int col, char* text, int first = 0);
// Reads a number in a 12-column field until it is numeric; *status is the
// ending key, or -1 on ESC (the result is then 0).
double get_float(int row, int col, int* status);
// Edits a number in place; `first` is the key that opened the edit (a
// character replaces the text, Backspace or Left starts at its last
// character, Right past its end, -1 at its start). Returns the ending key,
// ESC with the text unchanged.
int DialogGetFloat(int row, int col, char* text, int width, int first);
// Boxed prompt for a number; returns it truncated to 16 bits, *status as get_float.
int IntDialogBox(int row, int col, const char* prompt, int* status);
// Box of n integer values to step through and edit, each checked by the
// validator when there is one. Returns 1 with the values taken on O, 0 on C.
int get_int_combo(const char* title, int16_t* values, int n, int (*validator)(int));
// Box that shows n values to scroll through until ESC.
void IntList(int row, int col, const int16_t* values, int n);
// Numbers the choices 1..n in their first character and waits for one of
// those digits; returns the digit typed ('1'...).
int ChoicesDialogBox(const char* title, char** choices, int n);
// Waits at the cursor for Y or N (either case), echoing it; returns 'Y', 'N' or ESC.
int GetYN();
// Boxed prompt that waits for Y or N; returns 'Y' or 'N' (ESC answers N).
int GetPopupYN(int row, int col, const char* prompt);
// Beeps, shows the message in a box at row and waits for any key. A message
// of several lines (split at LF) takes a row for each.
void PutError(const char* message, int row);
// Tells each work file that had to be made anew (dos_open_work_file) in an
// error box at row 10.
void PutWorkFileNotices();
// Beeps, shows the message and prompt in a box at row and waits for one of
// the first n keys; returns it.
int ErrorPrompt(const char* message, int row, const char* prompt, const char* keys, int n);
// Shows lines of text (split at LF) in a box at row and waits for any key.
void PutMessage(const char* text, int row);
// A one-line note that waits for nothing ("Saved in KAVREN.VOL"): the text
// cut to width, the rest of the width blanked, in light green. The caller
// clears it (an empty text) once it is out of date.
void PutNote(int row, int col, int width, const char* text);

// ---- String tests and helpers -----------------------------------------------
// 1 when text, after leading blanks and up to the next blank, is a decimal
// number with at most one point and one exponent; else 0.
int is_numeric(const char* text);
// The text past its leading blanks and tabs.
const char* leading_spc_off(const char* text);
char* leading_spc_off(char* text);
// The first ch in text, or null.
const char* extract_data(const char* text, int ch);
// The last ch in text after its first character, else the text's end.
const char* LastDot(const char* text, int ch);
// Copies src into dst with tabs expanded to every 8th column and LFs left
// out; returns dst.
char* expandstr(const char* src, char* dst);
// 1 when ch is one of the punctuation characters DOS allows in a file name.
int DOSfilechr(int ch);
// 1 when text holds only letters, digits and those characters.
int isfilestr(const char* text);
// 1 when name is a DOS path (drive, directories, 8-character name with an
// extension); allow_dir also accepts one that ends in a backslash.
int isfilename(const char* name, int allow_dir);
// Appends the printf-formatted text, however long, to out.
void appendf(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
