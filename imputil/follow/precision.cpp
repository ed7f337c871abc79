// The precision of repeated measurements: the within-subject SD pooled over
// visits, CV, the intraclass correlation and the least significant change;
// the table that carries them and its reader; a change judged against an LSC.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>

#include "imputil/follow/follow.h"

namespace {

// 1.96: the two-sided 95 % point of the normal distribution; sqrt(2): the
// difference of two measurements carries the error of both.
constexpr double Z95 = 1.96;
constexpr double SQRT2 = 1.4142135623730951;

}  // namespace

// Pools the squared deviations from each visit's own mean, so differences between visits do not
// enter the SD. Visits {10, 12} and {20, 22} give a sum of 4 over 2 degrees of freedom: SD 1.414,
// mean 16, LSC 3.92 and an intraclass correlation of 98/102 = 0.961.
PRECISION_ROW precision_of(const std::vector<std::vector<double>>& visits) {
    PRECISION_ROW p;
    double ss_within = 0, grand = 0, sum_n2 = 0;
    int df = 0;
    std::vector<double> means;
    std::vector<int> sizes;
    for (const std::vector<double>& v : visits) {
        // One value has no spread and adds no degree of freedom. Skipping it before the counters
        // keeps sets, visits and mean to the data the SD rests on; callers may pass short or empty
        // visits.
        if (v.size() < 2) continue;
        double m = 0;
        for (double x : v) m += x;
        m /= double(v.size());
        for (double x : v) ss_within += (x - m) * (x - m);
        df += int(v.size()) - 1;
        p.sets += int(v.size());
        p.visits++;
        // Weighting each mean by its visit's size makes the result, after the division by n, the
        // mean of all values used.
        grand += m * double(v.size());
        sum_n2 += double(v.size()) * double(v.size());
        means.push_back(m);
        sizes.push_back(int(v.size()));
    }
    // Without a visit of two values there is nothing to divide by, so the row goes back before ok
    // is set.
    if (df < 1) return p;
    double n = double(p.sets);
    grand /= n;
    double msw = ss_within / df;
    p.ok = true;
    p.mean = grand;
    p.sd_within = std::sqrt(msw);
    p.cv_pct = grand != 0 ? 100 * p.sd_within / std::fabs(grand) : NAN;
    p.lsc = Z95 * SQRT2 * p.sd_within;
    // One-way intraclass correlation with visits as groups; n0 is the
    // groups' size for groups of unequal sizes.
    int g = p.visits;
    // With a single visit, g - 1 would be 0 and there is no spread between visits to compare.
    if (g >= 2) {
        double ssb = 0;
        for (size_t k = 0; k < means.size(); k++) ssb += sizes[k] * (means[k] - grand) * (means[k] - grand);
        double msb = ssb / (g - 1);
        // For visits of 2 and 4 sets, n is 6 and sum_n2 is 20, so n0 = 6 - 20/6 = 2.67, a little
        // below the plain average of 3.
        double n0 = (n - sum_n2 / n) / (g - 1);
        double den = msb + (n0 - 1) * msw;
        // The denominator is 0 when all the values are equal; the correlation is then left out. It
        // can be negative, when visits differ less than the sets within them.
        if (den > 0) {
            p.icc_ok = true;
            p.icc = (msb - msw) / den;
        }
    }
    return p;
}

namespace {

std::string number(double v) {
    char b[40];
    snprintf(b, sizeof b, "%.6g", v);
    return b;
}

// The whole string must be a number: "1.5x" and "+1" fail, and so do "inf" and "nan", through the
// finite test. from_chars ignores the locale, so the decimal sign is a point everywhere.
bool number_of(const std::string& s, double* v) {
    const char* end = s.data() + s.size();
    auto res = std::from_chars(s.data(), end, *v);
    return !s.empty() && res.ec == std::errc() && res.ptr == end && std::isfinite(*v);
}

std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

}  // namespace

