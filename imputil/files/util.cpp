// Directory lists, floppy drive checks and path tests.
#include "imputil/files/util.h"

#include "console/dos_bios.h"
#include "platform/dosfs.h"
#include "platform/floppy.h"

#include <cstdio>
#include <cstring>
#include <string>

void AddOrderList(NAME_LIST& list, const char* name) {
    size_t i = 0;
    // strcmp compares as unsigned bytes, which is the order wanted.
    while (i < list.size() && strcmp(list[i].c_str(), name) <= 0) i++;
    list.insert(list.begin() + long(i), name);
}

int Get_File_List(NAME_LIST& list, const char* dir, const char* specs, int append) {
    if (!append) list.clear();
    const char* p = specs;
    for (;;) {
        const char* comma = strchr(p, ',');
        std::string pattern = comma ? std::string(p, comma) : std::string(p);
        std::string search = std::string(dir) + pattern;
        DosFindData f;
        // No attribute bits: directories, hidden and system files stay out.
        for (int r = dos_findfirst(search.c_str(), 0, &f); r == 0; r = dos_findnext(&f))
            AddOrderList(list, f.name);
        dos_findclose(&f);
        if (!comma) break;
        p = comma + 1;
    }
    return int(list.size());
}

int Get_Subdir_List(NAME_LIST& list, const char* dir, int append) {
    if (!append) list.clear();
    std::string search = std::string(dir) + "*.*";
    DosFindData f;
    bool first = true;
    for (int r = dos_findfirst(search.c_str(), DOS_ATTR_DIRECTORY, &f); r == 0; r = dos_findnext(&f)) {
        // "." is no place to go; ".." stays so that the list offers a way up.
        bool skip = first && strcmp(f.name, ".") == 0;
        first = false;
        if (!skip && f.attrib == DOS_ATTR_DIRECTORY) AddOrderList(list, f.name);
    }
    dos_findclose(&f);
    // Every drive that exists, whether or not a disk is in it: choosing an
    // empty floppy drive is how the operator gets the retry dialog.
    for (int d = 1; d <= 25; d++) {
        if (!dos_drive_exists(d - 1)) continue;
        char entry[8];
        snprintf(entry, sizeof entry, "[-%c-]", 'A' + d - 1);
        list.push_back(entry);
    }
    return int(list.size());
}

int DriveReady(int drive) {
    if (drive != 0 && drive != 1) return 1;
    floppy_reset(drive);
    return floppy_verify(drive);
}

int iswritable(int drive) {
    if (drive != 0 && drive != 1) return 1;
    floppy_reset(drive);
    return floppy_write_test(drive);
}

int RecoverDriveError(int drive, int status) {
    char retry[] = "1. Retry";
    char cancel[] = "2. Cancel operation";
    char* choices[] = {retry, cancel};
    bool first_retry = true;
    for (;;) {
        const char* what = status >= DISK_NOT_READY          ? "No floppy found!"
                           : status == DISK_WRITE_PROTECTED ? "Floppy is write protected!"
                                                            : "Unformatted, or disk error!";
        char title[80];
        snprintf(title, sizeof title, "Floppy Drive %c: Error %x - %s", 'A' + drive, status, what);
        if (ChoicesDialogBox(title, choices, 2) == '2') return -1;
        status = DriveReady(drive);
        // A disk just put in reports the change once; look again at once.
        if (first_retry && status == DISK_CHANGED) status = DriveReady(drive);
        first_retry = false;
        if (status < DISK_OK_BELOW) return 1;
    }
}

int fileioerror(const char* path) {
    int drive = path[0] && path[1] == ':' ? path[0] - 'A' : dos_getdrive();
    int status = DriveReady(drive);
    if (status >= DISK_OK_BELOW && RecoverDriveError(drive, status) == -1) return -1;
    while (iswritable(drive) == DISK_WRITE_PROTECTED)
        if (RecoverDriveError(drive, DISK_WRITE_PROTECTED) == -1) return -1;
    return 1;
}

int isSubDirectory(const char* path) {
    size_t n = strlen(path);
    if (n == 0) return 0;
    // A root such as C:\ is asked as it is; any other directory without its
    // trailing backslash.
    std::string query = n == 3 ? std::string(path) : std::string(path, n - 1);
    return dos_is_directory(query.c_str()) ? 1 : 0;
}

int isdrivename(const char* text) { return strlen(text) == 2 && text[1] == ':' ? 1 : 0; }

int ispathname(const char* text) {
    size_t n = strlen(text);
    return n > 0 && isfilename(text, 1) && text[n - 1] == '\\' ? 1 : 0;
}

int find_file(const char* name) {
    DosFindData f;
    int r = dos_findfirst(name, 0, &f);
    dos_findclose(&f);
    return r == 0 ? 1 : -1;
}
