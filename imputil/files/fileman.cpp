// The file manager and file selector screen.
#include "imputil/files/fileman.h"

#include "console/dos_bios.h"
#include "imputil/core/config.h"
#include "imputil/core/globals.h"
#include "imputil/files/file.h"
#include "imputil/files/view.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Functions here that take a path to change write up to this many bytes through the pointer, so
// the caller's buffer must be at least as large as PathStr.
constexpr int kPathSize = sizeof PathStr;
constexpr int kPatternSize = 80;
constexpr int kShown = 9;        // names a window shows
constexpr int kNameWidth = 12;
constexpr int ATTR_LIST = 2;     // names of a list (green)
constexpr int kPathRow = 6, kPathCol = 18, kPathWidth = 41;

const char* const kTitles[4] = {" Print Manager ", " File Manager ", " Modeling File Manager ",
                                " File Selector "};
// The command words in their order on row 20, each known by its first letter.
const char* const kCommands[8] = {"status", "view", "delete", "copy", "rename", "elect", "print", "quit"};
// Indexed by mode. draw_screen shows the words whose letters are here and FileManager accepts the
// same letters, so menu and keys stay in step. The letters f and a work in every mode and are not
// listed.
const char* const kModeLetters[4] = {"svpq", "svdcrq", "sveq", "sveq"};
const LIST_WINDOW kWindows[2] = {{7, 12, 17, 24}, {8, 43, 18, 55}};

// While the list has names, current lies in the rows from top to top + kShown - 1. After names is
// refilled the three indexes may point beyond it, so restart or reload_files has to set them
// before anything is drawn.
struct LIST_STATE {
    NAME_LIST names;
    int top = 0;      // first visible name
    int end = 0;      // one past the window: top + 8 once there are more than 8 names
    int current = 0;  // highlighted name
    int count() const { return int(names.size()); }
    bool empty() const { return names.empty(); }
};

struct FILE_SCREEN {
    int mode = 0;
    char patterns[kPatternSize] = "";
    LIST_STATE lists[2];
    // Index into lists and kWindows: 0 is the file list, 1 the directories and drives.
    int active = 0;
    // The directory last used on each drive, filled by Change_Working_Sub, so that going back to a
    // drive returns to where the operator left it.
    PATH_LIST paths;
    // Set while the status box stands over the lists. The screen saved beneath it is still to be
    // restored, which FileManager does on the next key.
    bool status_shown = false;
    bool note_shown = false;  // what the last command did, on row 21
};

// What a copy, rename or print did, in one line inside the box under the
// lists, until the next key.
constexpr int kNoteRow = 21, kNoteCol = 12, kNoteWidth = 47;
void note(FILE_SCREEN& s, const std::string& text) {
    PutNote(kNoteRow, kNoteCol, kNoteWidth, text.c_str());
    s.note_shown = true;
}

// Nine rows are shown but end counts eight, so pages overlap by a row: with 20 names and top 0,
// end is 8, and the next page begins with index 8, the name that stood on the bottom row.
int window_end(const LIST_STATE& l) { return l.count() > 8 ? l.top + 8 : l.count(); }

void draw_name(const FILE_SCREEN& s, int which, int attr) {
    const LIST_STATE& l = s.lists[which];
    // An empty list has current 0 and count 0, so it returns here and callers need no test of
    // their own before recolouring.
    if (l.current < l.top || l.current >= l.top + kShown || l.current >= l.count()) return;
    const LIST_WINDOW& w = kWindows[which];
    // In the file window, whose frame starts on row 7, top 3 and current 5 give row 7 + 1 + 5 - 3
    // = 10.
    putjstr(w.top + 1 + l.current - l.top, w.left + 1, l.names[size_t(l.current)].c_str(), attr, kNameWidth);
}

void highlight(const FILE_SCREEN& s) { draw_name(s, s.active, ATTR_HIGHLIGHT); }

// The active list as at the start: the file list, or the directory list when
// there are no files and it has entries.
void choose_active(FILE_SCREEN& s) {
    // The old highlight goes back to the list colour before active changes, since draw_name finds
    // the name through the list it is given.
    draw_name(s, s.active, ATTR_LIST);
    s.active = s.lists[0].empty() && !s.lists[1].empty() ? 1 : 0;
    highlight(s);
}

