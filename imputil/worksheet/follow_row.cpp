// The worksheet's rows of the subject followed: the indices of the analysis
// and the change since the same case's last one, from the history file.
#include "imputil/worksheet/follow_row.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/dos_bios.h"
#include "imputil/export/export.h"
#include "imputil/follow/follow.h"
#include "imputil/model/body_index.h"
#include "imputil/model/model2.h"
#include "imputil/model/quality.h"
#include "imputil/volume/caseform.h"
#include "imputil/volume/predict.h"
#include "imputil/worksheet/volume_se.h"
#include "platform/clock.h"
#include "platform/dosfs.h"

const char history_file[] = "KAVREN.HIS";
const char precision_file[] = "KAVREN.PRE";

namespace {

constexpr int INDEX_ROW = 20, INDEX_COL = 3, INDEX_WIDTH = 41;  // up to the quality's note at 45
constexpr int SINCE_ROW = 22, SINCE_COL = 3, SINCE_WIDTH = 74;

// The rows of the latest analysis.
bool have_index = false;
BODY_INDEX index_now;
double ratio_now = NAN;
std::string since_text;
bool since_beyond = false;

std::string num(double v) {
    if (!std::isfinite(v)) return "";
    char b[40];
    snprintf(b, sizeof b, "%.9g", v);
    return b;
}
double num_of(const std::string& s) {
    if (s.empty()) return NAN;
    char* end;
    double v = strtod(s.c_str(), &end);
    return *end || !std::isfinite(v) ? NAN : v;
}

// One analysis as a line of the history: TAB-separated, the case in
// double quotes where it must be, its quality last.
std::string history_line(const std::string& id, const FOLLOW_POINT& p, int quality) {
    std::string line = csv_field(id, '\t') + '\t' + p.when;
    for (double v : {p.vecf, p.vtbw, p.ffm, p.phase50, p.se_vecf, p.se_vtbw, p.se_ffm, p.se_phase50})
        line += '\t' + num(v);
    // dos_append_text ends the line with CR LF.
    return line + '\t' + quality_text(quality) + "\n";
}

// The latest analysis of id in the history that is not of quality REPEAT; false when there is none (or
// no history), with *why set when the file could not be read.
bool latest_of(const std::string& id, FOLLOW_POINT* p, std::string* why) {
    if (!dos_exists(history_file)) return false;
    FILE* f = dos_fopen(history_file, "rb");
    if (!f) {
        *why = std::string("Can't read ") + history_file + ": " + strerror(errno);
        return false;
    }
    std::string text;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    std::vector<std::vector<std::string>> rows;
    std::string error;
    if (!csv_rows(text, '\t', &rows, nullptr, &error)) {
        *why = std::string(history_file) + ": " + error;
        return false;
    }
    bool found = false;
    for (const std::vector<std::string>& r : rows) {
        // A sweep to be measured again is no measurement to compare with.
        if (r.size() != 11 || r[0] != id || r[10] == quality_text(QUALITY_REPEAT)) continue;
        FOLLOW_POINT q{r[1], num_of(r[2]), num_of(r[3]), num_of(r[4]), num_of(r[5]),
                       num_of(r[6]), num_of(r[7]), num_of(r[8]), num_of(r[9])};
        *p = q;
        found = true;
    }
    return found;
}

// The LSCs of Vtbw, Vecf, FFM and the phase angle from the precision table
// of the working directory, where there is one; false with the reason when
// it cannot be read.
bool precision_lsc(double lsc[4], std::string* why) {
    if (!dos_exists(precision_file)) return true;
    FILE* f = dos_fopen(precision_file, "rb");
    if (!f) {
        *why = std::string("Can't read ") + precision_file + ": " + strerror(errno);
        return false;
    }
    std::string text, error;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    double all[FQ_COUNT];
    if (!read_precision(text, all, &error)) {
        *why = std::string(precision_file) + ": " + error;
        return false;
    }
    lsc[0] = all[FQ_VTBW];
    lsc[1] = all[FQ_VECF];
    lsc[2] = all[FQ_FFM];
    lsc[3] = all[FQ_PHASE50];
    return true;
}

}  // namespace

