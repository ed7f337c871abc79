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
    ATTR_CYAN_ON_BLUE = 0x13,
    ATTR_BROWN_ON_BLUE = 0x16,
    ATTR_WHITE_ON_BLUE = 0x17,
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
void cursor(int start, int end);  // (1,0) hidden, (6,7) underline, (4,7) half, (1,7) block
void clear_screen();
void locate(int row, int col);
void putchr(int ch, int attr);
uint16_t readscrn(int row, int col);
void putcolchr(int row, int col, int ch, int attr);
void lineclr(int row, int col, int count);
// direction 0 up, 1 down; 0 lines or lines >= rows blanks the rectangle
void Vertical_Scroll(int lines, int top, int left, int height, int width, int direction, int attr);

// Saved screen rectangles, strictly last in, first out.
struct ScrnList {
    int16_t top, left, rows, cols;
    uint16_t* cells;
    ScrnList* prev;
};
extern ScrnList* Scrns;
void save_scrn(int top, int left, int height, int width);
void rest_scrn();

// ---- Text output ----------------------------------------------------------
void putstr(int row, int col, const char* text, int attr);
int putcstr(int row, int left, int right, const char* text, int attr);
void putjstr(int row, int col, const char* text, int attr, int width);
void putbstr(int row, int col, int width, const char* text, int attr);
void putwstr(int row, int col, int last_row, int last_col, const char* text, int attr);
void putstrlf(int row, int col, const char* text, int attr);
void putsnstr(int row, int col, int start, int count, const char* text, int attr);
void putfmstr(int row, int col, const char* text, int attr);
void updatestr(int start_col, int row, int col, const char* text);

// ---- Boxes and lines ------------------------------------------------------
void box1(int top, int left, int height, int width, int attr);
void box2(int top, int left, int height, int width, int attr);
void hline1(int row, int first, int last, int attr, int end_type);
void hline1(int row, int first, int last, int attr, int left_ch, int right_ch);
void hline2(int row, int first, int last, int attr, int end_type);
void vline1(int col, int first, int last, int attr, int end_type);
void vline2(int col, int first, int last, int attr, int end_type);

// ---- Keyboard and time ----------------------------------------------------
int bufready();
int readkey();
void flushkey();
uint32_t SystemTime();
void delay(float seconds);
void DateTime();  // fills DATE and TIME
void GetDate();   // fills DATE only
void GetTime();   // fills TIME only
int isnum(int ch);

// ---- Printer (port 0 = LPT1, 1 = LPT2, 2 = LPT3) --------------------------
int printer_write(int port, const char* text);  // 1 done, -1 aborted
void printer_cr(int port);
void printer_lfcr(int port);
void printer_terminate(int port);

// ---- Menus ------------------------------------------------------------------
struct _MENU_ITEM_ {
    const char* text;
    int16_t hot;
    int16_t enabled;
};
// 1 when the handler returned non-zero, 0 for the leave item or a Q hot key,
// -1 on ESC.
int menu(const _MENU_ITEM_* items, const char* title, int n, int (*handler)(int));
int PulldownMenu(int row, int col, const char* const* texts, int n);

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
void form_draw_field(const FORM& form, int field, bool current);
// Moves the highlight from field `current` (already drawn current); a chosen
// field below `exits` goes to `choose`, a hot letter highlighting it first.
// Returns the exit field chosen, or -1 for ESC.
int form_run(const FORM& form, int current, void (*choose)(int field));

// ---- Line editor and dialogs -----------------------------------------------
int getstr(int row, int col, char* text, int width, int* cursor_col, int attr, int first);
int get_prompt_string(int row, int col, char* text, int width);
int get_string(int row, int col, char* text);
double get_float(int row, int col, int* status);
int DialogGetFloat(int row, int col, char* text, int width, int first);
int IntDialogBox(int row, int col, const char* prompt, int* status);
int get_int_combo(const char* title, int16_t* values, int n, int (*validator)(int));
void IntList(int row, int col, const int16_t* values, int n);
int ChoicesDialogBox(const char* title, char** choices, int n);
int GetYN();
int GetPopupYN(int row, int col, const char* prompt);
void PutError(const char* message, int row);
int ErrorPrompt(const char* message, int row, const char* prompt, const char* keys, int n);
void PutMessage(const char* text, int row);

// ---- String tests and helpers -----------------------------------------------
int is_numeric(const char* text);
const char* leading_spc_off(const char* text);
char* leading_spc_off(char* text);
const char* extract_data(const char* text, int ch);
const char* LastDot(const char* text, int ch);
char* expandstr(const char* src, char* dst);
int DOSfilechr(int ch);
int isfilestr(const char* text);
int isfilename(const char* name, int allow_dir);
// Appends the printf-formatted text, however long, to out.
void appendf(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
