// The entry of the volume estimation: its title, the volume menu, and one
// multiple-case computation for the complete computation.
#include "imputil/volume/volume.h"

#include "console/dos_bios.h"
#include "imputil/volume/display.h"
#include "imputil/volume/single.h"

#include <cstring>

namespace {

const _MENU_ITEM_ kVolumeItems[5] = {
    {" Single Case", 1, 1},
    {" Multiple Case", 1, 1},
    {" Multiple Case (with regression)", 10, 1},
    {" Coefficient Default", 13, 1},
    {" Quit (to Main Menu)", 1, 1},
};

void set_name(char** name, const char* value) {
    delete[] *name;
    *name = nullptr;
    if (value) {
        *name = new char[strlen(value) + 1];
        strcpy(*name, value);
    }
}

// Items 1 and 2: ask for the files, run the sheet, show the result until a
// key is pressed.
void multiple_case_item() {
    if (GetInputFile() == -1) return;
    save_scrn(6, 0, 16, 79);
    MultipleCase(1);
    putstr(20, 2, "Press any key to continue...", ATTR_BLINK_BWHITE);
    readkey();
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

    Free_Input_Sheet();
    return 1;
}
