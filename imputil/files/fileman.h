// The file manager and file selector: one framed screen that lists the files
// of PathStr matching a set of patterns beside its subdirectories and the
// drives, moves between them and runs commands on the highlighted file.
#pragma once
#include "imputil/files/util.h"

#include <cstdint>
#include <string>
#include <vector>

// Modes of FileManager.
enum {
    FM_PRINT = 0,     // " Print Manager ": status, view, print
    FM_MANAGE = 1,    // " File Manager ": status, view, delete, copy, rename
    FM_MODELING = 2,  // " Modeling File Manager ": status, view, select
    FM_SELECT = 3,    // " File Selector ": status, view, select
};

// The last directory used on a drive (1 = A:).
struct PathOb {
    int16_t drive = -1;
    std::string path;
};
typedef std::vector<PathOb> PATH_LIST;

// A window (top row, left column, bottom row, right column) of a list.
struct LIST_WINDOW {
    int top, left, bottom, right;
};

// Runs the screen until ESC, q or a selection. In the selecting modes the
// chosen name (without directory, joined by the caller to the PathStr left
// here) as a new string the caller frees with delete[]; null otherwise.
char* FileManager(int16_t mode, const char* patterns);
// The file manager in a mode that returns no name, over every kind of file
// the system writes, with PathStr put back after it.
void manage_files(int16_t mode);

// Blanks the window's inside and draws at most nine names from first on.
void RepaintList(const NAME_LIST& list, const LIST_WINDOW& w, int first, int count);
// Moves path (PathStr, 80 characters) to the chosen entry of the directory
// list, remembering the directory left on its drive. 1 when it changed.
int Change_Working_Sub(PATH_LIST& paths, const char* entry, char* path);
// The operator types a new directory into path. 1 when it changed.
int Get_New_Path(char* path);
// The operator edits the patterns (80 characters). 1 when accepted, 0 on ESC.
int Get_New_File_Spec(char* patterns);
// Removes blanks; a path without a drive is taken from the current drive's
// root.
void CleanupPathStr(char* path);
// The status box of dir + name: size, date and time of the last change.
void Get_File_Status(const char* dir, const char* name);
void remove_list(NAME_LIST& list);
