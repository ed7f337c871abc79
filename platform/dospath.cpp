// DOS paths and drives on the host: drive roots, the current drive and
// directory, and the translation of a DOS path into a host path.
#include "platform/dosfs.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The current directory of each drive other than the current one, as a
// canonical host path (DOS keeps one per drive).
std::map<int, std::string> g_drive_dirs;

// Paths are host paths as they stand (a batch command's run).
bool g_host_paths = false;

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

std::string upper(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = char(toupper((unsigned char)c));
    return u;
}

// Characters a DOS name may hold besides letters and digits. Blanks, dots
// within a part and bytes above 127 (the host writes UTF-8) may not.
bool dos_name_char(unsigned char c) {
    return (c < 128 && isalnum(c)) || (c != 0 && strchr("!#$%&'()-@^_`{}~", c) != nullptr);
}

// Whether a host name is a DOS name as it stands (case aside): a base of 1-8
// and an optional extension of 1-3 valid characters.
bool fits_83(const std::string& n) {
    size_t dot = n.find('.');
    if (dot != std::string::npos && n.find('.', dot + 1) != std::string::npos) return false;
    size_t base = dot == std::string::npos ? n.size() : dot;
    size_t ext = dot == std::string::npos ? 0 : n.size() - dot - 1;
    if (base == 0 || base > 8 || ext > 3 || (dot != std::string::npos && ext == 0)) return false;
    for (char c : n)
        if (c != '.' && !dos_name_char((unsigned char)c)) return false;
    return true;
}

// The valid characters of a text in upper case, at most max of them.
std::string valid_upper(const std::string& s, size_t max) {
    std::string r;
    for (char c : s)
        if (r.size() < max && dos_name_char((unsigned char)c)) r += char(toupper((unsigned char)c));
    return r;
}

// The parts an alias is made of: up to six valid characters of the name
// before its last extension, and three of that extension. A leading dot
// starts no extension.
void alias_parts(const std::string& n, std::string* prefix, std::string* ext) {
    size_t dot = n.rfind('.');
    if (dot == 0) dot = std::string::npos;
    *prefix = valid_upper(n.substr(0, dot), 6);
    *ext = dot == std::string::npos ? "" : valid_upper(n.substr(dot + 1), 3);
}

std::string make_alias(const std::string& prefix, const std::string& ext, int number) {
    std::string tail(1, '~');
    tail += std::to_string(number);
    std::string a = prefix.substr(0, std::min(prefix.size(), 8 - std::min<size_t>(8, tail.size()))) + tail;
    return ext.empty() ? a : a + "." + ext;
}

// Every entry of a host directory other than "." and "..".
std::vector<std::string> list_dir(const std::string& dir) {
    std::vector<std::string> names;
    DIR* dp = opendir(dir.empty() ? "." : dir.c_str());
    if (!dp) return names;
    while (dirent* e = readdir(dp))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(dp);
    return names;
}

// The DOS name of the entry `name` of host directory `dir`. A name that is
// already an upper-case 8.3 name keeps it without a look at the directory:
// no other entry can take that name before it.
std::string dos_name_in(const std::string& dir, const std::string& name) {
    if (fits_83(name) && upper(name) == name) return name;
    std::vector<std::string> names = list_dir(dir);
    std::vector<std::string> dos = dos_names_of(names);
    for (size_t i = 0; i < names.size(); i++)
        if (names[i] == name) return dos[i];
    return upper(name);
}