void paint(FILE_SCREEN& s, int which) {
    LIST_STATE& l = s.lists[which];
    // The count is passed rather than end, which would leave the ninth row blank. Names are drawn
    // in the list colour, so a caller that wants the highlight draws it afterwards.
    RepaintList(l.names, kWindows[which], l.top, l.count());
}

void restart(LIST_STATE& l) {
    l.top = l.current = 0;
    l.end = window_end(l);
}

// The path in its field, which it never runs past: a longer one is shown by
// its end, its head cut and "..." in its place.
void show_path(const char* path) {
    lineclr(kPathRow, kPathCol, kPathWidth);
    size_t n = strlen(path);
    // A path of 50 characters is shown as "..." and its last 38, from index 12 on, which fills the
    // 41 columns exactly.
    std::string shown = n <= size_t(kPathWidth) ? std::string(path) : "..." + std::string(path + n - (kPathWidth - 3));
    putstr(kPathRow, kPathCol, shown.c_str(), ATTR_LCYAN);
}

void fill_files(FILE_SCREEN& s) { Get_File_List(s.lists[0].names, PathStr, s.patterns, 0); }
void fill_dirs(FILE_SCREEN& s) { Get_Subdir_List(s.lists[1].names, PathStr, 0); }

// Scrolls a window's inside one row: direction 0 up, 1 down.
void scroll_window(int which, int direction) {
    const LIST_WINDOW& w = kWindows[which];
    // One row is scrolled here. A count of 0, as in open_box and RepaintList, blanks the whole
    // rectangle instead.
    Vertical_Scroll(1, w.top + 1, w.left + 1, w.bottom - w.top - 2, w.right - w.left - 1, direction, ATTR_NORMAL);
}

// Both lists read anew from PathStr, after a change of directory.
void refresh(FILE_SCREEN& s) {
    putstr(23, 2, "Please Wait...", ATTR_WHITE);
    show_path(PathStr);
    fill_files(s);
    fill_dirs(s);
    for (int i = 0; i < 2; i++) {
        restart(s.lists[i]);
        paint(s, i);
    }
    lineclr(23, 2, 20);
    s.active = 0;
    choose_active(s);
}

// The file list read anew after a command changed the directory, so that it
// shows the directory as it now is. The highlight goes to the name `keep`
// when it is listed, else stays at the same index.
void reload_files(FILE_SCREEN& s, const char* keep) {
    LIST_STATE& l = s.lists[0];
    fill_files(s);
    if (keep) {
        // The comparison is exact. cmd_rename passes the new name after RenAFile has upper-cased
        // it in place, so it is looked for in that spelling.
        auto it = std::find(l.names.begin(), l.names.end(), keep);
        if (it != l.names.end()) l.current = int(it - l.names.begin());
    }
    // After the last of 10 names is deleted, index 9 becomes 8. For an empty list the inner min
    // gives -1 and the max brings it back to 0.
    l.current = std::max(0, std::min(l.current, l.count() - 1));
    if (l.current < l.top) l.top = l.current;
    // Moves the window just far enough to hold the highlight on its bottom row: current 12 with
    // top 2 lies outside, and top becomes 12 - 8 = 4.
    if (l.current >= l.top + kShown) l.top = l.current - (kShown - 1);
    l.end = window_end(l);
    paint(s, 0);
    if (l.empty()) {
        choose_active(s);
    } else {
        highlight(s);
    }
}

// Opens a command's box: the rectangle saved, blanked and framed.
void open_box(int top, int left, int height, int width) {
    // The save comes before the blanking, or the blank box would be what is restored. Each command
    // that opens a box must call rest_scrn once on every way out.
    save_scrn(top, left, height, width);
    Vertical_Scroll(0, top, left, height, width, 0, ATTR_NORMAL);
    box1(top, left, height, width, ATTR_WHITE);
}

