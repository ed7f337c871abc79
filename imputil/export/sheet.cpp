// The input sheet of the volume estimation from a table of subjects and the
// fits of their measurements: the subjects table, the join on the case
// identifier and the sheet in the form "imputil volume" reads.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

#include "imputil/export/export.h"
#include "imputil/model/model2.h"
#include "imputil/model/quality.h"
#include "imputil/volume/caseform.h"
#include "imputil/volume/predict.h"
#include "platform/cp437.h"

namespace {

// Takes a table of subjects and a list of fits to the tab-separated sheet in three steps.
// read_subjects checks the table and yields one row per subject, join_subjects picks the best
// usable fit whose case text equals the subject's id, and sheet_text writes the pairs.
// drop_below_quality can thin out the fits and has to run before the join to have an effect on it.
// Faults and notes are gathered as lines of text in the caller's string, so one run can report
// many of them.
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char of 0x80 or more may have.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The whole text must be the number: "180cm", "+5" and "nan" all fail. On failure *v may still
// have been changed, as "12x" leaves 12 there, so callers must go by the result.
bool number_of(const std::string& s, double* v) {
    const char* end = s.data() + s.size();
    auto res = std::from_chars(s.data(), end, *v);
    return !s.empty() && res.ec == std::errc() && res.ptr == end && std::isfinite(*v);
}

// In lower case because read_subjects lowers the header's names before it looks them up.
const char* const kNeeded[] = {"id", "gender", "height", "weight"};
const char* const kCriteria[] = {"vecf", "vtbw", "ffm"};

}  // namespace

// Takes only the exact form YYYY-MM-DD of a day that exists and gives the days since 1970-01-01,
// negative before it. *days is left alone when the result is false.
bool date_days(const std::string& ymd, long* days) {
    int y, m, d;
    if (ymd.size() != 10 || ymd[4] != '-' || ymd[7] != '-') return false;
    // With digits alone in these places, stoi below can neither throw nor take a sign or a blank.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (ymd[i] < '0' || ymd[i] > '9') return false;
    y = std::stoi(ymd.substr(0, 4));
    m = std::stoi(ymd.substr(5, 2));
    d = std::stoi(ymd.substr(8, 2));
    static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The leap day comes from adding the bool: February allows 28 + 1 days in a leap year. The
    // month is checked before it is used as an index.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > month_days[m - 1] + (m == 2 && leap)) return false;
    // Days from the civil date (the proleptic Gregorian calendar), in whole
    // numbers only.
    long yy = y - (m <= 2);
    // Years are counted from March here, so January and February belong to the year before. As y
    // is at least 1, yy is not negative and plain division rounds down correctly.
    long era = yy / 400;
    long yoe = yy - era * 400;
    // March is month 0 and February month 11, which puts the leap day at the end of the year.
    // January gives (153 * 10 + 2) / 5 = 306 days before it.
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // For 1970-01-01, yy is 1969, era 4, yoe 369 and doy 306, so doe is 134685 + 92 - 3 + 306 =
    // 135080. With 4 * 146097 = 584388 that makes 719468, and the result is 0.
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    *days = era * 146097 + doe - 719468;
    return true;
}

