// The single-case form: one subject typed in, its predictions shown as soon
// as the four numbers are there, saved as a volume-file line or printed.
#include "imputil/volume/single.h"

#include "console/dos_bios.h"
#include "imputil/core/config.h"
#include "imputil/volume/caseform.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/coeff_see.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/volume_output.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/teletype.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr int ITEMS = 9;
constexpr int QUIT = 8;
const FORM_FIELD kItems[ITEMS] = {
    {"Case", 8, 5, 13, 0},    {"Gender", 9, 3, 13, 0}, {"Height", 10, 3, 13, 0},
    {"Weight", 11, 3, 13, 0}, {"Recf", 12, 5, 13, 1},  {"Ricf", 13, 5, 13, 1},
    {"Save", 21, 23, -1, 0},  {"Print", 21, 31, -1, 0}, {"Quit", 21, 41, -1, 0},
};
const FORM kForm = {kItems, ITEMS, QUIT, {ATTR_LCYAN, ATTR_LRED, ATTR_HIGHLIGHT, ATTR_HIGHLIGHT},
                    true, true};

// A number of the form and the text after it ("" or " %").
void put_value(int row, int col, double v, const char* unit = "") {
    putstr(row, col, (Field_Number(or_zero(v)) + unit).c_str(), ATTR_WHITE);
}

// The date and time as the standard text form has them, with its line feed.
std::string date_text() {
    ClockDateTime now = clock_now();
    std::tm t{};
    t.tm_year = now.year - 1900;
    t.tm_mon = now.month - 1;
    t.tm_mday = now.day;
    t.tm_hour = now.hour;
    t.tm_min = now.minute;
    t.tm_sec = now.second;
    t.tm_isdst = -1;
    std::mktime(&t);
    static const char* const days[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buf[64];
    snprintf(buf, sizeof buf, "%s %s%3d %02d:%02d:%02d %d\n", days[(t.tm_wday + 7) % 7],
             months[(now.month + 11) % 12], now.day, now.hour, now.minute, now.second, now.year);
    return buf;
}

// Whether the form shows predictions of the subject as it stands: only
// after a computation that gave all of them, with coefficients that loaded.
bool coeff_loaded = false;
bool predicted = false;
// The equations' own error of the coefficients loaded, where "coeff.see"
// gives it for them: the ± of a prediction for a new subject. A typed Recf
// and Ricf carry no error of their own, so it is the whole ±.
COEFF_SEE form_see;

// The ± of prediction q (0 Vecf, 1 Vtbw, 2 FFM) of the subject: false where
// the equation's error is unknown.
bool prediction_pm(int q, double* pm) { return Coeff_See_Total(form_see, q, input_sheet[0].gender, 0.0, pm); }

// The ± beside the predictions, the rows and the unit of each.
// Under them, row 20 inside the frame, what they are or that they are unknown.
constexpr int kPmCol = 32, kPmRow = 20, kPmWidth = 74;
const char* const kPmUnit[3] = {"L", "L", "kg"};

void print_line(int port, const std::string& text) {
    printer_write(port, text.c_str());
    printer_lfcr(port);
}

// A report line of a label and a number in the printf format given.
void print_value(int port, const char* label, const char* format, double value) {
    std::string s = label;
    appendf(&s, format, value);
    print_line(port, s);
}

}  // namespace

void put_dash(int16_t row, int16_t col, int16_t count) {
    locate(row, col);
    for (int i = 0; i < count; i++) tty_putc('_');
}

void RefreshDataRecord() {
    const RECORD& r = input_sheet[0];
    const PREDICT& p = predict[0];
    for (int row = 8; row <= 13; row++) lineclr(row, 13, 12);
    if (r.id) putstr(8, 13, r.id, ATTR_WHITE);
    putstr(9, 13, r.gender == 0 ? "MALE" : "FEMALE", ATTR_WHITE);
    put_value(10, 13, r.height);
    put_value(11, 13, r.weight);
    put_value(12, 13, r.recf);
    put_value(13, 13, r.ricf);
    int last = fFFMcal == 'Y' ? 19 : 16;
    for (int row = 15; row <= last; row++) lineclr(row, 20, 12);
    for (int row = 15; row <= 17; row++) lineclr(row, kPmCol, 12);
    lineclr(kPmRow, 3, kPmWidth);
    // Nothing computed for this subject: no number of another one.
    if (!predicted) return;
    put_value(15, 20, p.vecf);
    put_value(16, 20, p.vtbw);
    if (fFFMcal == 'Y') {
        put_value(17, 20, p.ffm);
        put_value(18, 20, p.fat);
        put_value(19, 20, p.pct_fat, " %");
    }
    bool unknown = false;
    for (int q = 0; q < (fFFMcal == 'Y' ? 3 : 2); q++) {
        double pm;
        if (!prediction_pm(q, &pm)) {
            unknown = true;
            continue;
        }
        char text[40];
        snprintf(text, sizeof text, "\361%.2f %s", pm, kPmUnit[q]);
        putstr(15 + q, kPmCol, text, ATTR_WHITE);
    }
    std::string legend = unknown ? coeff_see_unknown : "(\361 the equations' error: 1 SD for a new subject)";
    putstr(kPmRow, 3, legend.c_str(), ATTR_NORMAL);
}