void cmd_delete(FILE_SCREEN& s, const std::string& name) {
    open_box(8, 28, 6, 30);
    putstr(10, 30, ("Delete file " + name).c_str(), ATTR_WHITE);
    putstr(12, 30, "Are you sure?(y/n) ", ATTR_WHITE);
    if (GetYN() != 'Y') {
        rest_scrn();
        return;
    }
    lineclr(10, 30, 26);
    lineclr(12, 30, 26);
    putstr(12, 30, "Please Wait...", ATTR_LMAGENTA);
    // The result is not needed: the list is read again either way and shows what the directory
    // holds.
    DelAFile(PathStr, name.c_str());
    // The box comes down before the list is repainted. In the other order the restored rectangle
    // would bring back part of the old list.
    rest_scrn();
    reload_files(s, nullptr);
}

void cmd_copy(FILE_SCREEN& s, const std::string& name) {
    open_box(8, 28, 8, 50);
    putstr(10, 30, ("Copy file " + name).c_str(), ATTR_WHITE);
    putstr(12, 30, "To : ", ATTR_WHITE);
    char target[kPathSize] = "        ";
    if (get_prompt_string(12, 35, target, 41) == 1) {
        putstr(14, 30, "Confirm copying?(y/n) ", ATTR_LGREEN);
        if (GetYN() == 'Y') {
            for (int row : {10, 12, 14}) lineclr(row, 30, 48);
            std::string copied_to;
            // Three outcomes are told apart: 1 is a new file, so the list is read again; -1 with
            // copied_to filled is an overwritten file; -1 with it empty means nothing was copied,
            // and control falls through to the plain restore at the end.
            if (CopyFile(PathStr, name.c_str(), target, &copied_to) == 1) {
                rest_scrn();
                fill_files(s);
                restart(s.lists[0]);
                paint(s, 0);
                choose_active(s);
                note(s, "Copied to " + copied_to);
                return;
            }
            if (!copied_to.empty()) {  // over an existing file: no list changes
                rest_scrn();
                note(s, "Copied to " + copied_to);
                return;
            }
        }
    }
    rest_scrn();
}

void cmd_rename(FILE_SCREEN& s, const std::string& name) {
    open_box(8, 28, 10, 50);
    putstr(10, 30, ("Rename file " + name).c_str(), ATTR_WHITE);
    putstr(12, 30, "To : ", ATTR_WHITE);
    char newname[kPathSize] = "        ";
    // Stays -1 when the prompt is left or the question is refused, so the list is read again and
    // the note shown after a completed rename and not otherwise.
    int done = -1;
    if (get_prompt_string(12, 35, newname, 41) == 1) {
        putstr(14, 30, "Confirm?(y/n) ", ATTR_LGREEN);
        if (GetYN() == 'Y') {
            for (int row : {10, 12, 14}) lineclr(row, 30, 48);
            done = RenAFile(PathStr, name.c_str(), newname);
        }
    }
    rest_scrn();
    if (done == 1) {
        reload_files(s, newname);
        note(s, std::string("Renamed to ") + newname);
    }
}

void cmd_print(FILE_SCREEN& s, const std::string& name) {
    open_box(8, 28, 6, 25);
    putstr(10, 30, ("Print file " + name).c_str(), ATTR_YELLOW);
    putstr(12, 30, "Are you sure?(y/n) ", ATTR_YELLOW);
    int answer = GetYN();
    lineclr(10, 30, 21);
    lineclr(12, 30, 21);
    if (answer == 'Y') {
        putstr(12, 30, "Please Wait...", ATTR_LMAGENTA);
        bool printed = print_file(PathStr, name.c_str()) == 1;
        lineclr(12, 30, 20);
        rest_scrn();
        // The configured printer counts from 0, so 0 is told as LPT1.
        if (printed) note(s, name + " printed on LPT" + std::to_string(Deft_Conf.printer + 1));
        return;
    }
    rest_scrn();
}

