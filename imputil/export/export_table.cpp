// The export as CSV (RFC 4180) and as JSON, written and read back.
#include <charconv>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "imputil/export/export.h"
#include "imputil/model/model2.h"
#include "imputil/model/quality.h"

std::string csv_field(const std::string& text, char delimiter) {
    if (text.find_first_of(std::string("\"\r\n") + delimiter) == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

bool csv_rows(const std::string& text, char delimiter, std::vector<std::vector<std::string>>* rows,
              std::vector<int>* line_of, std::string* error) {
    rows->clear();
    if (line_of) line_of->clear();
    size_t i = 0, n = text.size();
    int line = 1;
    // A spreadsheet's byte order mark is no part of the first field.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) i = 3;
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
            EXPORT_CELL c = export_fields[f].value(r);
            switch (c.kind) {
            case EXPORT_CELL::EMPTY: break;
            case EXPORT_CELL::TEXT: out += csv_field(c.text); break;
            case EXPORT_CELL::INTEGER: out += std::to_string(c.integer); break;
            case EXPORT_CELL::NUMBER: out += export_number(c.number); break;
            }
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
            EXPORT_CELL c = export_fields[f].value(records[i]);
            nlohmann::ordered_json& v = o[export_fields[f].name];
            switch (c.kind) {
            case EXPORT_CELL::EMPTY: v = nullptr; break;
            case EXPORT_CELL::TEXT: v = c.text; break;
            case EXPORT_CELL::INTEGER: v = c.integer; break;
            case EXPORT_CELL::NUMBER: v = c.number; break;
            }
        }
        out += i ? ",\n " : "\n ";
        out += o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    out += records.empty() ? "]\n" : "\n]\n";
    return out;
}

namespace {

bool number_of(const std::string& s, double* v) {
    const char* end = s.data() + s.size();
    auto res = std::from_chars(s.data(), end, *v);
    return res.ec == std::errc() && res.ptr == end && std::isfinite(*v);
}

bool integer_of(const std::string& s, int* v) {
    const char* end = s.data() + s.size();
    auto res = std::from_chars(s.data(), end, *v);
    return !s.empty() && res.ec == std::errc() && res.ptr == end;
}

// A fit's status and resistances from their texts; a row without a status
// is a set that was not fitted.
bool take_fit(FIT_ROW& f, const std::string& status, const std::string& recf,
              const std::string& ricf, std::string* why) {
    if (status.empty()) return true;
    if (!integer_of(status, &f.status) || !fit_status_known(f.status)) {
        *why = "status is not 0-4";
        return false;
    }
    if (!number_of(recf, &f.recf)) {
        *why = "recf_ohm is not a number";
        return false;
    }
    if (!number_of(ricf, &f.ricf)) {
        *why = "ricf_ohm is not a number";
        return false;
    }
    f.fitted = true;
    return true;
}

// A fit's quality from its text; empty is none.
bool take_quality(FIT_ROW& f, const std::string& text, std::string* why) {
    if (text.empty()) return true;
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
    if (text.empty()) return true;
    if (number_of(text, &(f.*x.value))) return true;
    *why = std::string(x.name) + " is not a number";
    return false;
}

bool read_csv_export(const std::string& text, std::vector<FIT_ROW>* fits, std::string* error) {
    std::vector<std::vector<std::string>> rows;
    std::vector<int> line_of;
    if (!csv_rows(text, ',', &rows, &line_of, error)) return false;
    if (rows.empty()) {
        *error = "no header row";
        return false;
    }
    std::map<std::string, size_t> col;
    for (size_t c = 0; c < rows[0].size(); c++) col.emplace(rows[0][c], c);
    for (const char* need : {"file", "set", "case", "date", "time", "status", "recf_ohm", "ricf_ohm"})
        if (!col.count(need)) {
            *error = std::string("line 1: no column ") + need;
            return false;
        }
    for (size_t r = 1; r < rows.size(); r++) {
        const std::vector<std::string>& row = rows[r];
        std::string where = "line " + std::to_string(line_of[r]) + ": ";
        if (row.size() != rows[0].size()) {
            *error = where + std::to_string(row.size()) + " fields where the header has " +
                     std::to_string(rows[0].size());
            return false;
        }
        FIT_ROW f;
        f.file = row[col["file"]];
        f.case_text = row[col["case"]];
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
        // An export made before the quality was judged has no such column.
        if (col.count("quality") && !take_quality(f, row[col["quality"]], &why)) {
            *error = where + why;
            return false;
        }
        for (const EXTRA_FIELD& x : kExtra)
            if (col.count(x.name) && !take_extra(f, x, row[col[x.name]], &why)) {
                *error = where + why;
                return false;
            }
        fits->push_back(f);
    }
    return true;
}

bool read_json_export(const std::string& text, std::vector<FIT_ROW>* fits, std::string* error) {
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_array()) {
        *error = "not a JSON array of fits";
        return false;
    }
    for (size_t i = 0; i < doc.size(); i++) {
        const nlohmann::json& o = doc[i];
        std::string where = "record " + std::to_string(i + 1) + ": ";
        auto text_of = [&](const char* key, std::string* out) {
            if (!o.is_object() || !o.contains(key)) return false;
            const nlohmann::json& v = o[key];
            if (v.is_null()) return out->clear(), true;
            if (!v.is_string()) return false;
            *out = v.get<std::string>();
            return true;
        };
        auto number_text = [&](const char* key, std::string* out) {
            if (!o.is_object() || !o.contains(key)) return false;
            const nlohmann::json& v = o[key];
            if (v.is_null()) return out->clear(), true;
            if (!v.is_number()) return false;
            *out = v.is_number_float() ? export_number(v.get<double>()) : std::to_string(v.get<long long>());
            return true;
        };
        FIT_ROW f;
        std::string set, status, recf, ricf, why;
        if (!text_of("file", &f.file) || !text_of("case", &f.case_text) ||
            !text_of("date", &f.date) || !text_of("time", &f.time) || !number_text("set", &set) ||
            !number_text("status", &status) || !number_text("recf_ohm", &recf) ||
            !number_text("ricf_ohm", &ricf)) {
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
        fits->push_back(f);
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
    return head.size() >= 3 && head[0] == "file" && head[1] == "set" && head[2] == "case";
}

bool read_export(const std::string& text, std::vector<FIT_ROW>* fits, std::string* error) {
    size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    i = text.find_first_not_of(" \t\r\n", i);
    std::vector<FIT_ROW> got;
    bool ok = i != std::string::npos && text[i] == '[' ? read_json_export(text, &got, error)
                                                       : read_csv_export(text, &got, error);
    if (!ok) return false;
    int order = int(fits->size());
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