// The result is true only if no fault at all was found. When it is false, *subjects may still hold
// the rows that passed, so the caller must not take a filled list for success.
bool read_subjects(const std::string& text, std::vector<SUBJECT_ROW>* subjects, std::string* error,
                   bool dated) {
    subjects->clear();
    // Emptiness of *error is the test for success further down, so it must start out empty.
    error->clear();
    size_t eol = text.find('\n');
    // TABs, else ';' as spreadsheets save CSV in locales with a decimal comma
    // (and then a decimal comma in the numbers), else ','.
    std::string header = text.substr(0, eol);
    char delimiter = header.find('\t') != std::string::npos ? '\t'
                     : header.find(';') != std::string::npos && header.find(',') == std::string::npos ? ';'
                                                                                                   : ',';
    std::vector<std::vector<std::string>> rows;
    std::vector<int> line_of;
    if (!csv_rows(text, delimiter, &rows, &line_of, error)) return false;
    if (rows.empty()) {
        *error = "no header row\n";
        return false;
    }
    std::map<std::string, size_t> col;
    for (size_t c = 0; c < rows[0].size(); c++) {
        std::string name = lower(trim(rows[0][c]));
        if (name.empty()) continue;
        // emplace keeps the first column of a name; a second one is reported, not used. Columns
        // without a name are passed over.
        if (!col.emplace(name, c).second) *error += "line 1: column " + name + " named twice\n";
    }
    for (const char* need : kNeeded)
        if (!col.count(need)) *error += std::string("line 1: no column ") + need + "\n";
    if (!error->empty() && delimiter == ',' && header.find(';') != std::string::npos)
        *error += "line 1: the header holds both ',' and ';': the columns must be separated by one of them\n";
    // Header faults end the reading here, as each row would otherwise repeat them for its missing
    // cells.
    if (!error->empty()) return false;
    bool criteria = false;
    // One of the three columns is enough to have all three written in the sheet.
    for (const char* c : kCriteria) criteria |= col.count(c) > 0;
    // Without dates wanted, or without the column, s.date stays empty and an id may appear only
    // once.
    dated = dated && col.count("date");

    std::map<std::string, int> first_line;
    for (size_t r = 1; r < rows.size(); r++) {
        const std::vector<std::string>& row = rows[r];
        std::string where = "line " + std::to_string(line_of[r]) + ": ";
        auto cell = [&](const char* name) {
            auto it = col.find(name);
            // A short row reads as if its last cells were empty, so only a needed value is missed.
            return it == col.end() || it->second >= row.size() ? std::string() : trim(row[it->second]);
        };
        auto number_cell = [&](const char* name) {
            std::string v = cell(name);
            // In a ';' table "1,80" is read as 1.80. In the other tables a comma is left in and
            // the number fails.
            if (delimiter == ';') std::replace(v.begin(), v.end(), ',', '.');
            return v;
        };
        SUBJECT_ROW s;
        s.line = line_of[r];
        s.id = cell("id");
        s.has_criteria = criteria;
        // The length of *error marks where this row's faults begin; if it has not grown at the
        // end, the row is kept.
        size_t faults = error->size();
        if (s.id.empty()) *error += where + "no id\n";
        // The sheet is text of one line per subject.
        for (unsigned char c : s.id)
            if (c < 0x20 || c == 0x7F) {
                *error += where + "the id holds a control character\n";
                break;
            }
        std::string given = cell("gender"), g = lower(given);
        if (g == "0" || g == "m" || g == "male")
            s.gender = 0;
        else if (g == "1" || g == "f" || g == "female")
            s.gender = 1;
        else
            *error += where + "gender '" + given + "' is not 0, 1, M or F\n";
        // The check of plausible size needs both numbers, so it is left out when either could not
        // be read.
        bool sized = true;
        for (auto [name, value] : {std::pair{"height", &s.height}, std::pair{"weight", &s.weight}}) {
            std::string v = number_cell(name);
            if (!number_of(v, value) || *value <= 0) {
                *error += where + name + " '" + cell(name) + "' is not a number above 0\n";
                sized = false;
            }
        }
        // A height in metres or a weight in pounds reads as a number but gives
        // volumes no person has.
        std::string size_fault = sized ? Body_Size_Fault(s.height, s.weight) : "";
        if (!size_fault.empty()) *error += where + size_fault + "\n";
        for (auto [name, value] :
             {std::pair{"vecf", &s.vecf}, std::pair{"vtbw", &s.vtbw}, std::pair{"ffm", &s.ffm}}) {
            std::string v = number_cell(name);
            // An empty criterion is allowed and leaves the member at its starting value. Zero is
            // taken here, unlike for height and weight.
            if (!v.empty() && (!number_of(v, value) || *value < 0))
                *error += where + name + " '" + v + "' is not a number of 0 or more\n";
        }
        long day;
        if (dated) {
            s.date = cell("date");
            if (!s.date.empty() && !date_days(s.date, &day))
                *error += where + "date '" + s.date + "' is not a date YYYY-MM-DD\n";
        }
        if (!s.id.empty()) {
            // The line feed keeps id and date apart in the key, as an id holding one has been
            // reported above. emplace keeps the first line, so a third copy also points to the
            // first.
            auto [it, fresh] = first_line.emplace(s.id + '\n' + s.date, s.line);
            if (!fresh)
                *error += where + "subject " + s.id + (s.date.empty() ? "" : " of " + s.date) + " is on line " +
                          std::to_string(it->second) + " too\n";
        }
        if (error->size() == faults) subjects->push_back(s);
    }
    if (error->empty() && subjects->empty()) *error = "no subjects\n";
    return error->empty();
}