void draw_screen(const FILE_SCREEN& s) {
    // This save stays open for as long as the file manager runs, and leave restores it. Boxes
    // opened meanwhile must be restored first.
    save_scrn(4, 10, 18, 50);
    Vertical_Scroll(0, 4, 10, 18, 50, 0, ATTR_NORMAL);
    box2(4, 10, 18, 50, ATTR_WHITE);
    putcstr(4, 10, 60, kTitles[s.mode], ATTR_LBLUE);
    putstr(6, 12, "Path:", ATTR_YELLOW);
    show_path(PathStr);
    putstr(7, 43, "Dirs/Drives", ATTR_YELLOW);
    box1(7, 12, 10, 13, ATTR_LCYAN);
    box1(8, 43, 10, 13, ATTR_LCYAN);
    int col = 14;
    for (const char* word : kCommands) {
        if (!strchr(kModeLetters[s.mode], word[0])) continue;
        putstr(20, col, word, ATTR_YELLOW);
        putcolchr(20, col, word[0], ATTR_HIGHLIGHT);
        // "elect" is known by e because s already means status. The s drawn one column before it
        // completes the word "select" on the screen.
        if (word[0] == 'e') putcolchr(20, col - 1, 's', ATTR_YELLOW);
        // The column moves on after a word is drawn and not after one is skipped, so the row has
        // no gaps: "sveq" puts its words at 14, 22, 30 and 38.
        col += 8;
    }
    putstr(19, 14, "filespec", ATTR_YELLOW);
    putcolchr(19, 14, 'f', ATTR_HIGHLIGHT);
    putstr(19, 30, "path name", ATTR_YELLOW);
    putcolchr(19, 31, 'a', ATTR_HIGHLIGHT);
}

// The lists are emptied here, so a result taken from one of them has to be a copy already, as
// copy_of makes it.
char* leave(FILE_SCREEN& s, char* result) {
    remove_list(s.lists[0].names);
    remove_list(s.lists[1].names);
    rest_scrn();
    return result;
}

char* copy_of(const std::string& name) {
    // Allocated with new[], including the terminator. It passes through leave to FileManager's
    // caller, who owns it and frees it with delete[].
    char* r = new char[name.size() + 1];
    memcpy(r, name.c_str(), name.size() + 1);
    return r;
}

}  // namespace

void remove_list(NAME_LIST& list) { list.clear(); }

void RepaintList(const NAME_LIST& list, const LIST_WINDOW& w, int first, int count) {
    // The extents are one less than the rows and columns covered: for the file window 17 - 7 - 2 =
    // 8 spans rows 8 to 16, the nine rows of kShown. Blanking first removes old names when the new
    // list is shorter.
    Vertical_Scroll(0, w.top + 1, w.left + 1, w.bottom - w.top - 2, w.right - w.left - 1, 0, ATTR_NORMAL);
    for (int i = 0; i < kShown && first + i < count; i++)
        putjstr(w.top + 1 + i, w.left + 1, list[size_t(first + i)].c_str(), ATTR_LIST, kNameWidth);
}

void CleanupPathStr(char* path) {
    std::string text;
    for (const char* p = path; *p; p++)
        if (!isspace((unsigned char)*p)) text += *p;
    // A path without a drive gets the current one and is taken from its root, not from the current
    // directory: with drive C, "\DATA\" becomes "C:\DATA\", "DATA\" becomes the same, and an empty
    // text becomes "C:\".
    if (text.size() < 2 || text[1] != ':') {
        std::string drive(1, char('A' + dos_getdrive()));
        drive += ':';
        if (text.empty() || text[0] != '\\') drive += '\\';
        text = drive + text;
    }
    snprintf(path, kPathSize, "%s", text.c_str());
}

