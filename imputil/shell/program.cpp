// Start-up, main menu and shut-down of imputil.
#include "imputil/shell/program.h"

#include "console/dos_bios.h"
#include "imputil/collect/collect.h"
#include "imputil/core/config.h"
#include "imputil/shell/setup.h"
#include "imputil/core/globals.h"
#include "imputil/model/impclean.h"
#include "imputil/model/model.h"
#include "imputil/worksheet/doall.h"
#include "imputil/worksheet/store.h"
#include "imputil/files/fileman.h"
#include "imputil/files/util.h"
#include "imputil/volume/volume.h"
#include "platform/dosfs.h"
#include "platform/installed.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

const _MENU_ITEM_ kMainMenu[] = {
    {" Communication Setup", 15, 1}, {" Data Collection", 1, 1},      {" Data Modeling", 6, 1},
    {" Volume Estimation", 1, 1},   {" Complete Computation", 1, 1}, {" Printing", 1, 1},
    {" Data File Manager", 6, 1},  {" Quit ( to DOS )", 1, 1},
};
constexpr int kMainMenuItems = sizeof kMainMenu / sizeof kMainMenu[0];

void not_available() { PutError("This function is not yet available.", 10); }

// Data Modeling: the modelling file manager, and a fit of each file chosen
// there, until it is left without a name.
void model_files() {
    save_scrn(0, 0, 24, 79);
    char saved_path[sizeof PathStr];
    memcpy(saved_path, PathStr, sizeof PathStr);
    while (char* name = FileManager(FM_MODELING, "*.dat,*.out,*.txt,*.vol")) {
        std::string path = std::string(PathStr) + name;
        delete[] name;
        model_main(0, path.c_str());
        Vertical_Scroll(0, 3, 1, 21, 78, 0, ATTR_NORMAL);
    }
    memcpy(PathStr, saved_path, sizeof PathStr);
    rest_scrn();
}

// The cleaning steps are skipped on a write-protected floppy.
bool current_drive_writable() { return iswritable(dos_getdrive()) != 0x300; }

bool file_exists(const char* name) { return dos_exists(name); }

}  // namespace

void title() {
    putcstr(0, 0, 79, "KVS7300 System Utility, version 1.00c", ATTR_YELLOW);
    putcstr(1, 0, 79, "Copyright (c) Kavren Technologies, Inc.  All rights reserved.", ATTR_WHITE);
}

void warning_message() {
    putstr(5, 36, "WARNING", ATTR_BLINK_RED);
    box1(4, 34, 2, 10, ATTR_YELLOW);

    char buf[532] = {0};
    // The laboratory's own text in the working directory; otherwise the example
    // an installed suite brings.
    FILE* f = dos_fopen("kavren.msg", "rb");
    if (!f) f = installed_doc_open("kavren.msg");
    if (f) {
        size_t n = fread(buf, 1, 531, f);
        buf[n] = 0;
        fclose(f);
    }
    // Ten lines, each ended by a line feed; a file with fewer shows the lines
    // it has (the last one even without its line feed).
    const char* p = buf;
    for (int i = 0; i < 10 && *p; i++) {
        const char* lf = strchr(p, '\n');
        size_t len = lf ? size_t(lf - p) : strlen(p);
        char line[532];
        memcpy(line, p, len);
        line[len] = 0;
        putstr(7 + i, 12, line, ATTR_LGREEN);
        if (!lf) break;
        p = lf + 1;
    }
    putcstr(22, 1, 79, "Press any key to continue...", ATTR_WHITE);
    readkey();
    lineclr(22, 0, 79);
    for (int r = 4; r <= 16; r++) lineclr(r, 1, 79);
}

void clean_intermediate_files() {
    if (file_exists("7300.OUT")) dos_remove("7300.OUT");
    if (file_exists("7300.DAT")) dos_remove("7300.DAT");
    // What a killed run left half written: the data checker's work file and
    // the hidden temporary files of whole-file rewrites.
    if (file_exists(imp_work_file)) dos_remove(imp_work_file);
    dos_remove_work_files("");
}

void clean_temp_files() {
    // Work files that still hold data are kept for the operator.
    for (const char* name : {"7300.DAT", "7300.mod", "7300.mdl", "7300.OUT"})
        if (file_exists(name) && dos_filesize(name) == 0) dos_remove(name);
    dos_remove(exchange_file);
}

int Main_Menu(int item) {
    clear_setup_note();
    switch (item) {
    case 0:
        configuration();
        break;
    case 1:
        Data_Collection();
        break;
    case 4:
        DoAll();
        break;
    case 2:
        model_files();
        break;
    case 3: {
        save_scrn(0, 0, 24, 79);
        char saved_path[sizeof PathStr];
        memcpy(saved_path, PathStr, sizeof PathStr);
        volume_main(0, nullptr, nullptr, 0);
        memcpy(PathStr, saved_path, sizeof PathStr);
        rest_scrn();
        break;
    }
    case 5:
        manage_files(FM_PRINT);
        break;
    case 6:
        manage_files(FM_MANAGE);
        break;
    default:
        not_available();
        break;
    }
    return 0;
}

namespace {

void set_path_from_argv0(const char* argv0) {
    // The directory part of the program's path, up to its last backslash; a
    // path without one gives the current directory.
    const char* slash = argv0 ? strrchr(argv0, '\\') : nullptr;
    if (slash && size_t(slash - argv0) + 1 < sizeof PathStr) {
        size_t n = size_t(slash - argv0) + 1;
        memcpy(PathStr, argv0, n);
        PathStr[n] = 0;
    } else {
        std::string cwd = dos_getcwd();
        if (cwd.empty() || cwd.back() != '\\') cwd += '\\';
        // A directory too long for PathStr would lose its end, and names
        // joined to it would point elsewhere: name it relatively instead.
        if (cwd.size() >= sizeof PathStr) cwd = ".\\";
        snprintf(PathStr, sizeof PathStr, "%s", cwd.c_str());
    }
}

}  // namespace

int imputil_run(const char* argv0) {
    clear_screen();
    title();
    warning_message();
    bool writable = current_drive_writable();
    if (writable) {
        clean_intermediate_files();
        clean_model_files();
    }

    file_header_data = new (std::nothrow) MODEL_RECORD[NUM_DATA_SETS];
    if (!file_header_data) {
        PutError("Out of memory...", 10);
        return 1;
    }
    set_path_from_argv0(argv0);
    fit_status = -1;
    cursor(1, 0);

    if (Load_New_Config() < 0) {
        putstr(10, 21, "Program configuration doesn't exist.", ATTR_YELLOW);
        putstr(11, 21, "Would you like to create it?(y/n) ", ATTR_YELLOW);
        if (GetYN() == 'Y') configuration();
        lineclr(10, 21, 37);
        lineclr(11, 21, 37);
    }

    for (;;) {
        lineclr(19, 0, 79);
        menu(kMainMenu, " Main Menu ", kMainMenuItems, Main_Menu);
        putcstr(19, 0, 79, "Do you really want to exit the program?(y/n) ", ATTR_WHITE);
        int answer;
        while ((answer = GetYN()) == KEY_CODE_ESC) {
        }
        if (answer == 'Y') break;
    }

    delete[] file_header_data;
    file_header_data = nullptr;
    clear_screen();
    if (current_drive_writable()) clean_temp_files();
    putstr(2, 0, "Thanks for using Kavren Technologies software.", ATTR_WHITE);
    putstr(4, 6, "Good bye!", ATTR_WHITE);
    locate(9, 0);
    cursor(6, 7);
    return 1;
}