namespace {

// a was measured later than b: by the date and time lines where both have
// them, otherwise by the order they were read in.
bool later(const FIT_ROW& a, const FIT_ROW& b) {
    // The texts are compared as they stand, which is the order in time for dates and times of
    // fixed width with the largest unit first.
    std::string ta = a.date + " " + a.time, tb = b.date + " " + b.time;
    if (!a.date.empty() && !b.date.empty() && ta != tb) return ta > tb;
    return a.order > b.order;
}

// a is the better choice of the same subject's fits: the better status,
// then the better quality (GOOD, CHECK, REPEAT, then none judged), then the
// later measurement.
bool better(const FIT_ROW& a, const FIT_ROW& b) {
    if (a.status != b.status) return a.status < b.status;
    // No quality is -1 and would otherwise rank first; as 3 it comes after REPEAT.
    int qa = a.quality < 0 ? 3 : a.quality, qb = b.quality < 0 ? 3 : b.quality;
    if (qa != qb) return qa < qb;
    return later(a, b);
}

std::string set_name(const FIT_ROW& f) {
    return f.file + " set " + std::to_string(f.set) + " (" + f.case_text + ")";
}

// A text of the table in code page 437, as the volume estimation shows it:
// a character with no code there is kept as it is.
std::string to_cp437(const std::string& text) {
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        unsigned char c = p[i];
        // The length comes from the lead byte alone. A stray continuation byte, or a sequence cut
        // off by the end of the text, counts as one byte.
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (len > n - i) len = 1;
        // The shift leaves the lead byte's own bits: 0x1F for two bytes, 0x0F for three and 0x07
        // for four.
        char32_t u = len == 1 ? c : c & (0x7F >> len);
        for (size_t k = 1; k < len; k++) u = (u << 6) | (p[i + k] & 0x3F);
        // ASCII gets -1 and so takes the copying branch, without a look in the table.
        int code = c < 0x80 ? -1 : unicode_to_cp437(u);
        if (code > 0)
            out += char(code);
        else
            out.append(text, i, len);
        i += len;
    }
    return out;
}

}  // namespace