// Writes the table that read_precision takes back, so the names "quantity" and "lsc" in the header
// must stay the same in both. Numbers carry six significant digits.
std::string precision_text(const PRECISION_ROW rows[FQ_COUNT], const bool shown[FQ_COUNT]) {
    std::string out = "quantity\tunit\tsubjects\tvisits\tsets\tmean\tsd_within\tcv_pct\ticc\tlsc\n";
    for (int q = 0; q < FQ_COUNT; q++) {
        if (!shown[q]) continue;
        const PRECISION_ROW& p = rows[q];
        out += std::string(follow_quantities[q].name) + "\t" + follow_quantities[q].unit + "\t" +
               std::to_string(p.subjects) + "\t" + std::to_string(p.visits) + "\t" + std::to_string(p.sets);
        if (p.ok) {
            out += "\t" + number(p.mean) + "\t" + number(p.sd_within) + "\t" +
                   (std::isfinite(p.cv_pct) ? number(p.cv_pct) : "") + "\t" + (p.icc_ok ? number(p.icc) : "") +
                   "\t" + number(p.lsc);
        } else {
            // Five empty cells stand for mean to lsc, which keeps the row at the header's ten
            // columns.
            out += "\t\t\t\t\t";
        }
        out += "\n";
    }
    return out;
}

// Quantities absent from the table, or with an empty lsc, stay NAN, and follow_change then falls
// back on the standard errors. After a false return lsc may be partly filled and should not be
// used.
bool read_precision(const std::string& text, double lsc[FQ_COUNT], std::string* error) {
    for (int q = 0; q < FQ_COUNT; q++) lsc[q] = NAN;
    std::vector<std::vector<std::string>> rows;
    std::vector<int> line_of;
    if (!csv_rows(text, '\t', &rows, &line_of, error)) return false;
    if (rows.empty()) {
        *error = "no header row";
        return false;
    }
    std::map<std::string, size_t> col;
    // Columns are found by name, so their order is free and others are ignored; of two with the
    // same name the first counts.
    for (size_t c = 0; c < rows[0].size(); c++) col.emplace(trim(rows[0][c]), c);
    if (!col.count("quantity") || !col.count("lsc")) {
        *error = "line " + std::to_string(line_of[0]) + ": not a precision table (no columns quantity and lsc)";
        return false;
    }
    bool seen[FQ_COUNT] = {};
    for (size_t r = 1; r < rows.size(); r++) {
        std::string where = "line " + std::to_string(line_of[r]) + ": ";
        const std::vector<std::string>& row = rows[r];
        auto cell = [&](const char* name) {
            // The lookup would add a missing name as column 0; the check of the header above rules
            // that out for the two names asked for.
            size_t c = col[name];
            return c < row.size() ? trim(row[c]) : std::string();
        };
        std::string name = cell("quantity"), v = cell("lsc");
        int q = follow_quantity(name);
        if (q < 0) {
            *error = where + "'" + name + "' is no quantity of the precision table";
            return false;
        }
        if (seen[q]) {
            *error = where + name + " is given twice";
            return false;
        }
        // Marked before the empty LSC is skipped, so a second row of the quantity is refused in
        // that case too.
        seen[q] = true;
        if (v.empty()) continue;  // no LSC could be computed for it
        double x;
        if (!number_of(v, &x) || !(x > 0)) {
            *error = where + "lsc '" + v + "' is not a number above 0";
            return false;
        }
        lsc[q] = x;
    }
    return true;
}

// Judges a change against the precision table's LSC if there is a positive one, otherwise against
// the two standard errors. With neither, the change is given but not judged.
FOLLOW_CHANGE follow_change(double earlier, double se_earlier, double later, double se_later, double lsc) {
    FOLLOW_CHANGE c;
    if (!std::isfinite(earlier) || !std::isfinite(later)) return c;
    c.ok = true;
    c.change = later - earlier;
    if (std::isfinite(lsc) && lsc > 0) {
        c.judged = true;
        c.from_precision = true;
        c.lsc = lsc;
    } else if (std::isfinite(se_earlier) && std::isfinite(se_later)) {
        // Standard errors of 3 and 4 combine to 5, so the change must exceed 1.96 * 5 = 9.8.
        c.lsc = Z95 * std::sqrt(se_earlier * se_earlier + se_later * se_later);
        // Two standard errors of 0 give a limit of 0, which would mark any difference; such a
        // change is not judged.
        c.judged = c.lsc > 0;
    }
    c.beyond = c.judged && std::fabs(c.change) > c.lsc;
    return c;
}
