// Find-first/find-next over a host directory with DOS wildcards and
// attributes.
#include "platform/dosfs.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct FindState {
    std::vector<DosFindData> found;
    size_t next = 0;
};

// One part (base name or extension) against its pattern: '?' takes one
// character or, past the end of the name, nothing; '*' takes the rest of the
// part, and whatever follows it in the pattern is ignored, as on DOS.
bool match_part(const char* p, size_t pn, const char* n, size_t nn) {
    size_t j = 0;
    for (size_t i = 0; i < pn; i++) {
        if (p[i] == '*') return true;
        if (p[i] == '?') {
            if (j < nn) j++;
            continue;
        }
        if (j >= nn || toupper((unsigned char)p[i]) != toupper((unsigned char)n[j])) return false;
        j++;
    }
    return j == nn;
}

// Splits a name at its last dot into base and extension; "." and ".." are
// all base.
void split_name(const char* s, size_t* base_len, const char** ext, size_t* ext_len) {
    size_t n = strlen(s);
    const char* dot = strrchr(s, '.');
    if (!dot || !strcmp(s, ".") || !strcmp(s, "..")) {
        *base_len = n;
        *ext = s + n;
        *ext_len = 0;
        return;
    }
    *base_len = size_t(dot - s);
    *ext = dot + 1;
    *ext_len = n - *base_len - 1;
}

uint8_t attributes_of(const char* name, const struct stat& st) {
    uint8_t a = 0;
    bool dots = !strcmp(name, ".") || !strcmp(name, "..");
    if (name[0] == '.' && !dots) a |= DOS_ATTR_HIDDEN;
    if (S_ISDIR(st.st_mode)) {
        // A directory without write permission is still an ordinary
        // directory to the programs; only files carry the read-only bit.
        a |= DOS_ATTR_DIRECTORY;
    } else if (S_ISREG(st.st_mode)) {
        a |= DOS_ATTR_ARCHIVE;
        if (!(st.st_mode & S_IWUSR)) a |= DOS_ATTR_READONLY;
    } else {
        a |= DOS_ATTR_SYSTEM;  // devices, sockets, pipes
    }
    return a;
}

// The entry's attributes come from its host name (a leading dot hides it),
// the name it is listed by is its DOS name.
void fill(DosFindData& f, const char* host_name, const char* dos_name, const struct stat& st) {
    memset(&f, 0, sizeof f);
    snprintf(f.name, sizeof f.name, "%s", dos_name);
    f.attrib = attributes_of(host_name, st);
    f.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(st.st_size);
    struct tm lt;
    localtime_r(&st.st_mtime, &lt);
    int year = lt.tm_year + 1900 - 1980;
    if (year < 0) year = 0;
    f.wr_date = uint16_t((year << 9) | ((lt.tm_mon + 1) << 5) | lt.tm_mday);
    f.wr_time = uint16_t((lt.tm_hour << 11) | (lt.tm_min << 5) | (lt.tm_sec / 2));
}

// Whether the attribute mask lets an entry through: normal files always;
// directories, hidden and system entries only when asked for.
bool wanted(uint8_t attrib, int mask) {
    if ((attrib & DOS_ATTR_DIRECTORY) && !(mask & DOS_ATTR_DIRECTORY)) return false;
    if ((attrib & DOS_ATTR_HIDDEN) && !(mask & DOS_ATTR_HIDDEN)) return false;
    if ((attrib & DOS_ATTR_SYSTEM) && !(mask & DOS_ATTR_SYSTEM)) return false;
    return true;
}

bool is_drive_root(const std::string& host) {
    char buf[PATH_MAX];
    if (!realpath(host.c_str(), buf)) return false;
    if (!strcmp(buf, "/")) return true;
    for (int d = 0; d < 26; d++) {
        std::string root = dos_drive_root(d);
        char rb[PATH_MAX];
        if (!root.empty() && realpath(root.c_str(), rb) && !strcmp(rb, buf)) return true;
    }
    return false;
}

int take_next(DosFindData* f) {
    auto* s = static_cast<FindState*>(f->state);
    if (!s) return -1;
    if (s->next >= s->found.size()) {
        // Nothing more: the search is over and holds nothing.
        delete s;
        f->state = nullptr;
        return -1;
    }
    *f = s->found[s->next++];
    f->state = s;
    return 0;
}

}  // namespace

bool dos_wildcard_match(const char* pattern, const char* name) {
    size_t pb, nb, pe, ne;
    const char *pext, *next;
    split_name(pattern, &pb, &pext, &pe);
    split_name(name, &nb, &next, &ne);
    return match_part(pattern, pb, name, nb) && match_part(pext, pe, next, ne);
}

int dos_findfirst(const char* pattern, int attrib, DosFindData* f) {
    f->state = nullptr;
    // The directory is everything up to the last separator or drive colon.
    const char* last = pattern;
    for (const char* p = pattern; *p; p++)
        if (*p == '\\' || *p == '/' || (*p == ':' && p == pattern + 1)) last = p + 1;
    std::string dir(pattern, last);
    std::string name_pattern(last);
    if (name_pattern.empty()) return -1;
    std::string host = dir.empty() ? "." : dos_host_path(dir.c_str());
    if (host.empty()) return -1;
    DIR* dp = opendir(host.c_str());
    if (!dp) return -1;
    bool root = is_drive_root(host);
    std::vector<std::string> names;
    bool dots_seen = false;
    while (dirent* e = readdir(dp)) {
        bool dots = !strcmp(e->d_name, ".") || !strcmp(e->d_name, "..");
        dots_seen = dots_seen || dots;
        if (!dots) names.push_back(e->d_name);
    }
    closedir(dp);
    // The names a DOS program sees, each made from the whole directory.
    std::vector<std::string> dos = dos_names_of(names);
    // A drive's root directory has no "." and ".." entries on DOS.
    if (dots_seen && !root) {
        names.insert(names.begin(), {".", ".."});
        dos.insert(dos.begin(), {".", ".."});
    }
    std::vector<size_t> order;
    for (size_t i = 0; i < names.size(); i++)
        if (dos_wildcard_match(name_pattern.c_str(), dos[i].c_str())) order.push_back(i);
    // "." and ".." come first, as in a DOS directory; the rest in the order
    // of their DOS names, which is without regard to case, so that a search
    // gives the same answer every time.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        bool ad = names[a] == "." || names[a] == "..", bd = names[b] == "." || names[b] == "..";
        if (ad != bd) return ad;
        return dos[a] < dos[b];
    });
    auto* s = new FindState;
    std::string prefix = host == "." ? "" : (host.back() == '/' ? host : host + "/");
    for (size_t i : order) {
        struct stat st;
        if (stat((prefix + names[i]).c_str(), &st) != 0) continue;  // a dangling link
        DosFindData d;
        fill(d, names[i].c_str(), dos[i].c_str(), st);
        if (wanted(d.attrib, attrib)) s->found.push_back(d);
    }
    f->state = s;
    return take_next(f);
}

int dos_findnext(DosFindData* f) { return take_next(f); }

void dos_findclose(DosFindData* f) {
    delete static_cast<FindState*>(f->state);
    f->state = nullptr;
}