// Returns the number of subjects without a usable fit plus the number of data sets without a
// subject. *lines is started afresh, *notes is added to.
int join_subjects(const std::vector<SUBJECT_ROW>& subjects, const std::vector<FIT_ROW>& fits,
                  std::vector<SHEET_LINE>* lines, std::string* notes) {
    lines->clear();
    int faults = 0;
    // Holds pointers into fits, which must stay unchanged while the join runs.
    std::map<std::string, std::vector<const FIT_ROW*>> by_case;
    // Ids were trimmed when the table was read, so the case text is trimmed to match; upper and
    // lower case still differ.
    for (const FIT_ROW& f : fits) by_case[trim(f.case_text)].push_back(&f);
    std::map<std::string, int> subject_of;
    for (const SUBJECT_ROW& s : subjects) subject_of.emplace(s.id, s.line);

    for (const SUBJECT_ROW& s : subjects) {
        std::string who = "subject " + s.id + " (line " + std::to_string(s.line) + ")";
        auto it = by_case.find(s.id);
        const FIT_ROW* best = nullptr;
        int fitted = 0, unusable = 0;
        if (it != by_case.end())
            for (const FIT_ROW* f : it->second) {
                if (!f->fitted) continue;
                fitted++;
                // A fit whose results are not to be used.
                if (!fit_status_usable(f->status)) {
                    unusable++;
                    continue;
                }
                if (!best || better(*f, *best)) best = f;
            }
        if (!best) {
            faults++;
            *notes += who + ": no fit" +
                      (it == by_case.end() ? std::string()
                                           : " that can be used (" + std::to_string(it->second.size()) +
                                                 " data sets not fitted or of status 4)") +
                      "\n";
            continue;
        }
        // A note is written only where there was a choice, counting the fits of status 4: one good
        // fit beside one of status 4 is reported as 2 fits.
        if (fitted > 1)
            *notes += who + ": " + std::to_string(fitted) + " fits" +
                      (unusable ? " (" + std::to_string(unusable) + " of status 4)" : std::string()) + ", took " +
                      set_name(*best) + ", status " + std::to_string(best->status) +
                      (best->quality < 0 ? std::string() : std::string(", ") + quality_text(best->quality)) +
                      (best->date.empty() ? std::string() : ", " + best->date + " " + best->time) + "\n";
        lines->push_back({s, *best});
    }
    // Data sets that were not fitted count here too, so a mistyped case text shows up even without
    // a fit.
    for (const FIT_ROW& f : fits)
        if (!subject_of.count(trim(f.case_text))) {
            faults++;
            *notes += "no subject for " + set_name(f) + "\n";
        }
    return faults;
}

int drop_below_quality(std::vector<FIT_ROW>* fits, int min_quality, std::string* notes) {
    int dropped = 0;
    std::vector<FIT_ROW> kept;
    for (FIT_ROW& f : *fits) {
        // A higher number is a worse quality, so min_quality is the worst one kept: 1 keeps GOOD
        // and CHECK and drops REPEAT. Sets without a fit stay, and so do fits with no quality, as
        // -1 is not above the limit.
        if (f.fitted && f.quality > min_quality) {
            *notes += set_name(f) + ": left out, quality " + quality_text(f.quality) + "\n";
            dropped++;
            continue;
        }
        kept.push_back(std::move(f));
    }
    *fits = std::move(kept);
    return dropped;
}

std::string sheet_text(const std::vector<SHEET_LINE>& lines) {
    // A title row: the sheet's reader passes over a line that starts with ID.
    std::string out = "ID\tGender\tHeight\tWeight\tRecf\tRicf\tVecf\tVtbw\tFFM\n";
    for (const SHEET_LINE& l : lines) {
        std::string id = to_cp437(l.subject.id);
        // Room for every character doubled, two enclosing quotes and the terminating zero.
        std::vector<char> buffer(2 * id.size() + 3);
        std::string quoted = insertquote(id.data(), buffer.data());
        // Unquoted, an identifier that starts like a title line would be
        // taken for one.
        if (quoted == id && (!id.compare(0, 2, "ID") || !id.compare(0, 15, "Generated as of") ||
                             !id.compare(0, 17, "--- Predicted ---")))
            quoted = "\"" + id + "\"";
        const SUBJECT_ROW& s = l.subject;
        out += quoted + "\t" + std::to_string(s.gender) + "\t" + export_number(s.height) + "\t" +
               export_number(s.weight) + "\t" + export_number(l.fit.recf) + "\t" +
               export_number(l.fit.ricf);
        // A line has six fields without criteria and nine with them, while the title row names all
        // nine in either case.
        if (s.has_criteria)
            out += "\t" + export_number(s.vecf) + "\t" + export_number(s.vtbw) + "\t" +
                   export_number(s.ffm);
        out += "\n";
    }
    return out;
}
