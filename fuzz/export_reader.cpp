// An export read back by "imputil sheet", on any bytes: as CSV rows (which
// must write back and read again as the same rows) and as an export (whose
// fits hold a status 0-4 and numbers).
#include "fuzz/fuzz_support.h"
#include "imputil/export/export.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    for (char delimiter : {',', '\t'}) {
        std::vector<std::vector<std::string>> rows, again;
        if (!csv_rows(text, delimiter, &rows, nullptr, &error)) continue;
        // Behind a byte order mark of its own, which the reader takes away.
        std::string out = "\xEF\xBB\xBF";
        for (const auto& row : rows) {
            for (size_t i = 0; i < row.size(); i++) out += (i ? std::string(1, delimiter) : "") + csv_field(row[i], delimiter);
            out += "\r\n";
        }
        if (!csv_rows(out, delimiter, &again, nullptr, &error)) abort();
        // A row of one empty field is a blank line: it does not come back.
        std::vector<std::vector<std::string>> kept;
        for (const auto& row : rows)
            if (!(row.size() == 1 && row[0].empty())) kept.push_back(row);
        if (again != kept) abort();
    }
    std::vector<FIT_ROW> fits;
    looks_like_export(text);
    if (read_export(text, &fits, &error)) {
        for (const FIT_ROW& f : fits)
            if (f.fitted && (f.status < 0 || f.status > 4 || !std::isfinite(f.recf) || !std::isfinite(f.ricf)))
                abort();
    } else if (error.empty()) {
        abort();
    }
    return 0;
}
