// Copy, rename and delete of the file manager, done by direct file-system
// calls; a call that fails is told to the operator with the file's name.
#include "imputil/files/file.h"

#include "console/dos_bios.h"
#include "imputil/files/util.h"
#include "platform/dosfs.h"
#include "platform/teletype.h"

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The cast is needed because toupper is undefined for negative values other than EOF, and
// characters above 127 are negative where char is signed.
void to_upper(char* s) {
    for (; *s; s++) *s = char(toupper((unsigned char)*s));
}

// "Can't <what> <name>: <reason>" in the error box.
void tell_failure(const char* what, const std::string& name, int err) {
    char msg[160];
    const char* reason = err == EINVAL ? "a file can't be copied onto itself" : strerror(err);
    // snprintf cuts the message at 159 characters, so a very long name costs the end of the
    // reason, not memory past msg.
    snprintf(msg, sizeof msg, "Can't %s %s: %s", what, name.c_str(), reason);
    PutError(msg, 10);
}

void invalid_name(const std::string& name) {
    char msg[160];
    snprintf(msg, sizeof msg, "Invalid file name %s", name.c_str());
    PutError(msg, 10);
}

}  // namespace

// Testing name[0] first keeps an empty name from being read past its terminator. "A:X" and "\X"
// give 1, while "SUB\X" gives 0, so CopyFile puts dir in front of it.
int IncludePath(const char* name) { return name[0] == '\\' || (name[0] && name[1] == ':') ? 1 : 0; }

int CopyFile(const char* dir, const char* name, char* target, std::string* copied_to) {
    to_upper(target);
    // dir is joined as it stands, so it must bring its own closing backslash: "C:\DATA\" and
    // "A.DAT" make "C:\DATA\A.DAT".
    std::string source = std::string(dir) + name;
    std::string dest = IncludePath(target) ? std::string(target) : std::string(dir) + target;
    if (isdrivename(dest.c_str()) || ispathname(dest.c_str())) dest += name;
    if (!isfilename(dest.c_str(), 0)) {
        invalid_name(dest);
        return -1;
    }
    if (fileioerror(dest.c_str()) == -1) return -1;

    // Asked before the copy, because afterwards the target exists in either case and the return
    // value could not tell a new file from an overwritten one.
    bool overwrite = find_file(dest.c_str()) == 1;
    if (overwrite) {
        tty_putc(7);
        putstr(10, 30, ("Target file " + dest).c_str(), ATTR_LRED);
        putstr(12, 30, "already exists. Confirm", ATTR_LRED);
        putstr(14, 30, "copying(y/n)? ", ATTR_LRED);
        // A refusal leaves copied_to untouched. That is how a caller tells this -1 from the -1 of
        // a copy made over an existing file.
        if (GetYN() != 'Y') return -1;
    }
    if (dos_copy(source.c_str(), dest.c_str()) != 0) {
        tell_failure("copy", std::string(name), errno);
        return -1;
    }
    if (copied_to) *copied_to = dest;
    // An overwritten file changes no list.
    return overwrite ? -1 : 1;
}

int RenAFile(const char* dir, const char* name, char* newname) {
    to_upper(newname);
    if (IncludePath(newname)) {
        char msg[120];
        snprintf(msg, sizeof msg, "Can't rename to %s", newname);
        PutError(msg, 10);
        return -1;
    }
    std::string from = std::string(dir) + name;
    std::string to = std::string(dir) + newname;
    // A plain name in the same directory: a rename never moves the file.
    bool plain = !strpbrk(newname, "\\/") && strcmp(newname, ".") != 0 && strcmp(newname, "..") != 0;
    if (!plain || !isfilename(to.c_str(), 0)) {
        invalid_name(to);
        return -1;
    }
    if (FILE* f = dos_fopen(to.c_str(), "rb")) {
        fclose(f);
        tty_putc(7);
        putstr(10, 30, (std::string("Target file ") + newname).c_str(), ATTR_LRED);
        putstr(12, 30, "already exists. Operation", ATTR_LRED);
        putstr(14, 30, "can't be completed. Press", ATTR_LRED);
        flushkey();
        putstr(16, 30, "any key to continue...", ATTR_LRED);
        readkey();
        return -1;
    }
    if (dos_rename(from.c_str(), to.c_str()) != 0) {
        tell_failure("rename", std::string(name), errno);
        return -1;
    }
    return 1;
}

int DelAFile(const char* dir, const char* name) {
    std::string path = std::string(dir) + name;
    if (dos_remove(path.c_str()) != 0) {
        tell_failure("delete", std::string(name), errno);
        return -1;
    }
    return 1;
}

int CheckFile(char* path, int kind) {
    // With no file there is nothing to ask. The value returned is the one the header gives for
    // writing in that kind, so a caller treats a new file and an overwritten one alike.
    if (!dos_exists(path)) return kind == 7 ? 2 : 1;
    to_upper(path);
    char title[160];
    snprintf(title, sizeof title, "%.60s already exists, would you like to:", path);
    // The choices are arrays because the dialog takes char* entries, to which a string literal
    // does not convert in C++.
    char c1[] = "1. Append to the end of file";
    char c2[] = "2. Over write";
    char c3[] = "3. Cancel operation";
    char* data_choices[] = {c1, c2, c3};
    char* freq_choices[] = {c2, c3};
    int key = kind == 7 ? ChoicesDialogBox(title, data_choices, 3)
                        : ChoicesDialogBox(title, freq_choices, 2);
    return key - '0';
}
