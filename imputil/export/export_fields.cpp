// The columns of the export and the texts and numbers in them.
#include <charconv>
#include <cmath>

#include "imputil/export/export.h"
#include "imputil/model/quality.h"
#include "platform/cp437.h"

namespace {

// Turns an EXPORT_RECORD into a row of typed cells and supplies the text conversions they need.
// The table export_fields pairs a column name with a function from record to cell, and the CSV and
// JSON writers walk it front to back, so its order is the column order in both. A cell left as
// constructed is the empty one. Numbers that come from a fit depend on the record's flags, so a
// set without a fit still yields a row of full width.
EXPORT_CELL text(const std::string& s) {
    EXPORT_CELL c;
    c.kind = EXPORT_CELL::TEXT;
    c.text = s;
    return c;
}
// A missing date or time becomes null in JSON instead of "", while in CSV both are an empty field.
EXPORT_CELL text_or_empty(const std::string& s) { return s.empty() ? EXPORT_CELL() : text(s); }
EXPORT_CELL integer(long long v) {
    EXPORT_CELL c;
    c.kind = EXPORT_CELL::INTEGER;
    c.integer = v;
    return c;
}
// A value of the fit: empty where the set has none, or where the engine's
// value is no number.
EXPORT_CELL fit_value(const EXPORT_RECORD& r, double v) {
    EXPORT_CELL c;
    // JSON has no NaN or infinity, and the CSV reader refuses a Recf or Ricf that is not finite.
    if (!r.fitted || !std::isfinite(v)) return c;
    c.kind = EXPORT_CELL::NUMBER;
    c.number = v;
    return c;
}

// A fitted set with nothing removed gives an empty list, [] in JSON, while a set without a fit
// gives null.
EXPORT_CELL removed(const EXPORT_RECORD& r) {
    EXPORT_CELL c;
    if (!r.fitted) return c;
    c.kind = EXPORT_CELL::NUMBER_LIST;
    c.joiner = ";";
    for (float f : r.removed) c.numbers.push_back(f);
    return c;
}
EXPORT_CELL reasons(const EXPORT_RECORD& r) {
    EXPORT_CELL c;
    if (!r.fitted) return c;
    c.kind = EXPORT_CELL::TEXT_LIST;
    c.joiner = "; ";
    c.items = r.reasons;
    return c;
}

// The argument is both column name and member, so renaming the member renames a column that the
// reader may look up by name.
#define FIT_FIELD(name) \
    {#name, [](const EXPORT_RECORD& r) { return fit_value(r, r.name); }}
// A standard error, empty where the fit has none; a lin-KK figure, empty
// where the test could not be made.
#define SE_FIELD(name) \
    {#name, [](const EXPORT_RECORD& r) { return r.se_ok ? fit_value(r, r.name) : EXPORT_CELL(); }}
// A body index, empty where the model gives none; its standard error,
// empty where the fit has no covariance.
#define INDEX_FIELD(name) \
    {#name, [](const EXPORT_RECORD& r) { return r.index_ok ? fit_value(r, r.name) : EXPORT_CELL(); }}
#define INDEX_SE_FIELD(name) \
    {#name, [](const EXPORT_RECORD& r) { return r.index_se_ok ? fit_value(r, r.name) : EXPORT_CELL(); }}
// fit_value still applies behind the flag: without a fit the cell is empty even when kk_done is
// set.
#define KK_FIELD(name) \
    {#name, [](const EXPORT_RECORD& r) { return r.kk_done ? fit_value(r, r.name) : EXPORT_CELL(); }}
// The stray capacitance's figures, empty where none could be estimated.
#define STRAY_FIELD(name) \
    {#name, [](const EXPORT_RECORD& r) { return r.stray_done ? fit_value(r, r.name) : EXPORT_CELL(); }}

}  // namespace

// file, set and case must stay first, since looks_like_export knows a CSV export by them; the
// reader finds its columns by name.
const EXPORT_FIELD export_fields[] = {
    {"file", [](const EXPORT_RECORD& r) { return text(host_text(r.file)); }},
    {"set", [](const EXPORT_RECORD& r) { return integer(r.set); }},
    {"case", [](const EXPORT_RECORD& r) { return text(r.case_text); }},
    {"date", [](const EXPORT_RECORD& r) { return text_or_empty(r.date); }},
    {"time", [](const EXPORT_RECORD& r) { return text_or_empty(r.time); }},
    {"points", [](const EXPORT_RECORD& r) { return integer(r.points); }},
    {"points_used",
     [](const EXPORT_RECORD& r) { return r.fitted ? integer(r.points_used) : EXPORT_CELL(); }},
    {"removed_khz", removed},
    FIT_FIELD(r0_ohm),
    FIT_FIELD(rinf_ohm),
    FIT_FIELD(recf_ohm),
    FIT_FIELD(ricf_ohm),
    FIT_FIELD(alpha),
    FIT_FIELD(fc_khz),
    FIT_FIELD(td_ns),
    FIT_FIELD(cm_nf),
    FIT_FIELD(da_deg),
    FIT_FIELD(fit_r),
    FIT_FIELD(fit_error),
    {"status", [](const EXPORT_RECORD& r) { return r.fitted ? integer(r.status) : EXPORT_CELL(); }},
    {"status_text", [](const EXPORT_RECORD& r) { return text(r.status_text); }},
    SE_FIELD(se_r0_ohm),
    SE_FIELD(se_rinf_ohm),
    SE_FIELD(se_recf_ohm),
    SE_FIELD(se_ricf_ohm),
    SE_FIELD(se_alpha),
    SE_FIELD(se_fc_khz),
    SE_FIELD(se_td_ns),
    KK_FIELD(kk_rms_pct),
    KK_FIELD(kk_max_pct),
    FIT_FIELD(fit_rms_pct),
    {"quality",
     [](const EXPORT_RECORD& r) { return r.fitted ? text(quality_text(r.quality)) : EXPORT_CELL(); }},
    {"quality_reasons", reasons},
    INDEX_FIELD(phase50_deg),
    INDEX_SE_FIELD(se_phase50_deg),
    INDEX_FIELD(z200_z5),
    INDEX_SE_FIELD(se_z200_z5),
    INDEX_FIELD(r0_rinf),
    INDEX_SE_FIELD(se_r0_rinf),
    STRAY_FIELD(stray_pf),
    STRAY_FIELD(se_stray_pf),
    STRAY_FIELD(recf_no_stray_ohm),
    STRAY_FIELD(ricf_no_stray_ohm),
    SE_FIELD(corr_recf_ricf),
    FIT_FIELD(f_min_khz),
    FIT_FIELD(f_max_khz),
    {"n_params", [](const EXPORT_RECORD& r) { return r.fitted ? integer(r.n_params) : EXPORT_CELL(); }},
};
const int export_field_count = int(sizeof export_fields / sizeof export_fields[0]);

// Without a precision, to_chars writes the shortest text that reads back as the same double, with
// a decimal point in any locale. It adds no terminating zero, hence the end taken from res.ptr.
std::string export_number(double v) {
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string cp437_text(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F)
            out += char(c);
        else
            out += cp437_to_utf8(c);
    }
    return out;
}

namespace {

// Length of the well-formed UTF-8 sequence at p[0..n), or 0.
size_t utf8_length(const unsigned char* p, size_t n) {
    unsigned char c = p[0];
    size_t len;
    char32_t u;
    // C0 and C1 could only start overlong forms of ASCII, and F5 and above lie past U+10FFFF. C3
    // A9 starts with u = 3 and ends as (3 << 6) | 0x29 = 0xE9.
    if (c >= 0xC2 && c <= 0xDF)
        len = 2, u = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF)
        len = 3, u = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4)
        len = 4, u = c & 0x07;
    else
        return 0;
    if (len > n) return 0;
    for (size_t i = 1; i < len; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        u = (u << 6) | (p[i] & 0x3F);
    }
    // Overlong forms such as E0 80 80 are refused here, surrogates on the next line.
    if ((len == 3 && u < 0x800) || (len == 4 && (u < 0x10000 || u > 0x10FFFF))) return 0;
    if (u >= 0xD800 && u <= 0xDFFF) return 0;
    return len;
}

}  // namespace

std::string host_text(const std::string& text) {
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        // The choice is made anew at each position, so text may mix both encodings: C3 A9 is kept
        // as it is, while a lone 0x82 is no UTF-8 start and is converted from code page 437. Only
        // one byte is then passed over, so a good sequence right after it is still found.
        size_t len = c >= 0x80 ? utf8_length(p + i, n - i) : 0;
        if (len) {
            out.append(text, i, len);
            i += len;
        } else {
            out += c >= 0x20 && c < 0x7F ? std::string(1, char(c)) : cp437_to_utf8(c);
            i++;
        }
    }
    return out;
}