// The host entry of `dir` that is `name` without regard to case: the exact
// name when it exists, else the first match in byte order, else the entry
// whose alias it is, else the name as written (a new entry gets the name as
// written).
std::string match_entry(const std::string& dir, const std::string& name) {
    if (name == "." || name == "..") return name;
    struct stat st;
    if (lstat(join(dir, name).c_str(), &st) == 0) return name;
    std::vector<std::string> names = list_dir(dir);
    std::string best;
    bool found = false;
    for (auto& n : names) {
        if (same_name(n.c_str(), name.c_str()) && (!found || strcmp(n.c_str(), best.c_str()) < 0)) {
            best = n;
            found = true;
        }
    }
    if (found) return best;
    if (name.find('~') != std::string::npos) {
        std::vector<std::string> dos = dos_names_of(names);
        for (size_t i = 0; i < names.size(); i++)
            if (same_name(dos[i].c_str(), name.c_str())) return names[i];
    }
    return name;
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
        if (below->empty()) below->assign(1, '/');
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

// The number of directories between a drive's root and a directory on it.
long levels_below(const std::string& root, const std::string& dir) {
    if (root == "/" && dir == "/") return 0;
    std::string below = root == "/" ? dir : dir.substr(std::min(root.size(), dir.size()));
    long n = 0;
    for (size_t i = 0; i < below.size(); i++)
        if (below[i] != '/' && (i == 0 || below[i - 1] == '/')) n++;
    return n;
}

long levels_below_cwd() {
    std::string below;
    drive_of_host_dir(host_cwd(), &below);
    return levels_below("/", below);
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

std::vector<std::string> dos_names_of(const std::vector<std::string>& host_names) {
    size_t n = host_names.size();
    std::vector<std::string> out(n);
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Of names equal but for case, the first in byte order keeps the name;
    // that is the one a path written in any case opens.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return host_names[a] < host_names[b]; });
    std::set<std::string> taken;
    std::vector<size_t> need;
    for (size_t i : order) {
        const std::string& h = host_names[i];
        if (h == "." || h == "..") {
            out[i] = h;
        } else if (fits_83(h) && taken.insert(upper(h)).second) {
            out[i] = upper(h);
        } else {
            need.push_back(i);
        }
    }
    // Aliases are numbered in the case-insensitive order of the names that
    // share their prefix and extension, so each stays the same while those
    // names do. A number an 8.3 name already holds is passed over.
    std::stable_sort(need.begin(), need.end(), [&](size_t a, size_t b) {
        std::string ua = upper(host_names[a]), ub = upper(host_names[b]);
        return ua != ub ? ua < ub : host_names[a] < host_names[b];
    });
    std::map<std::string, int> last_number;
    for (size_t i : need) {
        std::string prefix, ext;
        alias_parts(host_names[i], &prefix, &ext);
        int& k = last_number[prefix + "." + ext];
        std::string alias;
        do alias = make_alias(prefix, ext, ++k);
        while (!taken.insert(alias).second);
        out[i] = alias;
    }
    return out;
}

std::string dos_getcwd() {
    std::string below;
    std::string cwd = host_cwd();
    int d = drive_of_host_dir(cwd, &below);
    std::string s(1, char('A' + d));
    s += ":\\";
    // Each directory by its DOS name within its parent, so that a long host
    // name appears as its alias.
    std::string parent = cwd.substr(0, cwd.size() - (below == "/" ? 0 : below.size()));
    if (parent.empty()) parent.assign(1, '/');
    size_t i = 0;
    while (i < below.size()) {
        while (i < below.size() && below[i] == '/') i++;
        size_t j = below.find('/', i);
        if (j == std::string::npos) j = below.size();
        if (j == i) break;
        std::string name = below.substr(i, j - i);
        if (s.back() != '\\') s += '\\';
        s += dos_name_in(parent, name);
        parent = join(parent, name);
        i = j;
    }
    return s;
}

HostPathRun::HostPathRun() : was_(g_host_paths) { g_host_paths = true; }
HostPathRun::~HostPathRun() { g_host_paths = was_; }

std::string dos_own_file(const char* name) {
    bool was = g_host_paths;
    g_host_paths = false;
    std::string path = dos_host_path(name);
    g_host_paths = was;
    return path;
}

std::string dos_host_path(const char* dospath) {
    if (!dospath) return "";
    if (g_host_paths) return dospath;
    const char* p = dospath;
    std::string base;  // host directory the rest is taken from ("" = working directory)
    // How many levels ".." may climb above base before it stands at its
    // drive's root, where, as on DOS, ".." stays: no drive's path leads out
    // of its directory. A host path climbs as the host lets it.
    long above = -1;
    if (p[0] && p[1] == ':' && drive_of_letter(p[0]) >= 0) {
        int d = drive_of_letter(p[0]);
        std::string root = dos_drive_root(d);
        if (root.empty()) return "";
        p += 2;
        if (is_sep(*p)) {
            base = root;
            above = 0;
        } else if (d != dos_getdrive()) {
            base = remembered_dir(d, root);
            above = levels_below(canonical(root), canonical(base));
        } else {
            above = levels_below_cwd();
        }
    } else if (*p == '/') {
        base.assign(1, '/');  // a host path as it stands (assign: GCC 12 warns of a false overlap on = "/")
    } else if (*p == '\\') {
        std::string root = dos_drive_root(dos_getdrive());
        base = root.empty() ? "/" : root;
        above = 0;
    } else {
        above = levels_below_cwd();
    }
    std::string out = base;
    // The length of out before each name added to it, so that ".." takes
    // the name off again.
    std::vector<size_t> added;
    while (*p) {
        while (is_sep(*p)) p++;
        const char* start = p;
        while (*p && !is_sep(*p)) p++;
        if (p == start) break;
        std::string name(start, p);
        if (name == ".") continue;
        if (name == ".." && !added.empty()) {
            out.resize(added.back());
            added.pop_back();
            continue;
        }
        if (name == ".." && above == 0) continue;
        if (name == ".." && above > 0) above--;
        if (name != "..") added.push_back(out.size());
        out = join(out, match_entry(out, name));
    }
    if (out.empty()) return ".";
    if (*dospath && is_sep(dospath[strlen(dospath) - 1]) && out.back() != '/') out += '/';
    return out;
}

std::string dos_alias_path(const char* dospath) {
    if (!dospath) return "";
    if (!(dospath[0] && dospath[1] == ':' && is_sep(dospath[2]))) return dospath;
    int d = drive_of_letter(dospath[0]);
    std::string host = d >= 0 ? dos_drive_root(d) : std::string();
    if (host.empty()) return dospath;
    // The directory as it is: "." stays where it is and ".." goes up one
    // part, never above the drive's root, as on DOS.
    struct PART {
        std::string dos, host;
        bool exists;
    };
    std::vector<PART> parts;
    const char* p = dospath + 3;
    while (*p) {
        while (is_sep(*p)) p++;
        const char* start = p;
        while (*p && !is_sep(*p)) p++;
        if (p == start) break;
        std::string part(start, p);
        if (part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        const std::string& dir = parts.empty() ? host : parts.back().host;
        bool exists = parts.empty() || parts.back().exists;  // the parts so far name host entries
        std::string entry = exists ? match_entry(dir, part) : part;
        struct stat st;
        exists = exists && lstat(join(dir, entry).c_str(), &st) == 0;
        parts.push_back({exists ? dos_name_in(dir, entry) : upper(part), join(dir, entry), exists});
    }
    std::string out = upper(std::string(dospath, 2)) + "\\";
    for (size_t i = 0; i < parts.size(); i++) out += (i ? "\\" : "") + parts[i].dos;
    if (is_sep(dospath[strlen(dospath) - 1]) && out.back() != '\\') out += '\\';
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
