// The subjects table of "imputil sheet", on any bytes: a table it takes
// holds only subjects the volume estimation can read back from the sheet
// made of them, one each, with the identifier it was given.
#include "fuzz/fuzz_support.h"
#include "imputil/core/run.h"
#include "imputil/export/export.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/volume.h"

#include <cstring>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    run_context.batch = true;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<SUBJECT_ROW> subjects;
    std::string error;
    if (!read_subjects(text, &subjects, &error)) {
        if (error.empty()) abort();  // a refusal always says why
        return 0;
    }
    std::set<std::string> ids;
    std::vector<SHEET_LINE> lines;
    for (const SUBJECT_ROW& s : subjects) {
        if (s.id.empty() || !ids.insert(s.id).second) abort();
        if ((s.gender != 0 && s.gender != 1) || !(s.height > 0) || !(s.weight > 0)) abort();
        SHEET_LINE l;
        l.subject = s;
        l.fit.fitted = true;
        l.fit.recf = 500.25;
        l.fit.ricf = 1000.5;
        lines.push_back(l);
    }
    // Read with dates: each subject's rows have dates of the calendar, no
    // two alike.
    std::vector<SUBJECT_ROW> dated;
    if (read_subjects(text, &dated, &error, true)) {
        std::set<std::string> keys;
        for (const SUBJECT_ROW& s : dated) {
            long days;
            if (!s.date.empty() && !date_days(s.date, &days)) abort();
            if (!keys.insert(s.id + '\n' + s.date).second) abort();
        }
    } else if (error.empty()) {
        abort();
    }
    std::string sheet = sheet_text(lines);
    size_t at = sheet.find('\n') + 1;  // after the title row
    if (!is_titles(sheet.substr(0, at).c_str())) abort();
    for (const SHEET_LINE& l : lines) {
        size_t end = sheet.find('\n', at);
        std::string line = sheet.substr(at, end - at);
        at = end + 1;
        // Only a line the sheet's reader takes whole can be checked.
        if (line.size() > 255 || line.find('\0') != std::string::npos) continue;
        RECORD rec;
        uint8_t vecf = Type_Vecf, vtbw = Type_Vtbw;
        if (!Convert_Data_String(line.c_str(), &rec)) abort();
        Type_Vecf = vecf, Type_Vtbw = vtbw;
        if (rec.gender != l.subject.gender || rec.recf != 500.25 || rec.ricf != 1000.5) abort();
        delete[] rec.id;
    }
    return 0;
}