std::string follow_row_text(const FOLLOW_POINT& before, const FOLLOW_POINT& now, bool ffm,
                            const double lsc[4], int width, bool* beyond) {
    struct Q {
        const char* name;
        double a, sa, b, sb;
        const char* format;  // of the change and the LSC, with the unit
        const char* unit;
    } qs[] = {
        {"Vtbw", before.vtbw, before.se_vtbw, now.vtbw, now.se_vtbw, "%+.1f", " L"},
        {"Vecf", before.vecf, before.se_vecf, now.vecf, now.se_vecf, "%+.1f", " L"},
        {"FFM", before.ffm, before.se_ffm, now.ffm, now.se_ffm, "%+.1f", " kg"},
        {"PhA50", before.phase50, before.se_phase50, now.phase50, now.se_phase50, "%+.2f", "\370"},
    };
    int chosen = -1;
    FOLLOW_CHANGE c[4];
    for (int i = 0; i < 4; i++) {
        if (i == 2 && !ffm) continue;
        c[i] = follow_change(qs[i].a, qs[i].sa, qs[i].b, qs[i].sb, lsc[i]);
        if (chosen < 0 && c[i].beyond) chosen = i;
    }
    if (chosen < 0) chosen = 0;
    *beyond = c[chosen].beyond;
    std::string text = "since " + before.when + ": ";
    const Q& q = qs[chosen];
    const FOLLOW_CHANGE& k = c[chosen];
    if (!k.ok) return text + q.name + " not computed";
    char b[96], limit[32];
    snprintf(b, sizeof b, q.format, k.change);
    text += std::string(q.name) + " " + b + q.unit;
    if (!k.judged) {
        text += ", no LSC (no \361)";
    } else {
        snprintf(limit, sizeof limit, (std::string("%") + (q.format + 2)).c_str(), k.lsc);  // without the sign
        text += std::string(k.beyond ? ", beyond its LSC " : ", within its LSC ") + limit + q.unit;
    }
    // Further quantities beyond theirs, as far as the row holds them.
    std::string more;
    for (int i = 0; i < 4; i++)
        if (i != chosen && c[i].beyond) more += std::string(more.empty() ? "; also " : ", ") + qs[i].name;
    if (int(text.size() + more.size()) <= width) text += more;
    if (int(text.size()) > width) text.resize(size_t(width));
    return text;
}

void follow_row_analysed(const RECORD& rec, const FIT_RESULT& fit, const QUALITY& q) {
    index_now = body_index_of(fit, q);
    have_index = true;
    ratio_now = rec.vtbw != 0 ? rec.vecf / rec.vtbw : NAN;

    ClockDateTime t = clock_now();
    char when[40];
    snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
    double se[3] = {NAN, NAN, NAN};
    if (!volume_se(q, rec, se)) se[0] = se[1] = se[2] = NAN;
    FOLLOW_POINT now{when,  rec.vecf, rec.vtbw, rec.ffm, index_now.ok ? index_now.phase50_deg : NAN,
                     se[0], se[1],    se[2],    index_now.se_ok ? index_now.se_phase50_deg : NAN};
    std::string id = rec.id ? rec.id : "";
    FOLLOW_POINT before;
    std::string why;
    since_text.clear();
    since_beyond = false;
    double lsc[4] = {NAN, NAN, NAN, NAN};
    bool found = latest_of(id, &before, &why);
    if (found && !precision_lsc(lsc, &why)) found = false;
    if (found)
        since_text = follow_row_text(before, now, fFFMcal == 'Y', lsc, SINCE_WIDTH, &since_beyond);
    else if (!why.empty())
        since_text = why;
    if (dos_append_text(history_file, history_line(id, now, q.verdict)) != 0)
        since_text = std::string("Can't add to ") + history_file + ": " + strerror(errno);
    if (int(since_text.size()) > SINCE_WIDTH) since_text.resize(SINCE_WIDTH);
}

void follow_row_show(bool shown) {
    lineclr(INDEX_ROW, INDEX_COL, INDEX_WIDTH);
    lineclr(SINCE_ROW, SINCE_COL, SINCE_WIDTH);
    if (!shown || !have_index) return;
    // "PhA50 6.24°  R0/R∞ 1.43  Vecf/Vtbw 0.411": the labels as the
    // worksheet's, the values in white.
    int col = INDEX_COL;
    auto put = [&](const char* label, const char* format, bool ok, double v) {
        char b[32];
        putstr(INDEX_ROW, col, label, ATTR_LCYAN);
        col += int(strlen(label)) + 1;
        snprintf(b, sizeof b, ok && std::isfinite(v) ? format : "-", v);
        putstr(INDEX_ROW, col, b, ATTR_WHITE);
        col += int(strlen(b)) + 2;
    };
    put("PhA50", "%.2f\370", index_now.ok, index_now.phase50_deg);
    put("R0/R\354", "%.2f", index_now.ok, index_now.r0_rinf);
    put("Vecf/Vtbw", "%.3f", true, ratio_now);
    if (!since_text.empty()) putstr(SINCE_ROW, SINCE_COL, since_text.c_str(), since_beyond ? ATTR_YELLOW : ATTR_NORMAL);
}
