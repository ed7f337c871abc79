// Whole-file operations on DOS paths: the command processor's copy, del and
// ren done by direct calls, file status, and safe replacement of a file.
#include "platform/dosfs.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

const char DOS_WORK_PREFIX[] = ".kvtmp";

namespace {

std::string host_or_fail(const char* dospath) {
    std::string h = dos_host_path(dospath);
    if (h.empty()) errno = ENOENT;
    return h;
}

bool write_all(int fd, const void* data, size_t size) {
    auto* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

std::string dir_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Whether the directory of a host entry is write-protected: its owner has no
// write bit (looked at on its own, for root may change any directory).
bool dir_protected(const std::string& host) {
    std::string dir = dir_of(host);
    struct stat st;
    return stat(dir.empty() ? "." : dir.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR);
}

// The file a path names once its symbolic links are followed, even when the
// last one points at a file that does not exist yet. Empty (errno ELOOP) for
// a loop of links.
std::string follow_links(std::string path) {
    for (int depth = 0; depth < 40; depth++) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char buf[PATH_MAX];
        ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
        if (n < 0) return path;
        buf[n] = '\0';
        path = buf[0] == '/' ? std::string(buf) : dir_of(path) + buf;
    }
    errno = ELOOP;
    return std::string();
}

// Writes through a temporary file in the target's directory and renames it
// over the target, so that a failure leaves the old file untouched. `feed`
// writes the content to the descriptor it is given.
template <class Feed>
int replace_file(const std::string& named, Feed feed) {
    // Through a link to the file it names, so that the link stays a link.
    std::string host = follow_links(named);
    if (host.empty() || dos_host_writable(host) != 0) return -1;
    std::string tmpl = dir_of(host) + DOS_WORK_PREFIX + "XXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return -1;
    // The new file gets the old one's permissions, or the usual ones.
    struct stat st;
    mode_t mode;
    if (stat(host.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    bool ok = feed(fd) && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(tmpl.c_str(), host.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tmpl.c_str());
        errno = err;
        return -1;
    }
    return 0;
}

}  // namespace

std::string dos_text_bytes(const std::string& text) {
    std::string data;
    data.reserve(text.size() + text.size() / 16);
    for (char ch : text) {
        if (ch == '\n') data += '\r';
        data += ch;
    }
    return data;
}

int dos_append_text(const char* dospath, const std::string& text) {
    std::string h = host_or_fail(dospath);
    if (h.empty()) return -1;
    bool existed = access(h.c_str(), F_OK) == 0;
    if (dos_host_writable(h) != 0) return -1;
    int fd = open(h.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    std::string data = dos_text_bytes(text);
    // No sync: a file system that is full says so at the write, and an
    // append leaves nothing to rename; a batch of fits stays quick.
    bool ok = write_all(fd, data.data(), data.size());
    int err = errno;
    if (!ok) {
        // Nothing of this block stays: the file is as it was.
        int cut = ftruncate(fd, st.st_size);
        (void)cut;  // the write's own error is the one to tell
        // A link stays: the file made through it is the one to go.
        if (!existed) {
            std::string target = follow_links(h);
            if (!target.empty()) unlink(target.c_str());
        }
    }
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        errno = err;
        return -1;
    }
    return 0;
}

int dos_truncate(const char* dospath, long size) {
    std::string h = host_or_fail(dospath);
    if (h.empty()) return -1;
    if (size < 0) {
        errno = EINVAL;
        return -1;
    }
    return truncate(h.c_str(), off_t(size)) == 0 ? 0 : -1;
}

int dos_host_writable(const std::string& host) {
    struct stat st;
    if (stat(host.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if (!(st.st_mode & S_IWUSR)) {
            errno = EACCES;
            return -1;
        }
        return 0;
    }
    if (errno != ENOENT) return -1;
    if (dir_protected(host)) {
        errno = EACCES;
        return -1;
    }
    errno = ENOENT;
    return 0;
}

void dos_remove_work_files(const char* dosdir) {
    std::string dir = *dosdir ? dos_host_path(dosdir) : std::string(".");
    if (dir.empty()) return;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    size_t plen = strlen(DOS_WORK_PREFIX);
    while (dirent* e = readdir(d)) {
        // mkstemp's six characters follow the prefix.
        if (strncmp(e->d_name, DOS_WORK_PREFIX, plen) == 0 && strlen(e->d_name) == plen + 6)
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

int dos_remove(const char* dospath) {
    std::string h = host_or_fail(dospath);
    if (h.empty()) return -1;
    struct stat st;
    // del removes files, never directories.
    if (stat(h.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    // As del: a read-only file stays, and so does every file of a directory
    // that cannot be written, also for root.
    if (lstat(h.c_str(), &st) == 0 && ((S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) || dir_protected(h))) {
        errno = EACCES;
        return -1;
    }
    return unlink(h.c_str()) == 0 ? 0 : -1;
}

int dos_rename(const char* from, const char* to) {
    std::string a = host_or_fail(from), b = host_or_fail(to);
    if (a.empty() || b.empty()) return -1;
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0) return -1;
    if (dir_protected(a) || dir_protected(b)) {
        errno = EACCES;
        return -1;
    }
    if (stat(b.c_str(), &sb) == 0) {
        if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) {
            // The same file under another case: give it the name as written.
            std::string dir = b.substr(0, b.rfind('/') + 1);
            const char* last = to;
            for (const char* p = to; *p; p++)
                if (*p == '\\' || *p == '/' || *p == ':') last = p + 1;
            b = dir + last;
        } else {
            // ren never replaces an existing file.
            errno = EEXIST;
            return -1;
        }
    }
    return rename(a.c_str(), b.c_str()) == 0 ? 0 : -1;
}

int dos_copy(const char* from, const char* to) {
    std::string a = host_or_fail(from), b = host_or_fail(to);
    if (a.empty() || b.empty()) return -1;
    int in = open(a.c_str(), O_RDONLY);
    if (in < 0) return -1;
    struct stat sa, sb;
    if (fstat(in, &sa) != 0 || S_ISDIR(sa.st_mode) ||
        (stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)) {
        // A directory, or a file onto itself (which would empty it).
        close(in);
        errno = S_ISDIR(sa.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    int r = replace_file(b, [in](int out) {
        char buf[65536];
        for (;;) {
            ssize_t n = read(in, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            if (!write_all(out, buf, size_t(n))) return false;
        }
    });
    int err = errno;
    close(in);
    errno = err;
    return r;
}

bool dos_exists(const char* dospath) {
    std::string h = dos_host_path(dospath);
    struct stat st;
    return !h.empty() && stat(h.c_str(), &st) == 0;
}

bool dos_same_file(const char* a, const char* b) {
    std::string ha = dos_host_path(a), hb = dos_host_path(b);
    struct stat sa, sb;
    if (ha.empty() || hb.empty() || stat(ha.c_str(), &sa) != 0 || stat(hb.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool dos_is_directory(const char* dospath) {
    std::string h = dos_host_path(dospath);
    struct stat st;
    return !h.empty() && stat(h.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

long dos_filesize(const char* dospath) {
    std::string h = dos_host_path(dospath);
    struct stat st;
    if (h.empty() || stat(h.c_str(), &st) != 0) return -1;
    return long(st.st_size);
}

int dos_write_file_atomic(const char* dospath, const void* data, size_t size) {
    std::string h = host_or_fail(dospath);
    if (h.empty()) return -1;
    return replace_file(h, [data, size](int fd) { return write_all(fd, data, size); });
}