namespace {
// The row inside the form's frame, below the commands, that tells of a save.
constexpr int kNoteRow = 22, kNoteCol = 3, kNoteWidth = 74;
}  // namespace

int SingleCaseHandler(int item) {
    RECORD& r = input_sheet[0];
    PutNote(kNoteRow, kNoteCol, kNoteWidth, "");  // the last save's note is out of date
    switch (item) {
    case 0: {
        lineclr(8, 13, 64);
        cursor(1, 7);
        char text[40] = "";
        if (r.id) snprintf(text, 31, "%s", r.id);
        if (get_string(8, 13, text) == 1 && text[0]) {
            delete[] r.id;
            r.id = new char[strlen(text) + 1];
            strcpy(r.id, text);
        }
        cursor(1, 0);
        break;
    }
    case 1: {
        static const char* const genders[2] = {"Male", "Female"};
        int choice = PulldownMenu(9, 13, genders, 2);
        if (choice == 0 || choice == 1) r.gender = int16_t(choice);
        break;
    }
    case 2:
    case 3:
    case 4:
    case 5: {
        const FORM_FIELD& it = kItems[item];
        lineclr(it.row, it.value_col, 11);
        int status = 0;
        double v = get_float_field(it.row, 13, &status);
        if (status > 0) {
            double value = double(float(v));
            if (item == 2) r.height = value;
            if (item == 3) r.weight = value;
            if (item == 4) r.recf = value;
            if (item == 5) r.ricf = value;
        }
        break;
    }
    case 6:
        Save_Data();
        return 0;
    case 7:
        print_vol_info();
        return 0;
    default:
        return 0;
    }
    // A number set back to zero leaves the subject incomplete: the
    // predictions of its earlier numbers are no longer its own.
    predicted = false;
    if (coeff_loaded && r.recf != 0.0 && r.weight != 0.0 && r.ricf != 0.0 && r.height != 0.0) {
        Recal_Predicted();
        predicted = Subject_Computed(0);
    }
    RefreshDataRecord();
    return 0;
}

std::string Single_Case_Line(char d) {
    const RECORD& r = input_sheet[0];
    // Predictions not computed are written as 0.00, as the sheet's rows are.
    const PREDICT p = predicted ? predict[0] : PREDICT{};
    std::string line;
    // A case without identifier keeps its place in the line as "" so the
    // sheet reader still finds fourteen columns.
    if (!r.id || !r.id[0]) {
        line = "\"\"";
    } else {
        std::string buf(2 * strlen(r.id) + 3, '\0');
        line = insertquote(r.id, buf.data());
    }
    appendf(&line, "%c%d%c%5.1f%c%5.1f%c%6.1f%c%7.1f", d, r.gender, d, r.height, d, r.weight, d,
            r.recf, d, r.ricf);
    appendf(&line, "%c%5.2f%c%6.2f%c%5.1f", d, r.vecf, d, r.vtbw, d, r.ffm);
    appendf(&line, "%c%5.2f%c%6.2f%c%5.1f", d, or_zero(p.vecf), d, or_zero(p.vtbw), d,
            or_zero(p.ffm));
    appendf(&line, "%c%5.1f%c%5.1f\n", d, or_zero(p.fat), d, or_zero(p.pct_fat));
    return line;
}

void Save_Data() {
    char mode[2] = "";
    if (SaveModelPrompt(mode) < 0) return;
    std::string line = Single_Case_Line(delimiter_char(Deft_Conf.delimiter));
    if (!Write_Text_File(Deft_Conf.volume_file, line, mode[0] == 'a')) {
        PutError("Can't open output file!", 10);
        return;
    }
    PutNote(kNoteRow, kNoteCol, kNoteWidth, (std::string("Case saved in ") + Deft_Conf.volume_file).c_str());
}