// Works on a copy in text and writes path after the last check, so each return of 0 leaves the old
// path in force. The caller reads both lists again on 1.
int Get_New_Path(char* path) {
    // The whole path: one cut short and accepted as it stands would lead to
    // another directory.
    char text[kPathSize];
    // A path longer than the field cannot be edited within it: the field
    // starts empty then, and Enter on it keeps the path.
    bool fits = strlen(path) < size_t(kPathWidth);
    snprintf(text, sizeof text, "%s", fits ? path : "");
    if (!fits) lineclr(kPathRow, kPathCol, kPathWidth);
    // An empty field means two things: where the old path was too long to be offered it keeps that
    // path, and otherwise it goes on and becomes the root of the current drive.
    if (get_prompt_string(kPathRow, kPathCol, text, kPathWidth) == -1 || (!fits && !*text)) {
        show_path(path);
        return 0;
    }
    size_t n = strlen(text);
    // A full field may have cut what was typed, and a cut path can name
    // another directory that exists.
    if (n >= size_t(kPathWidth - 1)) {
        char msg[120];
        // Lengths of 40 and more are refused here, so the longest path accepted is 39 characters,
        // the number the message gives.
        snprintf(msg, sizeof msg, "A typed path fills at most %d characters: go there through Dirs/Drives",
                 kPathWidth - 2);
        PutError(msg, 10);
        show_path(path);
        return 0;
    }
    if (n == 0 || text[n - 1] != '\\') {
        text[n++] = '\\';
        text[n] = 0;
    }
    for (char* p = text; *p; p++) *p = char(toupper((unsigned char)*p));
    CleanupPathStr(text);
    // The field still holds what was typed, so each failure below has to put the path in force
    // back on the screen.
    auto show_old = [&] { show_path(path); };
    // Relies on the two steps above: the text is in capitals and begins with a drive, so "C:\"
    // gives 2.
    int drive = text[0] - 'A';
    int status = DriveReady(drive);
    if (status >= DISK_OK_BELOW && RecoverDriveError(drive, status) == -1) {
        show_old();
        return 0;
    }
    if (!isSubDirectory(text)) {
        PutError("Can't find new path name", 10);
        show_old();
        return 0;
    }
    // Named through its DOS names, as a directory chosen from the list is:
    // a long host name typed would make every name joined to it invalid.
    std::string dos = dos_alias_path(text);
    // The DOS form is used when it fits with its terminator. Otherwise the typed text stands,
    // since a shortened alias could name another directory.
    snprintf(path, kPathSize, "%s", dos.size() < size_t(kPathSize) ? dos.c_str() : text);
    show_path(path);
    return 1;
}

// patterns must hold kPatternSize bytes. Leaving the prompt keeps it unchanged and returns 0, so
// the caller does not read the files again.
int Get_New_File_Spec(char* patterns) {
    save_scrn(8, 6, 2, 68);
    Vertical_Scroll(0, 8, 6, 2, 68, 0, ATTR_NORMAL);
    box1(8, 6, 2, 68, ATTR_WHITE);
    putstr(9, 8, "File spec : ", ATTR_YELLOW);
    char text[kPatternSize];
    snprintf(text, sizeof text, "%s", patterns);
    if (get_prompt_string(9, 20, text, 53) == -1) {
        rest_scrn();
        return 0;
    }
    for (char* p = text; *p; p++) *p = char(toupper((unsigned char)*p));
    snprintf(patterns, kPatternSize, "%s", text);
    rest_scrn();
    return 1;
}

int Change_Working_Sub(PATH_LIST& paths, const char* entry, char* path) {
    // Drives are numbered from 1 in this list (A is 1, C is 3), while DriveReady and
    // RecoverDriveError take them from 0. The present path is noted before any move, replacing the
    // drive's earlier entry, so a drive has one entry at most.
    int16_t here = int16_t(toupper((unsigned char)path[0]) - 64);
    auto mine = std::find_if(paths.begin(), paths.end(), [&](const PathOb& p) { return p.drive == here; });
    if (mine != paths.end())
        mine->path = path;
    else
        paths.push_back(PathOb{here, path});

    std::string next;
    // An entry that starts with a bracket is a drive, with its letter as the third character. The
    // letter is used as it stands and must be a capital to match the numbers in paths.
    if (entry[0] == '[') {
        char letter = entry[2];
        int status = DriveReady(letter - 'A');
        if (status >= DISK_OK_BELOW && RecoverDriveError(letter - 'A', status) == -1) return 0;
        auto known = std::find_if(paths.begin(), paths.end(),
                                  [&](const PathOb& p) { return p.drive == letter - 64; });
        if (known != paths.end()) {
            next = known->path;
        } else {
            // A drive not visited before starts at its root.
            next = std::string(1, letter) + ":\\";
        }
    } else if (strcmp(entry, "..") == 0) {
        next = path;
        // The search starts before the closing backslash. In "C:\DATA\RUN\" it finds index 7, the
        // part being left is "RUN\", and the erase keeps "C:\DATA\".
        size_t last = next.size() >= 2 ? next.rfind('\\', next.size() - 2) : std::string::npos;
        std::string leaving = last == std::string::npos ? next : next.substr(last + 1);
        // A relative path ending in "." or ".." (the working directory named
        // as .\ when too long) goes up by growing, not by losing a part.
        if (last == std::string::npos || leaving == ".\\" || leaving == "..\\")
            next += "..\\";
        else
            next.erase(last + 1);
    } else {
        // path must end in a backslash already; the one added here keeps that true for the next
        // move.
        next = std::string(path) + entry + "\\";
    }
    // Equal is too long as well, since the terminator needs a byte. The path is refused whole
    // rather than cut, which could name another directory.
    if (int(next.size()) >= kPathSize) {
        PutError("Path name too long", 10);
        return 0;
    }
    snprintf(path, kPathSize, "%s", next.c_str());
    return 1;
}

