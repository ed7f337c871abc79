// The trend of each subject: every measurement's quantities with the change
// from the first and the previous measurement, and the tables of them.
#include <cmath>
#include <nlohmann/json.hpp>

#include "imputil/export/export.h"
#include "imputil/follow/follow.h"
#include "imputil/model/quality.h"

// Rebuilds the rows by subject, then quantity, then measurement. Each list in of_id must already
// be in time order and shown and lsc must be set, since first and prev follow the list as it
// stands.
void trend_changes(TREND& t) {
    t.rows.clear();
    for (size_t i = 0; i < t.of_id.size(); i++) {
        const std::vector<size_t>& list = t.of_id[i];
        for (int q = 0; q < FQ_COUNT; q++) {
            if (!t.shown[q]) continue;
            const FOLLOW_SET* first = nullptr;
            const FOLLOW_SET* prev = nullptr;
            for (size_t k : list) {
                const FOLLOW_SET& s = t.sets[k];
                TREND_ROW r;
                r.subject = i;
                r.set = k;
                r.q = q;
                // A value that is not finite gets a row without changes and is passed over as a
                // reference: after 500, NaN and 510, the third is compared with 500 in both
                // columns.
                bool held = std::isfinite(s.value[q]);
                if (held && first) {
                    r.first = follow_change(first->value[q], first->se[q], s.value[q], s.se[q], t.lsc[q]);
                    r.prev = follow_change(prev->value[q], prev->se[q], s.value[q], s.se[q], t.lsc[q]);
                }
                // The references move on after the comparison; done earlier, a measurement would
                // be compared with itself.
                if (held) {
                    if (!first) first = &s;
                    prev = &s;
                }
                t.rows.push_back(r);
            }
        }
    }
}

namespace {

// These names are the CSV header and the JSON keys. Their positions must match the indices that
// cells() fills, so a new column has to be added in both places.
const char* const kColumns[] = {"id",           "file",      "set",          "date",       "time",
                                "quality",      "quantity",  "unit",         "value",      "se",
                                "change_first", "lsc_first", "beyond_first", "change_prev", "lsc_prev",
                                "beyond_prev",  "lsc_from"};
constexpr int kColumnCount = int(sizeof kColumns / sizeof kColumns[0]);

// The cells of a row, as the export's cells: empty where a value was not
// computed.
void cells(const TREND& t, const TREND_ROW& r, EXPORT_CELL out[kColumnCount]) {
    const FOLLOW_SET& s = t.sets[r.set];
    auto text = [](const std::string& v) {
        EXPORT_CELL c;
        // The comma keeps both assignments under the condition, so an empty string leaves the cell
        // in its initial state.
        if (!v.empty()) c.kind = EXPORT_CELL::TEXT, c.text = v;
        return c;
    };
    auto number = [](bool ok, double v) {
        EXPORT_CELL c;
        if (ok && std::isfinite(v)) c.kind = EXPORT_CELL::NUMBER, c.number = v;
        return c;
    };
    out[0] = text(t.ids[r.subject]);
    out[1] = text(s.fit.file);
    out[2].kind = EXPORT_CELL::INTEGER;
    out[2].integer = s.fit.set;
    out[3] = text(s.fit.date);
    out[4] = text(s.fit.time);
    // A negative quality means the fit has none and gives an empty cell.
    out[5] = text(s.fit.quality >= 0 ? quality_text(s.fit.quality) : "");
    out[6] = text(follow_quantities[r.q].name);
    out[7] = text(follow_quantities[r.q].unit);
    out[8] = number(true, s.value[r.q]);
    out[9] = number(true, s.se[r.q]);
    out[10] = number(r.first.ok, r.first.change);
    out[11] = number(r.first.judged, r.first.lsc);
    // Three outcomes: "yes", "no", and empty where there was no limit to judge by, which is not
    // the same as "no".
    out[12] = text(r.first.judged ? (r.first.beyond ? "yes" : "no") : "");
    out[13] = number(r.prev.ok, r.prev.change);
    out[14] = number(r.prev.judged, r.prev.lsc);
    out[15] = text(r.prev.judged ? (r.prev.beyond ? "yes" : "no") : "");
    // One column names the source for both changes. A precision LSC applies to both alike, so the
    // change from the first decides and the previous one stands in when that was not judged.
    const FOLLOW_CHANGE& c = r.first.judged ? r.first : r.prev;
    out[16] = text(c.judged ? (c.from_precision ? "precision" : "measurement") : "");
}

}  // namespace

std::string trend_csv(const TREND& t) {
    std::string out;
    for (int c = 0; c < kColumnCount; c++) out += std::string(c ? "," : "") + kColumns[c];
    out += "\r\n";
    EXPORT_CELL v[kColumnCount];
    for (const TREND_ROW& r : t.rows) {
        cells(t, r, v);
        for (int c = 0; c < kColumnCount; c++) {
            if (c) out += ',';
            out += export_csv_cell(v[c]);
        }
        out += "\r\n";
    }
    return out;
}

std::string trend_json(const TREND& t) {
    std::string out = "[";
    EXPORT_CELL v[kColumnCount];
    for (size_t i = 0; i < t.rows.size(); i++) {
        cells(t, t.rows[i], v);
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        for (int c = 0; c < kColumnCount; c++) {
            // Indexing creates the key, and the ordered object keeps the keys in column order.
            export_json_cell(v[c], o[kColumns[c]]);
        }
        out += i ? ",\n " : "\n ";
        // Writes each row on one line. Bytes that are not valid UTF-8, which file names or ids may
        // hold, are replaced; the default handler would throw.
        out += o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
    // Without rows the text is "[]", still a valid array.
    out += t.rows.empty() ? "]\n" : "\n]\n";
    return out;
}
