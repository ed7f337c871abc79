// Whole-file operations on DOS paths: the command processor's copy, del and
// ren done by direct calls, file status, and safe replacement of a file.
#include "platform/dosfs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <dirent.h>
#include <string>
#include <vector>
#include <set>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

const char DOS_WORK_PREFIX[] = ".kvtmp";

namespace {

std::string dir_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// What dos_open_work_file had to make anew, not told yet.
std::vector<std::string> g_work_notices;

// When this run began: a temporary file older than that is no writer's of
// this run. Taken from the coarse clock that stamps files, so that a file
// made just after the start never looks older.
const struct timespec g_run_start = [] {
    struct timespec t {};
    clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return t;
}();

// The directories whose stale temporary files this run has removed.
std::set<std::string> g_cleaned_dirs;

// Removes the temporary files a killed run left in a host directory ("" for
// the working directory): the name of one, older than this run, and not
// held by a writer (a writer keeps its temporary file locked).
void remove_stale_temporaries(const std::string& dir) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return;
    size_t plen = strlen(DOS_WORK_PREFIX);
    while (dirent* e = readdir(d)) {
        // mkstemp's six characters follow the prefix.
        if (strncmp(e->d_name, DOS_WORK_PREFIX, plen) != 0 || strlen(e->d_name) != plen + 6) continue;
        int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st;
        bool stale = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                     (st.st_mtim.tv_sec < g_run_start.tv_sec ||
                      (st.st_mtim.tv_sec == g_run_start.tv_sec && st.st_mtim.tv_nsec < g_run_start.tv_nsec)) &&
                     flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (stale) unlinkat(dirfd(d), e->d_name, 0);
        close(fd);
    }
    closedir(d);
}

// Once a run for each directory it writes in.
void clean_dir_once(const std::string& host) {
    std::string dir = dir_of(host);
    char buf[PATH_MAX];
    std::string key = realpath(dir.empty() ? "." : dir.c_str(), buf) ? std::string(buf) : dir;
    if (g_cleaned_dirs.insert(key).second) remove_stale_temporaries(dir);
}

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

