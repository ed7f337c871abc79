// Whole-file operations on DOS paths: the command processor's copy, del and
// ren done by direct calls, file status, and safe replacement of a file.
#include "platform/dosfs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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

// Writes through a temporary file in the target's directory and renames it
// over the target, so that a failure leaves the old file untouched. `feed`
// writes the content to the descriptor it is given.
template <class Feed>
int replace_file(const std::string& host, Feed feed) {
    std::string tmpl = host;
    size_t slash = tmpl.rfind('/');
    tmpl = (slash == std::string::npos ? std::string() : tmpl.substr(0, slash + 1)) + ".kvtmpXXXXXX";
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

int dos_remove(const char* dospath) {
    std::string h = host_or_fail(dospath);
    if (h.empty()) return -1;
    struct stat st;
    // del removes files, never directories.
    if (stat(h.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    return unlink(h.c_str()) == 0 ? 0 : -1;
}

int dos_rename(const char* from, const char* to) {
    std::string a = host_or_fail(from), b = host_or_fail(to);
    if (a.empty() || b.empty()) return -1;
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) != 0) return -1;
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
