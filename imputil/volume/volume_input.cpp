// The input-file dialog of a multiple-case computation: the input sheet
// and the output spreadsheet names.
#include "imputil/volume/volume_input.h"

#include "console/dos_bios.h"
#include "imputil/core/globals.h"
#include "imputil/files/fileman.h"
#include "imputil/volume/volume_sheet.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"

#include <cstdio>
#include <cstring>

namespace {

void show_ready() {
    putcstr(15, 0, 79, "--< Press return to begin FFM estimation >--", ATTR_WHITE);
}

// Unlike a name that may be absent, value must not be null here, and it must not point into the
// buffer that is freed first.
void keep_name(char** name, const char* value) {
    delete[] *name;
    *name = new char[strlen(value) + 1];
    strcpy(*name, value);
}

}  // namespace

// Works on local copies of both names and stores them in Inp_File and Outp_File only once Enter
// has passed its checks. Esc returns -1 and leaves the earlier names as they were.
int16_t GetInputFile() {
    save_scrn(11, 0, 6, 79);
    Vertical_Scroll(0, 11, 0, 6, 79, 0, ATTR_NORMAL);
    box2(11, 1, 5, 78, ATTR_CYAN);
    putstr(12, 2, " Input File: ", ATTR_LGREEN);
    putstr(13, 2, "Output File: ", ATTR_LGREEN);
    putstr(12, 74, "Alt-F", ATTR_HIGHLIGHT);
    putcolchr(12, 3, 'I', ATTR_HIGHLIGHT);
    putcolchr(13, 2, 'O', ATTR_HIGHLIGHT);

    char inp[80] = "";
    char outp[80] = "";
    // Enter is ignored until a name has been accepted and this is set.
    bool ready = false;
    int key = 0;
    for (;;) {
        // A key left by a failed check is handled before a new one is read, which reopens the
        // field at fault without a keystroke.
        key = key ? key : readkey();
        int k = key;
        key = 0;
        if (k == 'I' || k == 'i') {
            lineclr(15, 3, 70);
            // The 59 characters from column 15 end at column 73, just before the "Alt-F" hint.
            if (get_prompt_string(12, 15, inp, 59) == -1) continue;
            // The default is proposed only while the output is empty, so a name typed earlier
            // survives a change of input.
            if (!outp[0]) {
                make_outpfile(inp, outp);
                putstr(13, 15, outp, ATTR_NORMAL);
                if (get_prompt_string(13, 15, outp, 59) == -1) continue;
            }
            show_ready();
            ready = true;
        } else if (k == 'O' || k == 'o') {
            lineclr(15, 3, 70);
            // An output name alone is not enough; the input must be there as well.
            if (get_prompt_string(13, 15, outp, 59) == 1 && inp[0]) {
                show_ready();
                ready = true;
            }
        } else if (k == KEY_CODE_ALT_F) {
            char* name = FileManager(FM_SELECT, "*.out,*.dat,*.frq,*.txt,*.mod,*.mdl,*.tmp,*.vol");
            if (!name) continue;
            // A name that does not fit the field would name another file.
            int n = snprintf(inp, sizeof inp, "%s%s", PathStr, name);
            // The name belongs to the caller and is freed before the length test, so both outcomes
            // release it. snprintf returns the full length: a path of 70 and a name of 12 give 82,
            // which does not fit in 80.
            delete[] name;
            if (n >= int(sizeof inp)) {
                inp[0] = 0;
                PutError("Input file name too long", 10);
                continue;
            }
            make_outpfile(inp, outp);
            // Both fields are wiped first, or the tail of a longer old name would remain behind a
            // shorter one.
            lineclr(12, 15, 59);
            lineclr(13, 15, 59);
            putstr(12, 15, inp, ATTR_NORMAL);
            putstr(13, 15, outp, ATTR_NORMAL);
            show_ready();
            ready = true;
        } else if (k == KEY_CODE_ENTER && ready) {
            if (!inp[0] || !dos_exists(inp)) {
                char msg[120];
                snprintf(msg, sizeof msg, "Input file '%s' doesn't exist", inp);
                PutError(msg, 10);
                ready = false;
                key = 'I';
                continue;
            }
            // The output may have been left empty at its prompt, so the default is filled in
            // before the two names are compared.
            if (!outp[0]) make_outpfile(inp, outp);
            if (Output_Is_Input(inp, outp)) {
                // Told; the output name is asked for again.
                ready = false;
                key = 'O';
                continue;
            }
            keep_name(&Inp_File, inp);
            keep_name(&Outp_File, outp);
            rest_scrn();
            return 1;
        } else if (k == KEY_CODE_ESC) {
            rest_scrn();
            return -1;
        }
    }
}