// A scratch file outside the target's directory: in memory, or an unnamed
// file of the temporary directory.
int scratch_file() {
    int fd = memfd_create("kvcopy", MFD_CLOEXEC);
    if (fd < 0) fd = open(P_tmpdir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    return fd;
}

// The most a rewrite in place may be, old content or new: one write of the
// whole content, which a killed run either made or did not make.
constexpr off_t IN_PLACE_MAX = 65536;

// Reads a whole descriptor of at most IN_PLACE_MAX bytes from offset 0.
bool read_small(int fd, std::string* out) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    if (st.st_size > IN_PLACE_MAX) {
        errno = EFBIG;
        return false;
    }
    out->assign(size_t(st.st_size), '\0');
    size_t done = 0;
    while (done < out->size()) {
        ssize_t n = pread(fd, out->data() + done, out->size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0 ? (out->resize(done), true) : false;
        done += size_t(n);
    }
    return true;
}

// Closes a descriptor that was written: 0, or -1 with errno the first
// failure, the write's (`ok` false, its errno `err`) before the close's;
// a close can tell of a write that failed late (a full disk, NFS).
int close_written(int fd, bool ok, int err) {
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

// Puts content at the start of fd, in one write unless the disk takes only
// part of it (the next write then tells why), and cuts what follows.
bool put_whole(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        ssize_t w = pwrite(fd, content.data() + done, content.size() - done, off_t(done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return false;
        done += size_t(w);
    }
    return ftruncate(fd, off_t(content.size())) == 0;
}

// Rewrites an existing file in place, for when a new file cannot take its
// place (the directory takes no new file, or the file is more names than
// one). Nothing beside the file can keep its old content for a run killed
// in the middle, so the rewrite is one write of the whole new content: a
// file whose old or new content is larger than one block (64 KiB) is not
// rewritten in place but refused (EFBIG), whole or not at all. The new
// content is complete before the file is touched, and the old content is
// put back when the write fails.
template <class Feed>
int rewrite_in_place(const std::string& host, Feed feed) {
    int content = scratch_file();
    if (content < 0) return -1;
    std::string fresh, kept;
    bool ok = feed(content) && read_small(content, &fresh);
    int err = errno;
    close(content);
    int out = -1;
    if (ok) {
        out = open(host.c_str(), O_RDWR | O_CLOEXEC);
        ok = out >= 0 && read_small(out, &kept);
        err = errno;
    }
    if (ok) {
        ok = put_whole(out, fresh) && fsync(out) == 0;
        err = errno;
        if (!ok && put_whole(out, kept)) fsync(out);
    }
    if (out >= 0) close(out);
    if (!ok) {
        errno = err;
        return -1;
    }
    return 0;
}

// An output that is no regular file (a device, a pipe, /dev/stdout) is
// written into as it is: a file renamed over it would take its place. Its
// owner needs a write bit, as a file's does. A named pipe that nobody reads
// is refused (EPIPE) instead of waiting for a reader.
template <class Feed>
int write_into(const std::string& named, const struct stat& st, Feed feed) {
    if (!(st.st_mode & S_IWUSR)) {
        errno = EACCES;
        return -1;
    }
    int fd = open(named.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENXIO && S_ISFIFO(st.st_mode)) errno = EPIPE;
        return -1;
    }
    // A reader is there: from now on the writes wait for it.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bool ok = feed(fd);
    return close_written(fd, ok, errno);
}

bool is_special(const struct stat& st) { return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode); }

// Writes through a temporary file in the target's directory and renames it
// over the target, so that a failure leaves the old file untouched. `feed`
// writes the content to the descriptor it is given. The new file gets the
// old one's owner and mode; where it cannot stand for the old file (other
// hard links, an owner this process may not give it, a directory that takes
// no new file) the old file is rewritten in place.
template <class Feed>
int replace_file(const std::string& named, Feed feed) {
    struct stat ns;
    if (stat(named.c_str(), &ns) == 0 && is_special(ns)) return write_into(named, ns, feed);
    // Through a link to the file it names, so that the link stays a link.
    std::string host = follow_links(named);
    if (host.empty() || dos_host_writable(host) != 0) return -1;
    struct stat st;
    bool exists = stat(host.c_str(), &st) == 0;
    if (exists && st.st_nlink > 1) return rewrite_in_place(host, feed);
    std::string tmpl = dir_of(host) + DOS_WORK_PREFIX + "XXXXXX";
    clean_dir_once(host);
    int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        if (exists && (errno == EACCES || errno == EPERM)) return rewrite_in_place(host, feed);
        return -1;
    }
    mode_t mode;
    if (exists) {
        mode = st.st_mode & 07777;
        struct stat ts;
        bool same_owner = fstat(fd, &ts) == 0 && ts.st_uid == st.st_uid && ts.st_gid == st.st_gid;
        if (!same_owner && fchown(fd, st.st_uid, st.st_gid) != 0) {
            close(fd);
            unlink(tmpl.c_str());
            return rewrite_in_place(host, feed);
        }
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Held while it is written, so that no other run takes it for a
    // leftover of a killed one.
    flock(fd, LOCK_EX);
    // After the owner, which would clear set-id bits.
    fchmod(fd, mode);
    bool ok = feed(fd) && fsync(fd) == 0;
    int err = errno;
    // Renamed while still held.
    if (ok && rename(tmpl.c_str(), host.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (close_written(fd, ok, err) != 0) {
        err = errno;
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
    std::string data = dos_text_bytes(text);
    struct stat ns;
    if (stat(h.c_str(), &ns) == 0 && is_special(ns))
        return write_into(h, ns, [&data](int fd) { return write_all(fd, data.data(), data.size()); });
    bool existed = access(h.c_str(), F_OK) == 0;
    if (dos_host_writable(h) != 0) return -1;
    clean_dir_once(follow_links(h));
    int fd = open(h.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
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
    return close_written(fd, ok, err);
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

int dos_host_writable(const std::string& named) {
    // The file a link names is the one written, and its directory the one
    // that would change.
    std::string host = follow_links(named);
    if (host.empty()) return -1;
    struct stat st;
    bool exists = stat(host.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return -1;
    if (exists && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    // A read-only file, or any file of a write-protected directory.
    if ((exists && !(st.st_mode & S_IWUSR)) || dir_protected(host)) {
        errno = EACCES;
        return -1;
    }
    errno = exists ? 0 : ENOENT;
    return 0;
}

void dos_remove_work_files(const char* dosdir) {
    std::string dir = *dosdir ? dos_host_path(dosdir) : std::string(".");
    if (dir.empty()) return;
    remove_stale_temporaries(dir);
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

bool dos_same_target(const char* a, const char* b) {
    if (dos_same_file(a, b)) return true;
    std::string ha = dos_host_path(a), hb = dos_host_path(b);
    if (ha.empty() || hb.empty()) return false;
    std::string na = std::filesystem::path(ha).lexically_normal().string();
    std::string nb = std::filesystem::path(hb).lexically_normal().string();
    return na.size() == nb.size() && std::equal(na.begin(), na.end(), nb.begin(), [](char x, char y) {
               return toupper((unsigned char)x) == toupper((unsigned char)y);
           });
}

bool dos_is_device(const char* dospath) {
    std::string h = dos_host_path(dospath);
    struct stat st;
    return !h.empty() && stat(h.c_str(), &st) == 0 && is_special(st);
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

FILE* dos_open_work_file(const char* dospath, const char* mode) {
    std::string h = host_or_fail(dospath);
    if (h.empty()) return nullptr;
    bool append = strchr(mode, 'a') != nullptr;
    int flags = O_CREAT | O_NOFOLLOW | O_CLOEXEC | (strchr(mode, '+') ? O_RDWR : O_WRONLY) |
                (append ? O_APPEND : O_TRUNC);
    struct stat st;
    if (lstat(h.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_nlink > 1)) {
        const char* what = S_ISLNK(st.st_mode)  ? "was a link"
                           : S_ISREG(st.st_mode) ? "was a hard link of another file"
                                                 : "was not a regular file";
        // Not in a write-protected directory; and a directory is never
        // taken away for a work file.
        if (dir_protected(h)) {
            errno = EACCES;
            return nullptr;
        }
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return nullptr;
        }
        if (unlink(h.c_str()) != 0) return nullptr;
        g_work_notices.push_back(std::string("Work file ") + dospath + " " + what + ": removed and made anew.");
        // Nothing may have taken the name again since.
        flags |= O_EXCL;
    }
    if (dos_host_writable(h) != 0) return nullptr;
    clean_dir_once(h);
    int fd = open(h.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    // A hard link made between the look and the open.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
        close(fd);
        errno = EEXIST;
        return nullptr;
    }
    std::string m = append ? "a" : "w";
    if (strchr(mode, '+')) m += '+';
    if (strchr(mode, 'b')) m += 'b';
    FILE* f = dos_fdopen(fd, m.c_str());
    if (!f) {
        int err = errno;
        close(fd);
        errno = err;
    }
    return f;
}

FILE* dos_open_input(const char* dospath, const char* mode, bool pipe_ok, std::string* refused) {
    refused->clear();
    std::string h = host_or_fail(dospath);
    if (h.empty()) return nullptr;
    struct stat st;
    if (stat(h.c_str(), &st) != 0) return nullptr;
    if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    if (!S_ISREG(st.st_mode) && !(pipe_ok && S_ISFIFO(st.st_mode))) {
        *refused = pipe_ok ? "not a regular file or a pipe" : "not a regular file";
        errno = EINVAL;
        return nullptr;
    }
    // A named pipe is opened without waiting for a writer: one that has
    // none is refused, one that has is read to its end.
    int fd = open(h.c_str(), O_RDONLY | O_CLOEXEC | (S_ISFIFO(st.st_mode) ? O_NONBLOCK : 0));
    if (fd < 0) return nullptr;
    int first = EOF;
    if (S_ISFIFO(st.st_mode)) {
        unsigned char c;
        ssize_t n;
        while ((n = read(fd, &c, 1)) < 0 && errno == EINTR) {}
        if (n == 0) {
            close(fd);
            *refused = "a pipe with no writer";
            errno = EINVAL;
            return nullptr;
        }
        if (n == 1) first = c;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    FILE* f = dos_fdopen(fd, strchr(mode, 'b') ? "rb" : "r");
    if (!f) {
        int err = errno;
        close(fd);
        errno = err;
        return nullptr;
    }
    if (first != EOF) ungetc(first, f);
    return f;
}

int dos_write_work_file(const char* dospath, const std::string& bytes, bool append) {
    FILE* f = dos_open_work_file(dospath, append ? "ab" : "wb");
    if (!f) return -1;
    int fd = fileno(f);
    off_t old = lseek(fd, 0, SEEK_END);
    bool ok = old >= 0 && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && fflush(f) == 0;
    int err = errno;
    if (!ok && old >= 0) {
        int cut = ftruncate(fd, old);
        (void)cut;  // the write's own error is the one to tell
    }
    if (fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        errno = err;
        return -1;
    }
    return 0;
}

std::string dos_take_work_file_notice() {
    if (g_work_notices.empty()) return "";
    std::string n = g_work_notices.front();
    g_work_notices.erase(g_work_notices.begin());
    return n;
}
