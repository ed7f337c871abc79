// Turning an analyzer reply line into a reading, in both dialects.
#include "driver/rs232exe.h"
#include "driver/rs232.h"

#include <charconv>
#include <cstring>
#include <strings.h>

namespace {

const char* skip_blanks(const char* s) {
    while (*s == ' ' || *s == '\t') s++;
    return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits, an optional fraction and an optional exponent, without a sign;
// stops at the first character that cannot continue the number. Read
// independently of the locale the terminal layer may have set.
double unsigned_decimal(const char* s) {
    const char* e = s;
    while (is_digit(*e)) e++;
    if (*e == '.') {
        e++;
        while (is_digit(*e)) e++;
    }
    if ((*e == 'e' || *e == 'E') && e > s) {
        const char* x = e + 1;
        if (*x == '+' || *x == '-') x++;
        if (is_digit(*x)) {
            while (is_digit(*x)) x++;
            e = x;
        }
    }
    double v = 0;
    std::from_chars(s, e, v, std::chars_format::general);
    return v;
}

// A decimal number after optional blanks and one optional sign; 0 when no
// digits follow.
double decimal(const char* s) {
    s = skip_blanks(s);
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    double v = unsigned_decimal(s);
    return neg ? -v : v;
}

// The frequency in front of the "K": a decimal integer after optional blanks
// and sign. Held to the 16-bit range so that a garbled line cannot overflow.
int16_t frequency_of(const char* s) {
    s = skip_blanks(s);
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    long v = 0;
    while (is_digit(*s)) {
        if (v < 100000) v = v * 10 + (*s - '0');
        s++;
    }
    if (neg) v = -v;
    if (v > INT16_MAX) v = INT16_MAX;
    if (v < INT16_MIN) v = INT16_MIN;
    return int16_t(v);
}

// A reading is refused only when the record cannot keep it or the data file
// cannot write it whole: a value no float holds, and one too wide for the
// data line ("%5.1f" of a value below 1e19 takes at most 22 characters, so
// four of them and the frequency stay well within one line of the
// modeller's reader). A large reading (an electrode off) is kept: the fit's
// quality verdict tells the operator. A phase lies within a half turn.
constexpr double MAX_OHM = 1e19;
constexpr double MAX_DEGREES = 180;

// The value as the record keeps it; false when it cannot be a reading.
bool reading(double v, double limit, float* out) {
    if (!(v >= -limit && v <= limit)) return false;
    *out = float(v);
    return true;
}

// A field that spells a number no float holds ("nan", "inf", "infinity",
// in any case, after blanks and a sign): no reading, not a zero.
bool not_finite_text(const char* s) {
    s = skip_blanks(s);
    if (*s == '+' || *s == '-') s = skip_blanks(s + 1);
    return strncasecmp(s, "nan", 3) == 0 || strncasecmp(s, "inf", 3) == 0;
}

// A 7300B number: the value of the text, or false when it cannot be a reading.
bool field(const char* s, double limit, float* out) {
    return !not_finite_text(s) && reading(decimal(s), limit, out);
}
// The same for a 7300 number, read by its signed-number rule.
bool signed_field(const char* s, double limit, float* out) {
    return !not_finite_text(s) && reading(myatof(s), limit, out);
}

}  // namespace

double myatof(const char* text) {
    const char* s = skip_blanks(text);
    if (*s == '+') return decimal(s + 1);
    if (*s == '-') return -decimal(s + 1);
    return decimal(s);
}

// 7300B: "<freq>K" and two unit characters, then <Z>Z <R>R <X>X <P>P.
int ParseRecord1(const char* reply, RECORD1* rec) {
    const char* k = strchr(reply, 'K');
    if (!k) return -1;
    rec->frequency = frequency_of(reply);
    // The two unit characters follow the K; a line that ends within them
    // holds no numbers at all.
    if (!k[1] || !k[2]) return -1;
    const char* num = k + 3;
    const char* z = strchr(num, 'Z');
    if (!z || !field(num, MAX_OHM, &rec->impedance)) return -1;
    const char* r = strchr(z + 1, 'R');
    if (!r || !field(z + 1, MAX_OHM, &rec->resistance)) return -1;
    const char* x = strchr(r + 1, 'X');
    if (!x || !field(r + 1, MAX_OHM, &rec->reactance)) return -1;
    const char* p = strchr(x + 1, 'P');
    if (!p || !field(x + 1, MAX_DEGREES, &rec->phase)) return -1;
    return 1;
}

// 7300: "<freq>K..." then R<R> X<X> Z<Z> P<P>, each number signed.
int ParseRecord2(const char* reply, RECORD1* rec) {
    const char* k = strchr(reply, 'K');
    if (!k) return -1;
    rec->frequency = frequency_of(reply);
    const char* r = strchr(k + 1, 'R');
    if (!r) return -1;
    const char* x = strchr(r + 1, 'X');
    if (!x) return -1;
    if (!signed_field(r + 1, MAX_OHM, &rec->resistance)) return -1;
    const char* z = strchr(x + 1, 'Z');
    if (!z || !signed_field(x + 1, MAX_OHM, &rec->reactance)) return -1;
    const char* p = strchr(z + 1, 'P');
    if (!p || !signed_field(z + 1, MAX_OHM, &rec->impedance)) return -1;
    // The phase runs to the line's end: a reply that stopped before its CR
    // may have lost the phase's last digits. Only a line the reply buffer
    // cut off is taken without one.
    if (!strchr(p + 1, '\r') && strlen(reply) < size_t(REPLY_MAX)) return -1;
    return signed_field(p + 1, MAX_DEGREES, &rec->phase) ? 1 : -1;
}
