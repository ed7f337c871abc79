// The entry of the volume estimation: its title, the volume menu, and one
// multiple-case computation for the complete computation.
#include "imputil/volume/volume.h"

#include "console/dos_bios.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/display.h"
#include "imputil/volume/single.h"
#include "imputil/volume/validate.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Runs the volume estimation on the screen. volume_main allocates the sheet, sets the file names,
// then either shows this menu or runs one MultipleCase, and hands the first subject's figures to
// inpsheet before the sheet is freed. Volume_Menu goes by an item's position here, so the order of
// the entries and its cases must agree. The two multiple-case items share one routine and differ
// only in Produce_New_Coeff, which also decides whether the validation is offered afterwards.
const _MENU_ITEM_ kVolumeItems[5] = {
    {" Single Case", 1, 1},
    {" Multiple Case", 1, 1},
    {" Multiple Case (with regression)", 10, 1},
    {" Coefficient Default", 13, 1},
    {" Quit (to Main Menu)", 1, 1},
};

void set_name(char** name, const char* value) {
    // The old string is released before the new one is copied, so value must not point into it.
    // The name owns its copy, and a null value leaves it null.
    delete[] *name;
    *name = nullptr;
    if (value) {
        *name = new char[strlen(value) + 1];
        strcpy(*name, value);
    }
}

// The leave-one-out validation of the regression just run, in place of its
// result (rows 6-19), and its table written beside the input sheet.
void show_validation() {
    Vertical_Scroll(0, 6, 0, 14, 80, 0, ATTR_NORMAL);
    VALIDATION v;
    // A job count of 0 lets the validation use as many workers as there are processors.
    if (!Validate_Regression(&v, 0)) {
        putstr(6, 0, "Nothing to validate: no equation was regressed.", ATTR_NORMAL);
        return;
    }
    putstr(6, 0, "Leave-one-out validation", ATTR_WHITE);
    putstr(7, 0, "Quantity Gender   n       SEE  SEE(LOO)      Bias   LoA low  LoA high       CCC",
           ATTR_NORMAL);
    int row = 8;
    for (const VALIDATION_ROW& r : v.rows) {
        char line[120];
        auto figure = [](bool ok, double x, char* out) {
            if (ok && std::isfinite(x))
                snprintf(out, 16, "%9.3f", x);
            else
                snprintf(out, 16, "%9s", "");
        };
        char f[6][16];
        figure(r.see_ok, r.see, f[0]);
        figure(true, r.see_loo, f[1]);
        figure(true, r.bias, f[2]);
        figure(true, r.loa_low, f[3]);
        figure(true, r.loa_high, f[4]);
        figure(r.ccc_ok, r.ccc, f[5]);
        snprintf(line, sizeof line, "%-8s %-6s %3d %s %s %s %s %s %s", Validation_Quantity[r.quantity],
                 r.gender < 0 ? "all" : r.gender == 0 ? "male" : "female", r.n, f[0], f[1], f[2], f[3],
                 f[4], f[5]);
        putstr(row++, 0, line, ATTR_NORMAL);
    }
    std::string name = Validation_File_Name(Inp_File);
    char text[120];
    if (v.not_computed) {
        snprintf(text, sizeof text, "%d left-out predictions could not be made.", v.not_computed);
        putstr(++row, 0, text, ATTR_NORMAL);
    }
    int warned = Validation_Warned(v);
    if (warned) {
        snprintf(text, sizeof text, "%d left-out predictions: their regression did not end as asked.",
                 warned);
        putstr(++row, 0, text, ATTR_NORMAL);
    }
    if (Output_Is_Input(Inp_File, name.c_str())) return;  // told
    if (Write_Text_File(name.c_str(), Validation_Table(v), false)) {
        snprintf(text, sizeof text, "Validation written to '%.60s'.", name.c_str());
        putstr(18, 0, text, ATTR_NORMAL);
    } else {
        Error_Handler(VOL_ERR_WRITE, name.c_str());
    }
}

// Items 1 and 2: ask for the files, run the sheet, show the result until a
// key is pressed. After a regression, V shows its validation first.
void multiple_case_item() {
    if (GetInputFile() == -1) return;
    save_scrn(6, 0, 16, 79);
    int16_t done = MultipleCase(1);
    putstr(20, 2, "Press any key to continue...", ATTR_BLINK_BWHITE);
    // Validation needs coefficients just derived from the sheet still held, so V is offered only
    // when a regression was asked for and the computation came back with 1.
    bool offer = Produce_New_Coeff && done == 1;
    if (offer) putstr(20, 32, "V validates the regression", ATTR_NORMAL);
    int key = readkey();
    if (offer && (key == 'v' || key == 'V')) {
        // Clears exactly the 26 characters of the hint, which no longer applies once the
        // validation is shown.
        lineclr(20, 32, 26);
        show_validation();
        putstr(20, 2, "Press any key to continue...", ATTR_BLINK_BWHITE);
        readkey();
    }
    // Gives back the part of the screen saved before the computation, whichever key was pressed.
    rest_scrn();
}

}  // namespace

void title3() {
    putstr(0, 8, "Fluid Volume & Lean Body Mass Calculation Utility, ver 1.00d", ATTR_YELLOW);
    putstr(1, 8, "Copyright (c) Kavren Technologies, Inc.  All rights reserved.", ATTR_WHITE);
}

int Volume_Menu(int item) {
    switch (item) {
    case 0:
        save_scrn(4, 0, 18, 79);
        Single_Record_Cal();
        rest_scrn();
        break;
    case 1:
    case 2:
        // Must be set before the sheet runs: the routine below reads it again to decide on the
        // offer of V.
        Produce_New_Coeff = item == 2 ? 1 : 0;
        multiple_case_item();
        break;
    case 3:
        save_scrn(6, 1, 16, 45);
        EditCoeffData();
        rest_scrn();
        break;
    }
    return 0;
}

int16_t volume_main(int16_t mode, const char* input, const char* output, int16_t regress) {
    // Tested before anything else is touched, so on failure the file names and the screen stay as
    // they were.
    if (!Alloc_Input_Sheet()) {
        PutError("Out of Memory...", 10);
        return 0;
    }
    set_name(&Inp_File, input);
    set_name(&Outp_File, output);
    Produce_New_Coeff = uint8_t(regress & 0xFF);

    clear_screen();
    title3();
    if (mode < 1)
        menu(kVolumeItems, " Volume Estimation ", 5, Volume_Menu);
    else
        MultipleCase(mode);

    // The complete computation takes the first subject's results from here.
    inpsheet.recf = input_sheet[0].recf;
    inpsheet.ricf = input_sheet[0].ricf;
    inpsheet.vecf = predict[0].vecf;
    inpsheet.vtbw = predict[0].vtbw;
    inpsheet.ffm = predict[0].ffm;

    // Freed only now, because the five values above are read from the first row of the sheet and
    // of its predictions.
    Free_Input_Sheet();
    return 1;
}
