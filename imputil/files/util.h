// Directory lists, floppy drive checks with the operator's retry dialog, and
// small tests on path texts: what the file screens and every file-writing
// dialog lean on.
#pragma once
#include <string>
#include <vector>

// A list of names: file and directory names in ascending byte order, drive
// entries ("[-A-]") appended after them.
typedef std::vector<std::string> NAME_LIST;

// Disk status words: status code in the high byte.
enum {
    DISK_OK_BELOW = 0x100,        // below this: success
    DISK_WRITE_PROTECTED = 0x300,
    DISK_CHANGED = 0x600,
    DISK_NOT_READY = 0x700,       // this and above: no disk
};

// Inserts the name before the first entry that compares greater (byte by
// byte, unsigned); equal names go after the existing ones.
void AddOrderList(NAME_LIST& list, const char* name);
// Normal files of dir matching any of the comma-separated patterns, merged in
// one sorted list. Returns the list's size.
int Get_File_List(NAME_LIST& list, const char* dir, const char* specs, int append);
// Subdirectories of dir (".." kept, "." not), sorted, then one "[-%c-]" entry
// for each drive A: to Y: that exists. Returns the list's size.
int Get_Subdir_List(NAME_LIST& list, const char* dir, int append);

// Drive 0 = A:, 1 = B:, ...; only A: and B: are tested, others answer 1.
int DriveReady(int drive);
int iswritable(int drive);
// The "Floppy Drive %c: Error %x - " choice box with Retry and Cancel.
// 1 when the drive became ready, -1 when the operator cancelled.
int RecoverDriveError(int drive, int status);
// The drive of an upper-case path must hold a readable and writable disk:
// 1 usable, -1 cancelled.
int fileioerror(const char* path);

int isSubDirectory(const char* path);  // path ends with a backslash
int isdrivename(const char* text);
int ispathname(const char* text);
// 1 when at least one normal file matches the name (wildcards allowed), else -1.
int find_file(const char* name);
