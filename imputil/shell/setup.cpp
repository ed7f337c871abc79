// The communication setup screen: the analyzer model, the serial port and its
// rate, the printer port and the data delimiter of the configuration record.
#include "imputil/shell/setup.h"

#include "imputil/core/config.h"
#include "console/dos_bios.h"
#include "platform/keyboard.h"
#include "platform/printer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Lets the operator edit the configuration record through a form of five values and two buttons.
// Choices go straight into Deft_Conf as indexes into the tables below, and the form is redrawn
// from the record after each one. configuration therefore copies the record before the form runs,
// writes it to the file on Accept, and puts the copy back otherwise.
const char* const kModels[] = {"7300", "7300B"};
const char* const kPorts[] = {"COM1", "COM2"};
// The order matters: baud_index points into this table, and the 7300's menu is its tail from index
// 3 on.
const char* const kBauds[] = {"19200", "9600", "4800", "2400", "1200"};
const char* const kPrinters[] = {"LPT1", "LPT2", "LPT3"};
const char* const kDelimiters[] = {"SPACE", "TAB", "COMMA"};

// The position of a value here is also its case number in value_text and ConfigHandler and its
// place in kValueWidth, so all four must change together.
const FORM_FIELD kEntries[7] = {
    {"Kavren Impedance Analyzer Model", 7, 12, 45, 0},
    {"Com (host) Port", 9, 12, 29, 0},
    {"Baud Rate", 11, 12, 23, 0},
    {"Printer Port", 13, 12, 26, 0},
    {"Data Delimiter", 15, 12, 29, 0},
    {"Accept", 17, 22, -1, 0},
    {"Cancel", 17, 33, -1, 5},
};
// Index of "Accept" in kEntries; configuration compares the result of form_run with it.
constexpr int ACCEPT = 5;
// Columns blanked before each value is written.
const int kValueWidth[5] = {5, 6, 7, 5, 6};

const FORM kForm = {kEntries, 7, ACCEPT, {ATTR_LCYAN, ATTR_LRED, ATTR_HIGHLIGHT, ATTR_HIGHLIGHT},
                    false, false};

// All the values are redrawn, not just the chosen one, because a new model can change the baud
// rate too.
void choose_entry(int e) {
    ConfigHandler(e);
    RefreshConfig();
}

// Where Accept says what it saved: under the main menu, until the next
// item is chosen.
constexpr int kNoteRow = 20, kNoteCol = 28, kNoteWidth = 50;

// The indexes are used unchecked, so the record must hold values within the tables.
const char* value_text(int e) {
    switch (e) {
    case 0: return kModels[Deft_Conf.model];
    case 1: return kPorts[Deft_Conf.host_port];
    case 2: return kBauds[Deft_Conf.baud_index];
    case 3: return kPrinters[Deft_Conf.printer];
    default: return kDelimiters[Deft_Conf.delimiter];
    }
}

}  // namespace

// The old value is blanked first because the new one may be shorter: "7300" written over "7300B"
// would leave the B standing.
void RefreshConfig() {
    for (int e = 0; e < 5; e++) {
        const FORM_FIELD& en = kEntries[e];
        for (int c = 0; c < kValueWidth[e]; c++) putcolchr(en.row, en.value_col + c, ' ', ATTR_NORMAL);
        putstr(en.row, en.value_col, value_text(e), ATTR_WHITE);
    }
}

// Opens the menu of one value at that value's place on the form. A negative answer from the menu
// leaves the record as it was.
void ConfigHandler(int field) {
    const FORM_FIELD& en = kEntries[field];
    int r;
    switch (field) {
    case 0:
        r = PulldownMenu(en.row, en.value_col, kModels, 2);
        if (r < 0) return;
        Deft_Conf.model = int16_t(r);
        // The 7300 runs only at 2400 and 1200 baud, the 7300B at 19200-4800
        // as well: keep the rate within what the chosen model can do.
        keep_7300_rate(&Deft_Conf);
        // Choosing the 7300B moves a rate of 2400 or 1200 (index 3 or 4) to 19200, while 4800
        // (index 2) stays. The slower rates can still be picked afterwards from the full baud
        // menu.
        if (Deft_Conf.model == 1 && Deft_Conf.baud_index > 2) Deft_Conf.baud_index = 0;
        return;
    case 1:
        r = PulldownMenu(en.row, en.value_col, kPorts, 2);
        if (r >= 0) Deft_Conf.host_port = int16_t(r);
        return;
    case 2:
        if (Deft_Conf.model == 0) {
            // The menu counts from 0 within the two rates it shows, so 3 is added back: answer 1
            // is stored as 4, which is 1200.
            r = PulldownMenu(en.row, en.value_col, kBauds + 3, 2);
            if (r >= 0) Deft_Conf.baud_index = int16_t(r + 3);
        } else {
            r = PulldownMenu(en.row, en.value_col, kBauds, 5);
            if (r >= 0) Deft_Conf.baud_index = int16_t(r);
        }
        return;
    case 3:
        r = PulldownMenu(en.row, en.value_col, kPrinters, 3);
        if (r < 0) return;
        // The port is probed before it is stored, so one that times out leaves the earlier printer
        // setting in place.
        if (lpt_status(r) & LPT_TIMEOUT) {
            char msg[40];
            snprintf(msg, sizeof msg, "LPT%d not available", r + 1);
            PutError(msg, 10);
            return;
        }
        Deft_Conf.printer = int16_t(r);
        return;
    case 4:
        r = PulldownMenu(en.row, en.value_col, kDelimiters, 3);
        if (r >= 0) Deft_Conf.delimiter = int16_t(r);
        return;
    }
}

void clear_setup_note() { PutNote(kNoteRow, kNoteCol, kNoteWidth, ""); }

int configuration() {
    // Needed because ConfigHandler changes the live record while the form is still open.
    CONFIG_STRUCT backup = Deft_Conf;
    save_scrn(5, 10, 14, 50);
    Vertical_Scroll(0, 5, 10, 14, 50, 0, ATTR_NORMAL);
    box2(5, 10, 14, 50, ATTR_WHITE);
    putcstr(5, 10, 60, " Communication Setup ", ATTR_LMAGENTA);
    for (int e = 0; e < 7; e++) form_draw_field(kForm, e, false);
    RefreshConfig();
    form_draw_field(kForm, 0, true);
    if (form_run(kForm, 0, choose_entry) == ACCEPT) {
        // The screen is restored before the error or the note is shown, so that they appear over
        // the main menu and are not wiped by the restoring.
        rest_scrn();
        if (!Save_New_Config()) {
            char msg[76];
            // errno has to come straight from the failed save, so no other call belongs in
            // between. The new settings stay in force for this run although they were not stored.
            snprintf(msg, sizeof msg, "The settings could not be saved to %s: %s", config_file,
                     strerror(errno));
            PutError(msg, 10);
        } else {
            PutNote(kNoteRow, kNoteCol, kNoteWidth, (std::string("Setup saved in ") + config_file).c_str());
        }
        return 1;
    }
    // Any result but Accept undoes every choice made on the form, including a rate changed along
    // with the model.
    Deft_Conf = backup;
    rest_scrn();
    return 1;
}
