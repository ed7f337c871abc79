// The floppy drive tests on the directories that stand for A: and B:.
#include "platform/floppy.h"

#include "platform/dosfs.h"

#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr int NO_DISK = 0x8000;        // time-out: nothing in the drive
constexpr int WRITE_PROTECTED = 0x300;

// The drive's directory, or empty when no disk is in the drive.
std::string disk_dir(int drive) {
    std::string root = dos_drive_root(drive);
    struct stat st;
    if (root.empty() || stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
    return root;
}

bool is_floppy(int drive) { return drive == 0 || drive == 1; }

}  // namespace

int floppy_reset(int drive) {
    if (!is_floppy(drive)) return 0;
    return disk_dir(drive).empty() ? NO_DISK : 0;
}

int floppy_verify(int drive) {
    if (!is_floppy(drive)) return 0;
    return disk_dir(drive).empty() ? NO_DISK : 0;
}

int floppy_write_test(int drive) {
    if (!is_floppy(drive)) return 0;
    std::string dir = disk_dir(drive);
    if (dir.empty()) return NO_DISK;
    // The disk is write-protected when its directory is on a read-only mount,
    // has no write bit for its owner, or cannot be written by us. The mode
    // bit is looked at on its own because root may write into a directory
    // without write bits, and tests and CI run as root: a directory made
    // read-only with chmod must still count as a protected disk for them.
    struct statvfs vfs;
    if (statvfs(dir.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY)) return WRITE_PROTECTED;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) return WRITE_PROTECTED;
    if (access(dir.c_str(), W_OK) != 0) return WRITE_PROTECTED;
    return 0;
}
