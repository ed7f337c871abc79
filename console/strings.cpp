// The string tests that decide which numbers and file names the system
// accepts, and small text helpers.
#include "console/dos_bios.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Checks typed numbers and DOS-style file names and offers small text helpers. isfilename strips
// the drive, cuts the rest at backslashes and gives each piece to part_ok, which has isfilestr
// test the base and the extension character by character.
bool is_space(char c) { return isspace((unsigned char)c) != 0; }
bool is_ascii_alnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

// Tests which characters follow each other, not whether a digit is present, so empty text passes.
// It stops at the first blank after the number.
int is_numeric(const char* text) {
    while (is_space(*text)) text++;
    bool dot = false, exponent = false, exponent_sign = false;
    for (const char* p = text; *p && !is_space(*p); p++) {
        char c = *p;
        if (c >= '0' && c <= '9') continue;
        if (c == '.') {
            if (dot) return 0;
            dot = true;
        } else if (c == 'e' || c == 'E') {
            if (exponent) return 0;
            exponent = true;
        } else if (c == '+' || c == '-') {
            if (p == text) continue;
            // Looking back one character is possible because a sign at the start was accepted
            // above. "1e-3" passes, "1-3" does not.
            bool after_exponent = p[-1] == 'e' || p[-1] == 'E';
            if (!after_exponent || exponent_sign) return 0;
            exponent_sign = true;
        } else {
            return 0;
        }
    }
    return 1;
}

const char* leading_spc_off(const char* text) {
    while (*text == ' ' || *text == '\t') text++;
    return text;
}

char* leading_spc_off(char* text) {
    return const_cast<char*>(leading_spc_off(static_cast<const char*>(text)));
}

const char* extract_data(const char* text, int ch) { return strchr(text, ch); }

// The search skips the first character, so ".cfg" has no dot here. Without a match the result
// points at the terminator, never null.
const char* LastDot(const char* text, int ch) {
    const char* found = nullptr;
    if (*text)
        for (const char* p = text + 1; *p; p++)
            if (*p == ch) found = p;
    return found ? found : text + strlen(text);
}

char* expandstr(const char* src, char* dst) {
    int n = 0;
    for (; *src; src++) {
        if (*src == '\t') {
            // A tab always gives at least one blank: at column 3 it adds 5, at column 8 it adds 8.
            // dst must have room for this growth.
            do dst[n++] = ' ';
            while (n % 8);
        } else if (*src != '\n') {
            dst[n++] = *src;
        }
    }
    dst[n] = 0;
    return dst;
}

// strchr also finds the terminator, so 0 has to be ruled out first.
int DOSfilechr(int ch) { return ch != 0 && strchr("@-_#$^&*(){}[]!~", ch) != nullptr; }

int isfilestr(const char* text) {
    for (; *text; text++)
        if (!is_ascii_alnum(*text) && !DOSfilechr((unsigned char)*text)) return 0;
    return 1;
}

namespace {

// One component of a path: ".." or an 8-character base with an optional
// extension of at most 8 characters.
bool part_ok(const char* part, size_t len) {
    if (len == 2 && part[0] == '.' && part[1] == '.') return true;
    const char* dot = static_cast<const char*>(memchr(part, '.', len));
    size_t base_len = dot ? size_t(dot - part) : len;
    size_t ext_len = dot ? len - base_len - 1 : 0;
    // This limit keeps both copies, with their terminator, inside buf.
    if (base_len > 8 || ext_len > 8) return false;
    char buf[10];
    memcpy(buf, part, base_len);
    buf[base_len] = 0;
    if (!isfilestr(buf)) return false;
    if (dot) {
        memcpy(buf, dot + 1, ext_len);
        buf[ext_len] = 0;
        // A second dot ends up in the extension and fails here: "a.b.c" leaves "b.c".
        if (!isfilestr(buf)) return false;
    }
    return true;
}

}  // namespace

int isfilename(const char* name, int allow_dir) {
    const char* colon = strrchr(name, ':');
    if (colon) {
        if (colon - name > 1) return 0;
        name = colon + 1;
    }
    bool empty_part_seen = false;
    for (const char* sep; (sep = strchr(name, '\\')) != nullptr; name = sep + 1) {
        size_t len = size_t(sep - name);
        // One empty piece is allowed, as in "C:\DATA\RUN.DAT", where the root backslash leaves one
        // after the drive is removed.
        if (len == 0) {
            if (empty_part_seen) return 0;
            empty_part_seen = true;
        } else if (len == 1 || !part_ok(name, len)) {
            return 0;
        }
    }
    // Nothing is left after a trailing backslash or a bare drive, so the name can only be a
    // directory.
    if (!*name) return allow_dir ? 1 : 0;
    return part_ok(name, strlen(name)) ? 1 : 0;
}

void appendf(std::string* out, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    // The measuring pass uses up ap, so the writing pass needs its own copy.
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        std::vector<char> buf(size_t(n) + 1);
        vsnprintf(buf.data(), buf.size(), fmt, ap2);
        out->append(buf.data(), size_t(n));
    }
    va_end(ap2);
}
