// The lock between runs on a file's name: a hidden lock file beside it,
// held with flock. Its first line names the holder, its second the holder's
// note. The holder removes the file before it lets go, so a run that waited
// on it finds its lock to be that of no file and takes it anew.
#include "platform/dos_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "platform/dosfs.h"

namespace {

std::string read_from_start(int fd) {
    std::string s;
    char buf[512];
    off_t at = 0;
    ssize_t n;
    while ((n = pread(fd, buf, sizeof buf, at)) > 0 && s.size() < 4096) {
        s.append(buf, size_t(n));
        at += n;
    }
    return s;
}

std::string line_of(const std::string& s, size_t from, bool* whole) {
    size_t end = s.find('\n', from);
    *whole = end != std::string::npos;
    return from >= s.size() ? std::string() : s.substr(from, *whole ? end - from : std::string::npos);
}

bool write_at(int fd, const std::string& s, off_t at) {
    return pwrite(fd, s.data(), s.size(), at) == ssize_t(s.size());
}

int fail_closing(int fd) {
    int err = errno;
    close(fd);
    errno = err;
    return -1;
}

}  // namespace

int dos_lock_take(const char* dospath, const char* who, bool wait, DOS_LOCK* lock, std::string* holder) {
    std::string host = dos_host_path(dospath);
    if (host.empty()) {
        errno = ENOENT;
        return -1;
    }
    size_t slash = host.rfind('/');
    std::string dir = slash == std::string::npos ? "" : host.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
    for (char& c : base) c = char(tolower((unsigned char)c));
    std::string path = dir + "." + base + ".kvlock";
    for (;;) {
        // A new lock file is a write into the directory: not where DOS would
        // see a write-protected disk.
        if (access(path.c_str(), F_OK) != 0 && dos_host_writable(path) != 0) return -1;
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) return -1;
        struct stat held;
        if (fstat(fd, &held) != 0) return fail_closing(fd);
        if (!S_ISREG(held.st_mode)) {
            close(fd);
            errno = EINVAL;
            return -1;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK) return fail_closing(fd);
            // A holder that has just taken it writes its name a moment later.
            if (holder) {
                bool whole = false;
                std::string name;
                for (int tries = 0; tries < 50 && !whole; tries++) {
                    if (tries > 0) usleep(2000);
                    name = line_of(read_from_start(fd), 0, &whole);
                }
                *holder = whole ? name : std::string();
            }
            if (!wait) {
                close(fd);
                return 1;
            }
            while (flock(fd, LOCK_EX) != 0)
                if (errno != EINTR) return fail_closing(fd);
        }
        // The holder before removed it while this run waited: the lock of no file.
        struct stat named;
        if (fstat(fd, &held) != 0 || stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            close(fd);
            continue;
        }
        std::string before = read_from_start(fd);
        bool head_whole = false, note_whole = false;
        size_t head_end = before.find('\n');
        line_of(before, 0, &head_whole);
        std::string note = head_whole ? line_of(before, head_end + 1, &note_whole) : std::string();
        lock->left = note_whole ? note : std::string();
        // The note stays in the file until this run replaces it: should this
        // run be killed before it has dealt with it, the next finds it still.
        std::string head = std::string(who) + ", process " + std::to_string(getpid()) + "\n";
        std::string text = head + (lock->left.empty() ? "" : lock->left + "\n");
        if (!write_at(fd, text, 0) || ftruncate(fd, off_t(text.size())) != 0) return fail_closing(fd);
        lock->fd = fd;
        lock->path = path;
        lock->head = head.size();
        return 0;
    }
}

int dos_lock_note(DOS_LOCK* lock, const std::string& note) {
    if (lock->fd < 0) {
        errno = EBADF;
        return -1;
    }
    std::string text = note.empty() ? std::string() : note + "\n";
    // The line first and then the length: cut off between the two, the file
    // still holds the whole line.
    if (!write_at(lock->fd, text, off_t(lock->head)) || ftruncate(lock->fd, off_t(lock->head + text.size())) != 0)
        return -1;
    return 0;
}

void dos_lock_release(DOS_LOCK* lock) {
    if (lock->fd < 0) return;
    unlink(lock->path.c_str());
    flock(lock->fd, LOCK_UN);
    close(lock->fd);
    lock->fd = -1;
    lock->path.clear();
    lock->left.clear();
}
