// Escaping the texts that come from the measurement file for the page.
#include <cstdint>

#include "imputil/report/report.h"
#include "platform/cp437.h"

// Length of the well-formed UTF-8 sequence of a character above 0x7F at p
// (no overlong forms, surrogates, values past U+10FFFF, nor U+FFFE and
// U+FFFF, which an XML page may not hold), or 0.
static int utf8_length(const unsigned char* p) {
    unsigned char c = p[0];
    int n;
    uint32_t u;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2, u = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3, u = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4, u = c & 0x07;
    else
        return 0;
    for (int i = 1; i < n; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;  // also stops at the terminating NUL
        u = (u << 6) | (p[i] & 0x3F);
    }
    if ((n == 3 && u < 0x800) || (n == 4 && (u < 0x10000 || u > 0x10FFFF))) return 0;
    if ((u >= 0xD800 && u <= 0xDFFF) || u == 0xFFFE || u == 0xFFFF) return 0;
    return n;
}

// The entity of a character that markup would take for its own, or nullptr.
static const char* entity(unsigned char c) {
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
    }
}

void html_text(std::string& out, const char* text) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        unsigned char c = *p;
        if (const char* e = entity(c)) {
            out += e;
            p++;
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
            p++;
        } else if (int n = c >= 0x80 ? utf8_length(p) : 0) {
            out.append(reinterpret_cast<const char*>(p), size_t(n));
            p += n;
        } else {
            // A control character or a byte of a DOS text: what the PC screen
            // shows for it.
            out += cp437_to_utf8(c);
            p++;
        }
    }
}