// Draws the box but does not save what lies beneath; the caller must do that first and restore it
// later.
void Get_File_Status(const char* dir, const char* name) {
    Vertical_Scroll(0, 8, 28, 7, 22, 0, ATTR_NORMAL);
    box1(8, 28, 8, 23, ATTR_WHITE);
    putstr(10, 30, "File size:", ATTR_WHITE);
    putstr(12, 35, "Date:", ATTR_WHITE);
    putstr(14, 35, "Time:", ATTR_WHITE);
    std::string path = std::string(dir) + name;
    int64_t seconds;
    long nanoseconds;
    long size = dos_filesize(path.c_str());
    if (size < 0 || !dos_filetime(path.c_str(), &seconds, &nanoseconds)) {
        putstr(10, 41, "not found", ATTR_LRED);
        return;
    }
    time_t t = time_t(seconds);
    struct tm lt;
    localtime_r(&t, &lt);
    char text[32];
    snprintf(text, sizeof text, "%ld", size);
    putstr(10, 41, text, ATTR_LCYAN);
    // tm_mon counts from 0 and tm_year from 1900, hence the two additions.
    snprintf(text, sizeof text, "%d-%d-%d", lt.tm_mon + 1, lt.tm_mday, lt.tm_year + 1900);
    putstr(12, 41, text, ATTR_LCYAN);
    // A 12-hour clock: the hour after noon is 12 with "p", the hour after
    // midnight 12 with "a".
    int hour = lt.tm_hour % 12 == 0 ? 12 : lt.tm_hour % 12;
    snprintf(text, sizeof text, "%d:%d:%02d%c", hour, lt.tm_min, lt.tm_sec, lt.tm_hour >= 12 ? 'p' : 'a');
    putstr(14, 41, text, ATTR_LCYAN);
}

