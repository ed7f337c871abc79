// The export as CSV (RFC 4180) and as JSON, written and read back.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <istream>
#include <map>
#include <streambuf>

#include <nlohmann/json.hpp>

#include "imputil/export/export.h"
#include "imputil/model/model2.h"
#include "imputil/model/quality.h"

// Quotes only where the text holds a quote, a line break or the delimiter, and doubles the quotes
// inside: 5" probe becomes "5"" probe". csv_rows undoes exactly this.
std::string csv_field(const std::string& text, char delimiter) {
    if (text.find_first_of(std::string("\"\r\n") + delimiter) == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

namespace {

// A text a spreadsheet would take for a formula: it begins with '=', '+',
// '-' or '@' and is not a number; or it is one with a guard already, so that
// taking the guard off gives back exactly what was written.
bool needs_guard(const std::string& t) {
    if (t.empty()) return false;
    if (t[0] == '\'') return needs_guard(t.substr(1));
    if (t[0] != '=' && t[0] != '+' && t[0] != '-' && t[0] != '@') return false;
    double v;
    const char* b = t.data() + (t[0] == '+' ? 1 : 0);
    const char* end = t.data() + t.size();
    if (t[0] == '+' && b < end && (*b == '-' || *b == '+')) return true;
    auto res = std::from_chars(b, end, v);
    return !(b < end && res.ec == std::errc() && res.ptr == end && std::isfinite(v));
}

}  // namespace

std::string csv_guard(const std::string& text) { return needs_guard(text) ? "'" + text : text; }

std::string csv_unguard(const std::string& text) {
    return !text.empty() && text[0] == '\'' && needs_guard(text.substr(1)) ? text.substr(1) : text;
}

bool csv_rows(const std::string& text, char delimiter, std::vector<std::vector<std::string>>* rows,
              std::vector<int>* line_of, std::string* error, int first_line) {
    rows->clear();
    if (line_of) line_of->clear();
    size_t i = 0, n = text.size();
    int line = first_line;
    // A spreadsheet's byte order mark is no part of the first field.
    if (first_line == 1 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
    while (i < n) {
        std::vector<std::string> row;
        int start = line;
        bool blank = true;
        for (;;) {  // one field
            std::string field;
            if (i < n && text[i] == '"') {
                blank = false;
                int opened = line;
                i++;
                for (;;) {
                    if (i >= n) {
                        *error = "line " + std::to_string(opened) + ": a quoted field does not end";
                        return false;
                    }
                    char c = text[i++];
                    if (c == '"') {
                        if (i < n && text[i] == '"') {
                            field += '"';
                            i++;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n') line++;
                    field += c;
                }
                if (i < n && text[i] != delimiter && text[i] != '\n' &&
                    !(text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') &&
                    !(text[i] == '\r' && i + 1 == n)) {
                    *error = "line " + std::to_string(line) + ": text after a closing quote";
                    return false;
                }
            } else {
                while (i < n && text[i] != delimiter && text[i] != '\n' &&
                       !(text[i] == '\r' && (i + 1 == n || text[i + 1] == '\n')))
                    field += text[i++];
                if (!field.empty()) blank = false;
            }
            row.push_back(std::move(field));
            if (i < n && text[i] == delimiter) {
                blank = false;
                i++;
                continue;
            }
            break;
        }
        if (i < n && text[i] == '\r') i++;
        if (i < n && text[i] == '\n') i++;
        line++;
        if (blank) continue;
        rows->push_back(std::move(row));
        if (line_of) line_of->push_back(start);
    }
    return true;
}

std::string export_csv_cell(const EXPORT_CELL& c) {
    switch (c.kind) {
    case EXPORT_CELL::EMPTY: break;
    case EXPORT_CELL::TEXT: return csv_field(csv_guard(c.text));
    case EXPORT_CELL::INTEGER: return std::to_string(c.integer);
    case EXPORT_CELL::NUMBER: return export_number(c.number);
    case EXPORT_CELL::TEXT_LIST:
    case EXPORT_CELL::NUMBER_LIST: {
        std::string joined;
        size_t n = c.kind == EXPORT_CELL::TEXT_LIST ? c.items.size() : c.numbers.size();
        for (size_t k = 0; k < n; k++) {
            if (k) joined += c.joiner;
            joined += c.kind == EXPORT_CELL::TEXT_LIST ? c.items[k] : export_number(c.numbers[k]);
        }
        return csv_field(csv_guard(joined));
    }
    }
    return std::string();
}

void export_json_cell(const EXPORT_CELL& c, nlohmann::ordered_json& v) {
    switch (c.kind) {
    case EXPORT_CELL::EMPTY: v = nullptr; break;
    case EXPORT_CELL::TEXT: v = c.text; break;
    case EXPORT_CELL::INTEGER: v = c.integer; break;
    case EXPORT_CELL::NUMBER: v = c.number; break;
    case EXPORT_CELL::TEXT_LIST: v = c.items; break;
    case EXPORT_CELL::NUMBER_LIST: v = c.numbers; break;
    }
}

std::string export_csv(const std::vector<EXPORT_RECORD>& records) {
    std::string out;
    for (int f = 0; f < export_field_count; f++) {
        if (f) out += ',';
        out += export_fields[f].name;
    }
    out += "\r\n";
    for (const EXPORT_RECORD& r : records) {
        for (int f = 0; f < export_field_count; f++) {
            if (f) out += ',';
            out += export_csv_cell(export_fields[f].value(r));
        }
        out += "\r\n";
    }
    return out;
}

std::string export_json(const std::vector<EXPORT_RECORD>& records) {
    // One object per line: the file reads and compares line by line.
    std::string out = "[";
    for (size_t i = 0; i < records.size(); i++) {
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        for (int f = 0; f < export_field_count; f++) {
            export_json_cell(export_fields[f].value(records[i]), o[export_fields[f].name]);
        }
        out += i ? ",\n " : "\n ";
        out += o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    out += records.empty() ? "]\n" : "\n]\n";
    return out;
}

namespace {

// The whole text must be the number: blanks, a leading plus or a unit after it make it fail.
// from_chars also accepts inf and nan, which the last test turns down.
bool number_of(const std::string& s, double* v) {
    const char* end = s.data() + s.size();
    auto res = std::from_chars(s.data(), end, *v);
    return res.ec == std::errc() && res.ptr == end && std::isfinite(*v);
}

bool float_of(const std::string& s, float* v) {
    const char* end = s.data() + s.size();
    auto res = std::from_chars(s.data(), end, *v);
    return res.ec == std::errc() && res.ptr == end && std::isfinite(*v);
}

// A whole number; also as a statistics program saves it again, "0.0" where a
// column of whole numbers has empty cells (pandas makes such a column float).
bool integer_of(const std::string& s, int* v) {
    const char* end = s.data() + s.size();
    auto res = std::from_chars(s.data(), end, *v);
    if (!s.empty() && res.ec == std::errc() && res.ptr == end) return true;
    double d;
    if (!number_of(s, &d) || d != double(int64_t(d)) || d < -2147483648.0 || d > 2147483647.0) return false;
    *v = int(d);
    return true;
}

// An empty value: nothing, or the "NA" that R's write.csv puts for one.
bool blank(const std::string& s) { return s.empty() || s == "NA"; }

// A fit's status and resistances from their texts; a row without a status
// is a set that was not fitted.
bool take_fit(FIT_ROW& f, const std::string& status, const std::string& recf,
              const std::string& ricf, std::string* why) {
    if (blank(status)) return true;
    if (!integer_of(status, &f.status) || !fit_status_known(f.status)) {
        *why = "status is not 0-4";
        return false;
    }
    // Recf and Ricf are the engine's floats: read as floats, a figure saved
    // again with fewer digits (R writes 15) is the export's own.
    float recf_f, ricf_f;
    if (!float_of(recf, &recf_f)) {
        *why = "recf_ohm is not a number";
        return false;
    }
    if (!float_of(ricf, &ricf_f)) {
        *why = "ricf_ohm is not a number";
        return false;
    }
    f.recf = recf_f;
    f.ricf = ricf_f;
    f.fitted = true;
    return true;
}

// A fit's quality from its text; empty is none.
bool take_quality(FIT_ROW& f, const std::string& text, std::string* why) {
    if (blank(text)) return true;
    f.quality = quality_from_text(text.c_str());
    if (f.quality < 0) *why = "quality is not GOOD, CHECK or REPEAT";
    return f.quality >= 0;
}

// The further figures of a fit, by the names of their columns; an empty
// value (or null) is none.
struct EXTRA_FIELD {
    const char* name;
    double FIT_ROW::*value;
};
const EXTRA_FIELD kExtra[] = {
    {"se_recf_ohm", &FIT_ROW::se_recf},       {"se_ricf_ohm", &FIT_ROW::se_ricf},
    {"corr_recf_ricf", &FIT_ROW::corr_recf_ricf}, {"phase50_deg", &FIT_ROW::phase50},
    {"se_phase50_deg", &FIT_ROW::se_phase50}, {"z200_z5", &FIT_ROW::z200_z5},
    {"se_z200_z5", &FIT_ROW::se_z200_z5},     {"r0_rinf", &FIT_ROW::r0_rinf},
    {"se_r0_rinf", &FIT_ROW::se_r0_rinf},
};

bool take_extra(FIT_ROW& f, const EXTRA_FIELD& x, const std::string& text, std::string* why) {
    if (blank(text)) return true;
    if (number_of(text, &(f.*x.value))) return true;
    *why = std::string(x.name) + " is not a number";
    return false;
}

// The bytes of an input whose head has been read already: the head, then
// the rest of its stream, a block at a time.
class HeadThenRest : public std::streambuf {
public:
    HeadThenRest(const std::string& head, FILE* rest) : head_(head), rest_(rest) {
        setg(head_.data(), head_.data(), head_.data() + head_.size());
    }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        size_t n = rest_ ? fread(block_, 1, sizeof block_, rest_) : 0;
        if (n == 0) return traits_type::eof();
        setg(block_, block_, block_ + n);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::string head_;
    FILE* rest_;
    char block_[65536];
};

// The longest CSV row taken, and about how much is parsed at a time.
constexpr size_t kMaxRow = size_t(1) << 20;
constexpr size_t kCsvBlock = size_t(1) << 20;

// Where the complete rows of a piece of CSV that starts a row end: just
// after the last line end outside a quoted field (0 when there is none).
// A quote opens a field only at its start, as csv_rows reads it.
size_t complete_rows(const std::string& text, char delimiter) {
    size_t end = 0;
    bool quoted = false, field_start = true;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (quoted) {
            if (c != '"') continue;
            if (i + 1 == text.size()) break;  // a doubled quote or the end: not known yet
            if (text[i + 1] == '"') {
                i++;
                continue;
            }
            quoted = false;
        } else if (c == '"' && field_start) {
            quoted = true;
            field_start = false;
        } else if (c == '\n') {
            end = i + 1;
            field_start = true;
        } else {
            field_start = c == delimiter;
        }
    }
    return end;
}

bool read_csv_export(std::istream& in, const std::function<void(FIT_ROW&)>& take, std::string* error) {
    std::map<std::string, size_t> col;
    size_t width = 0;
    bool have_header = false, have_quality = false;
    int line = 1;
    std::string pending;
    std::vector<char> buf(kCsvBlock);
    for (bool more = true; more;) {
        in.read(buf.data(), std::streamsize(buf.size()));
        size_t got = size_t(in.gcount());
        more = got > 0;
        pending.append(buf.data(), got);
        size_t end = more ? complete_rows(pending, ',') : pending.size();
        if (end == 0) {
            if (pending.size() > kMaxRow) {
                *error = "line " + std::to_string(line) + ": a row longer than " + std::to_string(kMaxRow) +
                         " bytes";
                return false;
            }
            continue;
        }
        std::string block = pending.substr(0, end);
        pending.erase(0, end);
        std::vector<std::vector<std::string>> rows;
        std::vector<int> line_of;
        if (!csv_rows(block, ',', &rows, &line_of, error, line)) return false;
        line += int(std::count(block.begin(), block.end(), '\n'));
        for (size_t r = 0; r < rows.size(); r++) {
            const std::vector<std::string>& row = rows[r];
            if (!have_header) {
                for (size_t c = 0; c < row.size(); c++) col.emplace(row[c], c);
                for (const char* need : {"file", "set", "case", "date", "time", "status", "recf_ohm", "ricf_ohm"})
                    if (!col.count(need)) {
                        *error = std::string("line 1: no column ") + need;
                        return false;
                    }
                width = row.size();
                have_header = true;
                // An export made before the quality was judged has no such column.
                have_quality = col.count("quality") > 0;
                continue;
            }
            std::string where = "line " + std::to_string(line_of[r]) + ": ";
            if (row.size() != width) {
                *error = where + std::to_string(row.size()) + " fields where the header has " +
                         std::to_string(width);
                return false;
            }
            FIT_ROW f;
            f.file = csv_unguard(row[col["file"]]);
            f.case_text = csv_unguard(row[col["case"]]);
            f.date = row[col["date"]];
            f.time = row[col["time"]];
            std::string why;
            if (!integer_of(row[col["set"]], &f.set)) {
                *error = where + "set is not a number";
                return false;
            }
            if (!take_fit(f, row[col["status"]], row[col["recf_ohm"]], row[col["ricf_ohm"]], &why)) {
                *error = where + why;
                return false;
            }
            if (have_quality && !take_quality(f, row[col["quality"]], &why)) {
                *error = where + why;
                return false;
            }
            for (const EXTRA_FIELD& x : kExtra)
                if (col.count(x.name) && !take_extra(f, x, row[col[x.name]], &why)) {
                    *error = where + why;
                    return false;
                }
            take(f);
        }
    }
    if (!have_header) {
        *error = "no header row";
        return false;
    }
    return true;
}

// One record of a JSON export as a fit; false with the reason in *error.
bool fit_of_record(const nlohmann::json& o, size_t number, FIT_ROW* out, std::string* error) {
    std::string where = "record " + std::to_string(number) + ": ";
    auto text_of = [&](const char* key, std::string* text) {
        if (!o.is_object() || !o.contains(key)) return false;
        const nlohmann::json& v = o[key];
        if (v.is_null()) return text->clear(), true;
        if (!v.is_string()) return false;
        *text = v.get<std::string>();
        return true;
    };
    auto number_text = [&](const char* key, std::string* text) {
        if (!o.is_object() || !o.contains(key)) return false;
        const nlohmann::json& v = o[key];
        if (v.is_null()) return text->clear(), true;
        if (!v.is_number()) return false;
        *text = v.is_number_float() ? export_number(v.get<double>()) : std::to_string(v.get<long long>());
        return true;
    };
    FIT_ROW f;
    std::string set, status, recf, ricf, why;
    if (!text_of("file", &f.file) || !text_of("case", &f.case_text) || !text_of("date", &f.date) ||
        !text_of("time", &f.time) || !number_text("set", &set) || !number_text("status", &status) ||
        !number_text("recf_ohm", &recf) || !number_text("ricf_ohm", &ricf)) {
        *error = where + "not an object with the export's fields";
        return false;
    }
    if (!integer_of(set, &f.set)) {
        *error = where + "set is not a number";
        return false;
    }
    if (!take_fit(f, status, recf, ricf, &why)) {
        *error = where + why;
        return false;
    }
    std::string quality;
    if (o.contains("quality") && (!text_of("quality", &quality) || !take_quality(f, quality, &why))) {
        *error = where + (why.empty() ? "quality is not a text" : why);
        return false;
    }
    for (const EXTRA_FIELD& x : kExtra) {
        std::string v;
        if (!o.contains(x.name)) continue;
        if (!number_text(x.name, &v)) {
            *error = where + x.name + " is not a number";
            return false;
        }
        if (!take_extra(f, x, v, &why)) {
            *error = where + why;
            return false;
        }
    }
    *out = std::move(f);
    return true;
}

// A JSON export record by record: each element of the array is taken as
// soon as it is parsed and then dropped, so the whole array is never held.
bool read_json_export(std::istream& in, const std::function<void(FIT_ROW&)>& take, std::string* error) {
    size_t number = 0;
    bool array = false;
    std::string fault;
    auto each = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using E = nlohmann::json::parse_event_t;
        if (depth == 0 && event == E::array_start) array = true;
        if (depth != 1 || !array || !fault.empty()) return depth > 1 || fault.empty();
        if (event == E::object_end || event == E::array_end || event == E::value) {
            FIT_ROW f;
            if (fit_of_record(parsed, ++number, &f, &fault)) take(f);
            return false;  // taken: the array keeps nothing
        }
        return true;
    };
    nlohmann::json doc = nlohmann::json::parse(in, each, false);
    if (!fault.empty()) {
        *error = fault;
        return false;
    }
    if (doc.is_discarded() || !array) {
        *error = "not a JSON array of fits";
        return false;
    }
    return true;
}

}  // namespace

bool looks_like_export(const std::string& text) {
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    i = text.find_first_not_of(" \t\r\n", i);
    if (i == std::string::npos) return false;
    if (text[i] == '[') return true;
    // The header row as a CSV row: a spreadsheet that saves the export again
    // may quote every field.
    std::vector<std::vector<std::string>> rows;
    std::string error;
    if (!csv_rows(text.substr(i, text.find('\n', i) - i), ',', &rows, nullptr, &error) || rows.empty())
        return false;
    const std::vector<std::string>& head = rows[0];
    // pandas' to_csv and R's write.csv put the row names first, under an
    // empty header field.
    size_t f = !head.empty() && head[0].empty() ? 1 : 0;
    return head.size() >= f + 3 && head[f] == "file" && head[f + 1] == "set" && head[f + 2] == "case";
}

bool read_export_stream(const std::string& head, FILE* rest, const std::function<void(FIT_ROW&)>& take,
                        std::string* error) {
    // JSON by its first character past a byte order mark and blanks (the
    // JSON reader skips those itself, the CSV reader counts their lines).
    size_t i = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    i = head.find_first_not_of(" \t\r\n", i);
    HeadThenRest bytes(head, rest);
    std::istream in(&bytes);
    if (i != std::string::npos && head[i] == '[') return read_json_export(in, take, error);
    return read_csv_export(in, take, error);
}

bool read_export(const std::string& text, std::vector<FIT_ROW>* fits, std::string* error) {
    std::vector<FIT_ROW> got;
    int order = int(fits->size());
    if (!read_export_stream(text, nullptr, [&](FIT_ROW& f) { got.push_back(std::move(f)); }, error)) return false;
    for (FIT_ROW& f : got) {
        f.order = order++;
        fits->push_back(std::move(f));
    }
    return true;
}

FIT_ROW fit_row_of(const EXPORT_RECORD& r) {
    FIT_ROW f;
    f.file = host_text(r.file);
    f.set = r.set;
    f.case_text = r.case_text;
    f.date = r.date;
    f.time = r.time;
    f.fitted = r.fitted && std::isfinite(r.recf_ohm) && std::isfinite(r.ricf_ohm);
    f.status = r.status;
    f.recf = r.recf_ohm;
    f.ricf = r.ricf_ohm;
    if (r.fitted) f.quality = r.quality;
    if (r.fitted && r.se_ok) {
        f.se_recf = r.se_recf_ohm;
        f.se_ricf = r.se_ricf_ohm;
        if (r.se_recf_ohm > 0 && r.se_ricf_ohm > 0)
            f.corr_recf_ricf = r.cov_recf_ricf / (r.se_recf_ohm * r.se_ricf_ohm);
    }
    if (r.fitted && r.index_ok) {
        f.phase50 = r.phase50_deg;
        f.z200_z5 = r.z200_z5;
        f.r0_rinf = r.r0_rinf;
        if (r.index_se_ok) {
            f.se_phase50 = r.se_phase50_deg;
            f.se_z200_z5 = r.se_z200_z5;
            f.se_r0_rinf = r.se_r0_rinf;
        }
    }
    return f;
}
