// The complete-computation worksheet: the subject's entries, the analysis
// that chains a log sweep, the fit and the volume estimation, and the fit
// panel.
#include "imputil/worksheet/doall.h"

#include "console/dos_bios.h"
#include "imputil/collect/collect.h"
#include "imputil/core/config.h"
#include "imputil/core/globals.h"
#include "imputil/model/model.h"
#include "imputil/model/fit_plot.h"
#include "imputil/model/model2.h"
#include "imputil/model/quality.h"
#include "imputil/volume/caseform.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/coeff_see.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/volume.h"
#include "imputil/worksheet/follow_row.h"
#include "imputil/worksheet/store.h"
#include "imputil/worksheet/volume_se.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Runs the interactive worksheet for a single subject. DoAll draws the screen and turns keys into
// field numbers, DoAllHandler carries out the chosen field, and RefreshInpSheet redraws the values
// from the shared record inpsheet. An analysis goes step by step through temporary files: the
// sweep's data set is fitted, the fitted record is stored for the volume estimation, and the
// finished case enters Clist. Results are displayed only while have_results is set, which needs
// every step of that chain to succeed.
int16_t show_flag = 0;

namespace {

struct FIELD {
    const char* label;
    int row, col, hot;  // hot: index of the hot key in the label
};
// The position in this table is the field number used by DoAllHandler and kQuit, so a reordering
// must change them too. Hot letters have to differ: "Start Analyzing" uses its A (index 6) and
// "Show" its o (index 2), which leaves S to "Save".
const FIELD kFields[] = {
    {"Case", 8, 5, 0},   {"Gender", 9, 3, 0},         {"Height", 10, 3, 0}, {"Weight", 11, 3, 0},
    {"Start Analyzing", 21, 3, 6}, {"Save", 21, 22, 0}, {"Quit", 21, 30, 0},  {"Show", 21, 39, 2},
};
constexpr int kFieldCount = 8;
constexpr int kQuit = 6;

// After a step that failed the result rows stay blank rather than show
// numbers of another subject; otherwise they show the worksheet's values
// (0.00 until a case is analysed).
bool results_blank = false;
// The fit panel's fit, and whether it has one: the fit of the case on the
// worksheet, none once its entries have changed since its analysis or an
// analysis failed. On entry it is the fit done last in the program run, its
// status shown as "Not Available".
FIT_RESULT panel_fit;
bool panel_has_fit = true;
// The quality of the shown case's fit, for the panel under the fit panel;
// have_quality while the worksheet shows that case's results.
QUALITY sheet_quality;
bool have_quality = false;
// The equations' own error of the coefficients the analysis used, where
// "coeff.see" gives it for them.
COEFF_SEE sheet_see;
bool sheet_see_known = false;

void draw_label(int i, bool current) {
    const FIELD& f = kFields[i];
    if (current) {
        putstr(f.row, f.col, f.label, ATTR_HIGHLIGHT);
        return;
    }
    // The whole label is drawn first, then its hot letter is painted over in red; a highlighted
    // label shows no hot letter.
    putstr(f.row, f.col, f.label, ATTR_LCYAN);
    putcolchr(f.row, f.col + f.hot, (unsigned char)f.label[f.hot], ATTR_LRED);
}

int fold(int key) { return key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key; }

// The field whose hot key this is: its letter in either case, or Alt with it.
// While Case is current a plain character is typed into it instead.
int hot_field(int key, int current) {
    for (int i = 0; i < kFieldCount; i++) {
        int letter = (unsigned char)kFields[i].label[kFields[i].hot];
        if (key == alt_key_code(letter)) return i;
        if (current != 0 && fold(key) == fold(letter)) return i;
    }
    return -1;
}

void put_number(int row, int col, const char* format, double v) {
    char text[40];
    snprintf(text, sizeof text, format, v);
    putstr(row, col, leading_spc_off(text), ATTR_WHITE);
}

// The old identifier is freed before the copy, so text must not point into inpsheet.id.
void set_id(const char* text) {
    delete[] inpsheet.id;
    inpsheet.id = new char[strlen(text) + 1];
    strcpy(inpsheet.id, text);
}

// The fit panel without a fit, drawn so when it is shown.
void forget_panel_fit() {
    panel_has_fit = false;
    clear_fit_data();
    if (show_flag) show_fit_data();
}

void clear_results(bool blank) {
    inpsheet.recf = inpsheet.ricf = inpsheet.vecf = inpsheet.vtbw = inpsheet.ffm = 0.0;
    results_blank = blank;
    have_quality = false;
}

// The subject's entries changed after an analysis: its results, its quality
// and its fit panel belong to the measurement of another subject, and show
// as not computed until the next analysis.
void clear_case_results() {
    clear_results(false);
    forget_panel_fit();
    floadcoeff = 0;
    fit_status = -1;
}

// The quality panel, rows 15-20 from column 45 (the box's free corner under
// the fit panel): the verdict, its reasons and what to do; the ± of each
// prediction stands beside it (columns 32-43, volume_se.h). Blank without
// results.
constexpr int QROW = 15, QCOL = 45, QWIDTH = 32, SECOL = 32;

// Words of `text` in lines of at most `width` characters.
std::vector<std::string> wrap(const std::string& text, size_t width) {
    std::vector<std::string> lines;
    std::string line, word;
    for (size_t i = 0; i <= text.size(); i++) {
        if (i < text.size() && text[i] != ' ') {
            word += text[i];
            continue;
        }
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word.substr(0, width);
        word.clear();
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// The reasons and the advice in four lines: the first reason whole, then
// the second, then the advice, each kept whole or left out, the second
// reason first; a first reason too long to leave room for the advice
// says what to do itself.
std::vector<std::string> quality_panel_lines(const QUALITY& q) {
    std::vector<std::string> lines, advice = wrap(quality_advice(q.verdict), QWIDTH), second;
    if (!q.reasons.empty()) lines = wrap(q.reasons[0], QWIDTH);
    if (lines.size() > 4) lines.resize(4);
    if (q.reasons.size() > 1) second = {q.reasons[1].substr(0, QWIDTH)};
    if (lines.size() + second.size() + advice.size() <= 4) lines.insert(lines.end(), second.begin(), second.end());
    if (lines.size() + advice.size() <= 4) lines.insert(lines.end(), advice.begin(), advice.end());
    return lines;
}

void show_quality_panel() {
    for (int row = QROW; row <= QROW + 5; row++) lineclr(row, QCOL, QWIDTH);
    for (int row = 14; row <= 17; row++) lineclr(row, SECOL, QCOL - SECOL - 1);
    if (!have_quality) return;
    const QUALITY& q = sheet_quality;
    putstr(QROW, QCOL, "Quality :", ATTR_LCYAN);
    putstr(QROW, QCOL + 10, quality_text(q.verdict), quality_attr(q.verdict));
    std::vector<std::string> lines = quality_panel_lines(q);
    for (size_t k = 0; k < lines.size(); k++) putstr(QROW + 1 + int(k), QCOL, lines[k].c_str(), ATTR_NORMAL);
    std::string legend = show_volume_pm(q, inpsheet, sheet_see_known ? &sheet_see : nullptr, fFFMcal == 'Y');
    putstr(QROW + 5, QCOL, legend.substr(0, QWIDTH).c_str(), ATTR_NORMAL);
}

// The Cole plot of the shown case's fit, kept from its analysis so that
// Show opens it while the worksheet shows that case (have_quality).
COLE_PLOT sheet_plot;

void keep_sheet_plot() {
    sheet_plot = cole_plot_of_fit(panel_fit, inpsheet.id ? inpsheet.id : "", &sheet_quality);
}

// Show, turning the fit panel on, opens the plot over the worksheet.
void show_sheet_plot() {
    if (have_quality) show_cole_plot(sheet_plot);
}

// An analysis step that failed: said, and nothing of it shown or kept.
int analysis_failed(const char* reason) {
    clean_data_file();
    rest_scrn();
    clear_results(true);
    forget_panel_fit();
    PutError(reason, 10);
    return 0;
}

int analyse() {
    measure_mode = 1;
    snprintf(Deft_Conf.case_number, sizeof Deft_Conf.case_number, "%s", inpsheet.id ? inpsheet.id : "");
    char kept[sizeof Deft_Conf.data_file];
    memcpy(kept, Deft_Conf.data_file, sizeof kept);
    snprintf(Deft_Conf.data_file, sizeof Deft_Conf.data_file, "%s", tmpdatfile);
    // Only this sweep's data set may be analysed.
    clean_data_file();
    int result = Log_Spectrum(0);
    memcpy(Deft_Conf.data_file, kept, sizeof kept);
    // Left through Quit or ESC without a sweep: the worksheet is as it was.
    if (result < 1) return 0;
    if (dos_filesize(tmpdatfile) <= 0) {
        // The sweep itself has said why nothing was measured.
        clear_results(true);
        forget_panel_fit();
        return 0;
    }

    save_scrn(0, 0, 24, 79);
    fit_status = -1;
    claim_model_files();
    model_main(1, tmpdatfile);
    // The fit the run completed, and nothing else, gives the case its results.
    const FIT_RESULT* fit = model_run_fit();
    if (!fit) return analysis_failed("The data set was not fitted: no results.");
    if (!fit_status_usable(fit->status)) return analysis_failed("COULD NOT OBTAIN A VALID FIT - no results.");
    panel_fit = *fit;
    sheet_quality = assess_fit(panel_fit);
    keep_sheet_plot();
    inpsheet.recf = panel_fit.recf;
    inpsheet.ricf = panel_fit.ricf;
    inpsheet.status = panel_fit.status;
    if (!Check_Coeff_File(coeff_file))
        return analysis_failed("coeff.dat is missing or not valid: no volumes computed.");
    if (!Store_Single_Record(tmpmodfile, &inpsheet)) return analysis_failed("Can't write 7300.TMP: no volumes computed.");
    inpsheet.vecf = inpsheet.vtbw = inpsheet.ffm = 0.0;
    // The estimation leaves zero predictions for a subject it could not
    // compute (its own box has said why, when there is a reason to give).
    if (!volume_main(2, tmpmodfile, tmpoutfile, 0) || (inpsheet.vecf == 0.0 && inpsheet.vtbw == 0.0))
        return analysis_failed("No volumes could be computed for this subject.");
    sheet_see_known = Load_Coeff_See(input_coeff, &sheet_see);
    results_blank = false;
    have_quality = true;
    panel_has_fit = true;
    Insert_A_Case(&inpsheet);
    clean_data_file();
    rest_scrn();
    floadcoeff = 1;
    follow_row_analysed(inpsheet, panel_fit, sheet_quality);
    if (show_flag) show_fit_data();
    return 1;
}

void edit_number(int row, double* value) {
    lineclr(row, 13, 11);
    int status;
    double v = get_float(row, 13, &status);
    if (status == -1) return;
    if (double(float(v)) != *value) clear_case_results();
    *value = double(float(v));
    Recal_Record(&inpsheet);
}

// Case: a new identifier, typed from its first character when the key that
// started the edit was one. case_entered: the last edit ended with Enter.
bool case_entered = false;
void edit_case(int first) {
    lineclr(8, 13, 64);
    cursor(6, 7);
    char text[80] = "";
    case_entered = get_string(8, 13, text, first) == 1;
    if (case_entered && *text) {
        if (!inpsheet.id || strcmp(text, inpsheet.id) != 0) clear_case_results();
        set_id(text);
    }
    cursor(1, 0);
}

// Ends the worksheet by undoing the screen save of DoAll. ESC and Enter on Quit pass true and drop
// the model data; the Quit hot key passes false and keeps it.
void leave(bool empty_list) {
    rest_scrn();
    floadcoeff = 0;
    if (empty_list) Remove_Model_Data();
}

}  // namespace

void RefreshInpSheet() {
    for (int row = 8; row <= 11; row++) lineclr(row, 13, 12);
    if (inpsheet.id) putstr(8, 13, inpsheet.id, ATTR_WHITE);
    putstr(9, 13, inpsheet.gender == 0 ? "MALE" : "FEMALE", ATTR_WHITE);
    put_number(10, 13, "%6.2f     ", inpsheet.height);
    put_number(11, 13, "%6.2f     ", inpsheet.weight);
    for (int row = 13; row <= 19; row++) lineclr(row, 20, 20);
    follow_row_show(have_quality && !results_blank);
    // The ± beside the values go over the blanks that end them.
    if (results_blank) {
        show_quality_panel();
        return;
    }
    const double values[] = {inpsheet.recf, inpsheet.ricf, inpsheet.vecf, inpsheet.vtbw};
    for (int i = 0; i < 4; i++) put_number(13 + i, 20, "%6.2f     ", values[i]);
    if (fFFMcal == 'Y') {
        // Without a predicted FFM the fat is not computed either.
        double fat = inpsheet.ffm == 0 ? 0.0 : inpsheet.weight - inpsheet.ffm;
        put_number(17, 20, "%6.2f     ", inpsheet.ffm);
        put_number(18, 20, "%6.2f     ", fat);
        double pct = inpsheet.weight == 0 ? 0.0 : fat / inpsheet.weight * 100;
        put_number(19, 20, "%6.2f %%     ", pct);
    }
    show_quality_panel();
}

void show_fit_data() {
    if (!panel_has_fit) {
        putstr(14, 45, "Fit Status :", ATTR_WHITE);
        putstr(14, 58, "Not Available", ATTR_LGREEN);
        return;
    }
    char text[40];
    auto put = [&](int row, int col, const char* format, double v) {
        snprintf(text, sizeof text, format, v);
        putstr(row, col, text, ATTR_WHITE);
    };
    const FIT_RESULT& f = panel_fit;
    put(9, 45, "Recf=%6.1f\352", f.recf);
    put(9, 60, "Ricf=%6.1f\352", f.ricf);
    put(10, 45, "Cm=%6.2fnF", f.cm * 1e9);
    put(10, 60, "Td=%5.1fns", f.td * 1000);
    put(11, 45, "alpha=%5.3f", f.alpha);
    put(11, 60, "Rinf=%6.1f\352", f.rinf);
    put(12, 45, "R0=%6.1f\352", f.r0);
    put(12, 60, "Fc=%6.1fKHz", f.fc);
    put(13, 45, "DA=%6.1f\370", f.da);
    put(13, 60, "Fit(r)= %6.4f", f.fit_r);
    putstr(14, 45, "Fit Status :", ATTR_WHITE);
    const char* status = f.status < 0 ? "Not Available" : f.status <= FIT_MARGINAL ? fit_status_text(f.status) : "Bad Fit - Do not use";
    putstr(14, 58, status, ATTR_LGREEN);
}

void clear_fit_data() {
    for (int row = 9; row <= 14; row++) lineclr(row, 45, 33);
}

// Cases are keyed by identifier, with null taken as an empty one. Analysing the same identifier
// again overwrites its entry instead of adding a second.
void Insert_A_Case(const RECORD* rec) {
    std::string id = rec->id ? rec->id : "";
    CASE_INFO* c = nullptr;
    for (CASE_INFO& existing : Clist)
        if (existing.case_id == id) {
            c = &existing;
            break;
        }
    if (!c) {
        Clist.emplace_back();
        // The pointer is taken after the append, because growing the list could move its elements.
        c = &Clist.back();
        c->case_id = id;
    }
    c->gender = rec->gender;
    c->height = float(rec->height);
    c->weight = float(rec->weight);
    c->recf = float(rec->recf);
    c->ricf = float(rec->ricf);
    c->vecf = float(rec->vecf);
    c->vtbw = float(rec->vtbw);
    c->ffm = float(rec->ffm);
    c->fit_status = rec->status;
}

int DoAllHandler(int field) {
    int result = 1;
    switch (field) {
    case 0:
        edit_case(0);
        break;
    case 1: {
        static const char* const genders[] = {"Male", "Female"};
        int choice = PulldownMenu(9, 13, genders, 2);
        if (choice >= 0) {
            if (choice != inpsheet.gender) clear_case_results();
            inpsheet.gender = int16_t(choice);
            Recal_Record(&inpsheet);
        }
        break;
    }
    case 2:
        edit_number(10, &inpsheet.height);
        break;
    case 3:
        edit_number(11, &inpsheet.weight);
        break;
    case 4:
        result = analyse();
        // A spectrum to be measured again is offered at once, before the
        // operator moves on.
        while (result == 1 && sheet_quality.verdict == QUALITY_REPEAT) {
            RefreshInpSheet();
            if (GetPopupYN(10, 22, "REPEAT: measure again now ?(y/n) ") != 'Y') break;
            result = analyse();
        }
        break;
    case 5:
        Save_Model_Data();
        break;
    case 7:
        show_flag = !show_flag;
        if (show_flag) show_fit_data();
        else clear_fit_data();
        if (show_flag) show_sheet_plot();
        break;
    }
    RefreshInpSheet();
    return result;
}

void DoAll() {
    fFFMcal = int16_t(GetPopupYN(10, 22, "Compute FFM and %fat ?(y/n) "));
    if (fFFMcal == 'Y') PutMessage(FFMdisclaim, 10);
    save_scrn(6, 1, 17, 77);
    Vertical_Scroll(0, 6, 1, 17, 77, 0, ATTR_NORMAL);
    box2(6, 1, 17, 77, ATTR_WHITE);
    putcstr(6, 1, 78, " Complete Computation (Single case) ", ATTR_LMAGENTA);
    for (int i = 0; i < kFieldCount; i++) draw_label(i, false);
    AddDescText();
    for (int c = 0; c < 25; c++) putcolchr(12, 4 + c, '_', ATTR_LCYAN);
    putstr(13, 13, "Recf :", ATTR_LCYAN);
    putstr(14, 13, "Ricf :", ATTR_LCYAN);
    putstr(21, 43, "(modeling data)", ATTR_NORMAL);

    if (!inpsheet.id) set_id(Deft_Conf.case_number);
    inpsheet.gender = 0;
    clear_results(false);
    // The panel opens on the fit the fitting run completed last, whose status
    // it does not claim; zeros before any.
    if (const FIT_RESULT* last = model_run_fit()) panel_fit = *last;
    else memset(&panel_fit, 0, sizeof panel_fit);
    panel_fit.status = -1;
    panel_has_fit = true;
    RefreshInpSheet();
    int current = 0;
    draw_label(current, true);
    floadcoeff = 0;
    fit_status = -1;

    auto move_to = [&](int i) {
        draw_label(current, false);
        current = i;
        draw_label(current, true);
    };
    // An identifier entered moves on to Gender, where letters are hot keys
    // again.
    auto after_case = [&] {
        if (current == 0 && case_entered) move_to(1);
        case_entered = false;
    };
    for (;;) {
        int key = readkey();
        if (key == KEY_CODE_TAB || key == KEY_CODE_RIGHT || key == KEY_CODE_DOWN) {
            move_to((current + 1) % kFieldCount);
        } else if (key == KEY_CODE_SHIFT_TAB || key == KEY_CODE_LEFT || key == KEY_CODE_UP) {
            move_to((current + kFieldCount - 1) % kFieldCount);
        } else if (key == KEY_CODE_ENTER) {
            if (current == kQuit) return leave(true);
            DoAllHandler(current);
            after_case();
        } else if (key == KEY_CODE_ESC) {
            return leave(true);
        } else if (int i = hot_field(key, current); i >= 0) {
            move_to(i);
            if (i == kQuit) return leave(false);
            DoAllHandler(i);
            after_case();
        } else if (current == 0 && key > ' ' && key < 127) {
            edit_case(key);
            RefreshInpSheet();
            after_case();
        }
    }
}
