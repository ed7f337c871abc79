// DOS paths and drives on the host: drive roots, the current drive and
// directory, and the translation of a DOS path into a host path.
#include "platform/dosfs.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The current directory of each drive other than the current one, as a
// canonical host path (DOS keeps one per drive).
std::map<int, std::string> g_drive_dirs;

bool is_sep(char c) { return c == '\\' || c == '/'; }

int drive_of_letter(char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return -1;
}

bool same_name(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (toupper((unsigned char)*a) != toupper((unsigned char)*b)) return false;
    return *a == *b;
}

std::string canonical(const std::string& p) {
    char buf[PATH_MAX];
    if (realpath(p.c_str(), buf)) return buf;
    return p;
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The host entry of `dir` that is `name` without regard to case: the exact
// name when it exists, else the first match in byte order, else the name as
// written (a new entry gets the name as written).
std::string match_entry(const std::string& dir, const std::string& name) {
    if (name == "." || name == "..") return name;
    std::string d = dir.empty() ? "." : dir;
    struct stat st;
    if (lstat(join(dir, name).c_str(), &st) == 0) return name;
    DIR* dp = opendir(d.c_str());
    if (!dp) return name;
    std::string best;
    bool found = false;
    while (dirent* e = readdir(dp)) {
        if (same_name(e->d_name, name.c_str()) && (!found || strcmp(e->d_name, best.c_str()) < 0)) {
            best = e->d_name;
            found = true;
        }
    }
    closedir(dp);
    return found ? best : name;
}

// Every configured drive with its canonical root.
std::vector<std::pair<int, std::string>> drive_roots() {
    std::vector<std::pair<int, std::string>> r;
    for (int d = 0; d < 26; d++) {
        std::string root = dos_drive_root(d);
        if (!root.empty()) r.push_back({d, canonical(root)});
    }
    return r;
}

// The drive whose root holds the host directory `cwd` (the longest root
// wins; C:, the host root, holds everything), with the part below the root.
int drive_of_host_dir(const std::string& cwd, std::string* below) {
    int best = 2;
    size_t best_len = 0;
    for (auto& [d, root] : drive_roots()) {
        if (d == 2 || root == "/") continue;
        bool inside = cwd.compare(0, root.size(), root) == 0 &&
                      (cwd.size() == root.size() || cwd[root.size()] == '/');
        if (inside && root.size() > best_len) {
            best = d;
            best_len = root.size();
        }
    }
    if (below) {
        *below = cwd.substr(best_len);
        if (below->empty()) *below = "/";
    }
    return best;
}

// The directory remembered for a drive, or its root when none is, or when
// the one remembered no longer lies on the drive (its setting changed).
std::string remembered_dir(int drive, const std::string& root) {
    auto it = g_drive_dirs.find(drive);
    if (it == g_drive_dirs.end()) return root;
    std::string r = canonical(root);
    const std::string& d = it->second;
    bool inside = r == "/" || (d.compare(0, r.size(), r) == 0 && (d.size() == r.size() || d[r.size()] == '/'));
    return inside ? d : root;
}

std::string host_cwd() {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return "/";
    return buf;
}

}  // namespace

std::string dos_drive_root(int drive) {
    if (drive < 0 || drive >= 26) return "";
    char var[] = "KAVREN_DRIVE_?";
    var[13] = char('A' + drive);
    // C: is always the host's root, so that every host directory has a DOS name.
    if (drive == 2) return "/";
    const char* s = getenv(var);
    return s && *s ? s : "";
}

bool dos_drive_exists(int drive) { return !dos_drive_root(drive).empty(); }

int dos_getdrive() { return drive_of_host_dir(host_cwd(), nullptr); }

std::string dos_getcwd() {
    std::string below;
    int d = drive_of_host_dir(host_cwd(), &below);
    std::string s(1, char('A' + d));
    s += ':';
    for (char c : below) s += c == '/' ? '\\' : char(toupper((unsigned char)c));
    if (s.size() > 3 && s.back() == '\\') s.pop_back();
    return s;
}

std::string dos_host_path(const char* dospath) {
    if (!dospath) return "";
    const char* p = dospath;
    std::string base;  // host directory the rest is taken from ("" = working directory)
    if (p[0] && p[1] == ':' && drive_of_letter(p[0]) >= 0) {
        int d = drive_of_letter(p[0]);
        std::string root = dos_drive_root(d);
        if (root.empty()) return "";
        p += 2;
        if (is_sep(*p)) {
            base = root;
        } else if (d != dos_getdrive()) {
            base = remembered_dir(d, root);
        }
    } else if (*p == '/') {
        base = "/";  // a host path as it stands
    } else if (*p == '\\') {
        std::string root = dos_drive_root(dos_getdrive());
        base = root.empty() ? "/" : root;
    }
    std::string out = base;
    while (*p) {
        while (is_sep(*p)) p++;
        const char* start = p;
        while (*p && !is_sep(*p)) p++;
        if (p == start) break;
        out = join(out, match_entry(out, std::string(start, p)));
    }
    if (out.empty()) return ".";
    if (*dospath && is_sep(dospath[strlen(dospath) - 1]) && out.back() != '/') out += '/';
    return out;
}

int dos_setdrive(int drive) {
    std::string root = dos_drive_root(drive);
    if (root.empty()) return -1;
    int cur = dos_getdrive();
    if (drive == cur) return 0;
    std::string target = remembered_dir(drive, root);
    std::string here = host_cwd();
    if (chdir(target.c_str()) != 0) {
        // The remembered directory may be gone; the root will do.
        if (target == root || chdir(root.c_str()) != 0) return -1;
    }
    g_drive_dirs[cur] = here;
    g_drive_dirs.erase(drive);
    return 0;
}

int dos_chdir(const char* dospath) {
    if (!dospath || !*dospath) return -1;
    int d = -1;
    if (dospath[1] == ':') d = drive_of_letter(dospath[0]);
    std::string host = dos_host_path(dospath);
    if (host.empty()) return -1;
    struct stat st;
    if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    if (d >= 0 && d != dos_getdrive()) {
        // Another drive's directory changes without changing drives.
        g_drive_dirs[d] = canonical(host);
        return 0;
    }
    return chdir(host.c_str()) == 0 ? 0 : -1;
}
