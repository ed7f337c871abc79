// Captions, identifier quoting and the output-file prompt of the case forms.
#include "imputil/volume/caseform.h"

#include "console/dos_bios.h"
#include "imputil/core/config.h"
#include "imputil/files/file.h"
#include "imputil/files/util.h"
#include "platform/dosfs.h"
#include "platform/teletype.h"

#include <cctype>
#include <cstdio>
#include <cstring>

int16_t fFFMcal = 0;

void AddDescText() {
    putstr(10, 25, "centimeters", ATTR_NORMAL);
    putstr(11, 25, "Kilogrammes", ATTR_NORMAL);
    putstr(15, 3, "Predicted Vecf :", ATTR_LCYAN);
    putstr(16, 3, "Predicted Vtbw :", ATTR_LCYAN);
    if (fFFMcal == 'Y') {
        putstr(17, 4, "Predicted FFM :", ATTR_LCYAN);
        putstr(18, 7, "Fat Weight :", ATTR_LCYAN);
        putstr(19, 6, "Percent Fat :", ATTR_LCYAN);
    }
}

char* insertquote(char* text, char* buffer) {
    // A comma ends a field of the sheet as white space does, and a quote
    // would open or close one: either needs the quotes too, and a quote of
    // the identifier is written doubled.
    if (!text[strcspn(text, " \t\r\n\v\f,\"")]) return text;
    char* out = buffer;
    *out++ = '"';
    for (const char* p = text; *p; p++) {
        if (*p == '"') *out++ = '"';
        *out++ = *p;
    }
    *out++ = '"';
    *out = '\0';
    return buffer;
}

int16_t SaveModelPrompt(char mode[2]) {
    save_scrn(4, 1, 9, 78);
    Vertical_Scroll(0, 4, 1, 8, 78, 0, ATTR_NORMAL);
    box1(4, 1, 8, 78, ATTR_YELLOW);
    putcstr(5, 0, 79, "The present output data file is named", ATTR_WHITE);
    char name[80];
    snprintf(name, sizeof name, "%s", Deft_Conf.volume_file);
    int c = putcstr(8, 0, 79, name, ATTR_WHITE);
    putcstr(11, 0, 79, "Press return to accept, or enter your new output file name.", ATTR_WHITE);

    for (;;) {
        if (get_prompt_string(8, c, name, 78 - c) == -1) {
            rest_scrn();
            return -1;
        }
        if (isfilename(name, 0)) break;
        tty_putc('\a');
    }
    for (char* p = name; *p; p++) *p = char(toupper((unsigned char)*p));
    snprintf(Deft_Conf.volume_file, sizeof Deft_Conf.volume_file, "%s", name);

    if (fileioerror(name) < 0) {
        rest_scrn();
        return -1;
    }
    int choice = CheckFile(name, 7);
    rest_scrn();
    if (choice == 3) return -1;
    strcpy(mode, choice == 1 ? "a" : "w");
    return 1;
}