// Returns the chosen file's name without its directory, or nullptr when the operator leaves by Esc
// or q. The directory is the one in PathStr, which moving about in the lists changes, so a caller
// needs both.
char* FileManager(int16_t mode, const char* patterns) {
    FILE_SCREEN s;
    // A mode outside the known range falls back to FM_MANAGE, which keeps the lookups in kTitles
    // and kModeLetters within their arrays.
    s.mode = mode >= FM_PRINT && mode <= FM_SELECT ? int(mode) : int(FM_MANAGE);
    snprintf(s.patterns, sizeof s.patterns, "%s", patterns);
    draw_screen(s);
    fill_files(s);
    fill_dirs(s);
    for (int i = 0; i < 2; i++) {
        restart(s.lists[i]);
        paint(s, i);
    }
    choose_active(s);
    const bool selecting = s.mode == FM_MODELING || s.mode == FM_SELECT;

    for (;;) {
        int key = readkey();
        // Done before the key is acted on. A list moved or repainted under the status box would be
        // overwritten by the older screen when that was restored.
        if (s.status_shown) {
            rest_scrn();
            s.status_shown = false;
        }
        if (s.note_shown) {
            PutNote(kNoteRow, kNoteCol, kNoteWidth, "");
            s.note_shown = false;
        }
        LIST_STATE& l = s.lists[s.active];
        switch (key) {
        case KEY_CODE_UP:
            if (l.empty()) break;
            draw_name(s, s.active, ATTR_LIST);
            if (l.current > 0) l.current--;
            // The highlight has passed the top row, so the inside moves down one row and highlight
            // fills the row that came free. On the first name current does not change and nothing
            // scrolls.
            if (l.current < l.top) {
                scroll_window(s.active, 1);
                l.top--;
                l.end--;
            }
            highlight(s);
            break;
        case KEY_CODE_DOWN:
            if (l.empty()) break;
            draw_name(s, s.active, ATTR_LIST);
            if (l.current < l.count() - 1) l.current++;
            // With top 0, moving from index 8 to 9 leaves the nine visible rows, so top becomes 1
            // and end 9.
            if (l.current >= l.top + kShown) {
                scroll_window(s.active, 0);
                l.top++;
                l.end++;
            }
            highlight(s);
            break;
        case KEY_CODE_PGUP:
            if (l.top > 0) {
                l.top = std::max(l.top - 8, 0);
                l.end = l.top + 8;
                l.current = l.top;
                paint(s, s.active);
                highlight(s);
            }
            break;
        case KEY_CODE_TAB:
        case KEY_CODE_LEFT:
        case KEY_CODE_RIGHT:
            // An empty list cannot be entered, so the highlight stays where it is.
            if (!s.lists[1 - s.active].empty()) {
                draw_name(s, s.active, ATTR_LIST);
                s.active = 1 - s.active;
                highlight(s);
            }
            break;
        case KEY_CODE_ESC:
            return leave(s, nullptr);
        default:
            break;
        }
        bool page_down = key == KEY_CODE_PGDN;
        if (key == KEY_CODE_ENTER) {
            if (s.active == 1) {
                if (!l.empty() && Change_Working_Sub(s.paths, l.names[size_t(l.current)].c_str(), PathStr) == 1)
                    refresh(s);
                continue;
            }
            if (!selecting) {
                // Where no file is being chosen, Enter on the file list turns the page like PgDn.
                page_down = true;
            } else if (!l.empty()) {
                return leave(s, copy_of(l.names[size_t(l.current)]));
            }
        }
        if (page_down) {
            if (l.end < l.count()) {
                // The last page is pulled back to hold eight names: with 20 names end goes 8, 16,
                // 20 and top 0, 8, 12. end is below the count only when there are more than 8
                // names, so top cannot become negative.
                l.end = std::min(l.end + 8, l.count());
                l.top = l.end - 8;
                l.current = l.top;
                paint(s, s.active);
                highlight(s);
            }
            continue;
        }
        // Besides special keys this drops 0, which strchr would find in any string as its
        // terminator and so take for a command.
        if (key >= 128 || key < 32) continue;

        int letter = tolower(key);
        // With the directory list active only f, a and q pass, and they are handled before the
        // file commands. Those are therefore reached with the file list active.
        if (s.active == 1 && !strchr("faq", letter)) continue;
        if (!strchr(kModeLetters[s.mode], letter) && letter != 'f' && letter != 'a') continue;
        if (letter == 'q') return leave(s, nullptr);
        if (letter == 'f') {
            if (Get_New_File_Spec(s.patterns) == 1) {
                putstr(23, 2, "Please Wait...", ATTR_WHITE);
                fill_files(s);
                restart(s.lists[0]);
                paint(s, 0);
                lineclr(23, 2, 20);
                choose_active(s);
            }
            continue;
        }
        if (letter == 'a') {
            if (Get_New_Path(PathStr) == 1) refresh(s);
            continue;
        }
        // The rest act on the highlighted file.
        LIST_STATE& files = s.lists[0];
        if (files.empty()) continue;
        // A copy, not a reference: delete, copy and rename refill the list while they still use
        // the name.
        std::string name = files.names[size_t(files.current)];
        switch (letter) {
        case 's':
            // The matching rest_scrn comes with the next key, through status_shown.
            save_scrn(8, 28, 8, 23);
            Get_File_Status(PathStr, name.c_str());
            s.status_shown = true;
            break;
        case 'v':
            ViewingFile(PathStr, name.c_str());
            break;
        case 'd':
            cmd_delete(s, name);
            break;
        case 'c':
            cmd_copy(s, name);
            break;
        case 'r':
            cmd_rename(s, name);
            break;
        case 'p':
            cmd_print(s, name);
            break;
        case 'e':
            return leave(s, copy_of(name));
        default:
            break;
        }
    }
}

void manage_files(int16_t mode) {
    // FileManager changes PathStr as the operator moves about. Saving the whole array and putting
    // it back afterwards returns the program to the directory it had before.
    char saved_path[sizeof PathStr];
    memcpy(saved_path, PathStr, sizeof PathStr);
    FileManager(mode, "*.out,*.dat,*.frq,*.txt,*.mod,*.mdl,*.tmp,*.vol");
    memcpy(PathStr, saved_path, sizeof PathStr);
}