void print_vol_info() {
    int port = Deft_Conf.printer;
    while (lpt_status(port) != (LPT_SELECTED | LPT_NOT_BUSY)) {
        putcstr(24, 0, 79, "Printer is not ready; Please correct, and then press any key.",
                ATTR_BLINK_RED);
        int key = readkey();
        lineclr(24, 0, 80);
        if (key == KEY_CODE_ESC) return;
    }
    putstr(24, 1, "Please wait...", ATTR_LGREEN);
    delay(0.2f);

    const RECORD& r = input_sheet[0];
    const PREDICT& p = predict[0];
    print_line(port, "   Printed " + date_text());
    print_line(port, std::string("Case ID : ") + (r.id ? r.id : ""));
    print_line(port, std::string("Gender  : ") + (r.gender == 0 ? "MALE" : "FEMALE"));
    print_value(port, "Height  : ", "%6.2f cm", r.height);
    print_value(port, "Weight  : ", "%6.2f Kg", r.weight);
    print_value(port, "Recf    : ", "%6.2f", r.recf);
    print_value(port, "Ricf    : ", "%6.2f", r.ricf);
    print_line(port, "----------------------------");
    // Predictions that were not computed are left blank.
    if (predicted) {
        print_value(port, "Predicted Vecf : ", "%6.2f", or_zero(p.vecf));
        print_value(port, "Predicted Vtbw : ", "%6.2f", or_zero(p.vtbw));
        print_value(port, "Predicted FFM  : ", "%6.2f", or_zero(p.ffm));
        print_value(port, "Fat Weight     : ", "%6.2f", or_zero(p.fat));
        print_value(port, "Percent Fat    : ", "%6.2f %%", or_zero(p.pct_fat));
        // Each prediction's ± for a new subject, after the report's own lines.
        std::string pm;
        bool unknown = false;
        for (int q = 0; q < 3; q++) {
            double v;
            static const char* const names[3] = {"Vecf", "Vtbw", "FFM"};
            if (prediction_pm(q, &v))
                appendf(&pm, "%s %s %.2f %s", pm.empty() ? "" : ",", names[q], v, kPmUnit[q]);
            else
                unknown = true;
        }
        if (!pm.empty()) print_line(port, "Error for a new subject (1 SD):" + pm);
        if (unknown) print_line(port, coeff_see_unknown);
    } else {
        for (const char* label : {"Predicted Vecf : ", "Predicted Vtbw : ", "Predicted FFM  : ",
                                  "Fat Weight     : ", "Percent Fat    : "})
            print_line(port, label);
    }
    printer_terminate(port);
    lineclr(24, 0, 25);
}

void Single_Record_Cal() {
    if (!input_sheet || !predict) return;
    fFFMcal = int16_t(GetPopupYN(10, 22, "Compute FFM and %fat ?(y/n) "));
    if (fFFMcal == 'Y') PutMessage(FFMdisclaim, 10);

    save_scrn(6, 1, 17, 77);
    Vertical_Scroll(0, 6, 1, 17, 77, 0, ATTR_NORMAL);
    box2(6, 1, 17, 77, ATTR_WHITE);
    putcstr(6, 10, 60, " Volume Estimation ", ATTR_LMAGENTA);
    for (int i = 0; i < ITEMS; i++) form_draw_field(kForm, i, false);
    AddDescText();
    put_dash(14, 4, 25);
    for (int row = 8; row <= 13; row++) putcolchr(row, 10, ':', ATTR_WHITE);
    form_draw_field(kForm, 0, true);

    // Without a usable coeff.dat (told) the form predicts nothing.
    coeff_loaded = Load_Coeff() == 1;
    if (!coeff_loaded || !Load_Coeff_See(input_coeff, &form_see)) form_see = COEFF_SEE();
    RECORD& r = input_sheet[0];
    delete[] r.id;
    r.id = nullptr;
    r.height = r.weight = r.recf = r.ricf = 0.0;
    r.vecf = r.vtbw = r.ffm = 0.0;
    predict[0] = PREDICT{};
    subject_state[0] = SUBJECT_STATE{};
    predicted = false;
    RefreshDataRecord();

    form_run(kForm, 0, [](int item) { SingleCaseHandler(item); });
    rest_scrn();
}
