// The fit result files beside a measurement file: a one-line summary per fit
// (".mod") and a detailed report per fit (".mdl"), both appended to, a fit
// to both or to neither.
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/dos_bios.h"
#include "imputil/core/run.h"
#include "imputil/model/model.h"
#include "imputil/model/model2.h"
#include "platform/dosfs.h"

// The measurement file's name with its extension replaced. Only a dot in the
// last path component starts the extension, so a dotted directory name keeps
// its result files inside that directory. A file reached through its DOS name
// (SUBJEC~1.DAT for subject_01.dat, LOWER.DAT for lower.dat) names its result
// files after its host name (subject_01.mod, lower.mod), so they sit beside it
// under its own stem instead of making a second, alias-shaped name; when that
// path would not fit, the DOS stem stands.
void result_file_name(char* out, size_t size, const char* ext) {
    const char* base = file_name;
    for (const char* p = file_name; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    std::string host = dos_host_path(file_name);
    size_t slash = host.rfind('/');
    std::string host_base = slash == std::string::npos ? host : host.substr(slash + 1);
    const char* stem = base;
    if (!host_base.empty() && host_base != base && dos_exists(file_name)) stem = host_base.c_str();
    const char* dot = strrchr(stem, '.');
    size_t stem_len = dot ? size_t(dot - stem) : strlen(stem);
    int n = snprintf(out, size, "%.*s%.*s%s", int(base - file_name), file_name, int(stem_len), stem, ext);
    if (n >= 0 && size_t(n) < size) return;
    dot = strrchr(base, '.');
    size_t len = dot ? size_t(dot - file_name) : strlen(file_name);
    snprintf(out, size, "%.*s%s", int(len), file_name, ext);
}

// printf into the end of a string.
__attribute__((format(printf, 2, 3))) static void appendf(std::string& out, const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n > 0) out.append(buf, size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1);
}

static void format_summary(std::string& out, const FIT_RESULT& fit, const char* case_text) {
    appendf(out, "%s\t%1u\t%5.1f\t%5.1f\t%5.2f\t%5.1f\t%5.3f\t%5.1f\t%5.1f\n", case_text,
            unsigned(fit.status), double(fit.recf), double(fit.ricf), double(fit.cm) * 1e9,
            double(fit.td) * 1000, double(fit.alpha), double(fit.fc), double(fit.da));
}

// The two lines after a report's case line; they also tell a report when a
// ".mdl" file is read back.
static const char REPORT_HEADING[] =
    " Deleted   Fit    Recf    Ricf    R0     Rinf   Cm    Td    alpha    Fc    DA\n"
    "   KHz      r     ohms    ohms    ohms   ohms   nF    ns             KHz   deg\n";

static void format_report(std::string& out, const FIT_RESULT& fit, const char* case_text) {
    appendf(out, "%s\n", case_text);
    out += REPORT_HEADING;
    for (int s = 0; s < fit.stages; s++) {
        const FIT_STAGE& st = fit.stage[s];
        if (st.removed_point < 0)
            out += "  none";
        else
            appendf(out, "  %4.0f", double(st.removed));
        appendf(out, "\t%6.4f\t%6.1f\t%6.1f\t%6.1f\t%6.1f\t%6.2f\t%5.1f\t%6.4f\t%5.1f\t%4.1f\n",
                double(st.fit_r), double(st.recf), double(st.ricf), double(st.recf), double(st.rinf),
                double(st.cm) * 1e9, double(st.td) * 1000, double(st.alpha), double(st.fc),
                double(st.da));
    }
    out += " Frequency        Impedance              Phase\n";
    out += "    KHz       Measured Calculated  Measured Calculated\n";
    for (int i = 0; i < fit.points; i++) {
        const FIT_POINT& p = fit.point[i];
        appendf(out, "   %4.0f        %5.1f     %5.1f       %4.1f      %4.1f", double(p.freq),
                double(p.impedance), double(p.calc_z), double(p.phase), double(p.calc_phase));
        out += p.in_use ? "            \n" : " -- DELETED \n";
    }
    out += "\n\n";
    out += fit_status_text(fit.status);
    out += "\n\n";
}

void format_fit_data(const FIT_RESULT& fit, const char* case_text, FIT_TEXT& text) {
    text.summary.clear();
    text.report.clear();
    format_summary(text.summary, fit, case_text);
    format_report(text.report, fit, case_text);
}

// Appends one block to a result file, whole or not at all; a failure is
// told with the file's name and the reason.
static bool append_block(const char* name, const std::string& block) {
    char text[sizeof file_name + 8 + 32];
    snprintf(text, sizeof text, "Saving data to file %s", name);
    lineclr(23, 1, 79);
    putstr(23, 1, text, ATTR_LGREEN);
    // The worksheet's "7300.mod" and "7300.mdl" are work files: never
    // appended to through a link planted since they were claimed.
    int r = Is_Work_File(name) ? dos_write_work_file(name, dos_text_bytes(block), true) : dos_append_text(name, block);
    if (Is_Work_File(name)) PutWorkFileNotices();
    if (r == 0) return true;
    report_file_failure("Fit not saved to", name, errno);
    return false;
}

int16_t fits_not_saved = 0;

int append_fit_data(const FIT_TEXT& fit) {
    char mod_name[sizeof file_name + 8], mdl_name[sizeof file_name + 8];
    result_file_name(mod_name, sizeof mod_name, ".mod");
    result_file_name(mdl_name, sizeof mdl_name, ".mdl");
    // The summary is the batch command's answer, saved or not.
    if (run_context.batch) fputs(fit.summary.c_str(), stdout);
    // The report first, then its summary line, and the report taken back
    // when the line cannot follow: the two files hold the same fits. A run
    // cut off between the two leaves a report without its line, which the
    // next start removes (check_result_files), never a line without its
    // report.
    long mdl_size = dos_filesize(mdl_name);
    bool ok = append_block(mdl_name, fit.report);
    if (ok && !append_block(mod_name, fit.summary)) {
        ok = false;
        int back = mdl_size < 0 ? dos_remove(mdl_name) : dos_truncate(mdl_name, mdl_size);
        if (back != 0) report_file_failure("Fit report not taken back from", mdl_name, errno);
    }
    if (!ok && fits_not_saved < INT16_MAX) fits_not_saved++;
    show_fit_precision();
    return ok ? 1 : 0;
}

int save_fit_data(const FIT_RESULT& fit) {
    FIT_TEXT text;
    format_fit_data(fit, file_header_data[current_file_entry].case_text, text);
    return append_fit_data(text);
}

namespace {

// A whole file's bytes; false when it cannot be read (or is missing).
bool read_bytes(const char* name, std::string& out) {
    out.clear();
    FILE* f = dos_fopen(name, "rb");
    if (!f) return false;
    char buf[16384];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

bool is_status_text(const std::string& text) {
    for (int s = 0; s <= 4; s++)
        if (text == fit_status_text(s)) return true;
    return text.empty();
}

// Where each whole report at the start of a ".mdl" file's bytes ends, in
// order, up to the first bytes that are no whole report: a case line, the
// heading, rows without an empty line among them, two empty lines, the
// status text and two line ends.
std::vector<size_t> report_ends(const std::string& d) {
    static const std::string heading = dos_text_bytes(REPORT_HEADING);
    std::vector<size_t> ends;
    size_t at = 0;
    while (at < d.size()) {
        size_t eol = d.find("\r\n", at);
        if (eol == std::string::npos || d.compare(eol + 2, heading.size(), heading) != 0) break;
        size_t rows_end = d.find("\r\n\r\n\r\n", eol + 2 + heading.size());
        if (rows_end == std::string::npos) break;
        size_t status = rows_end + 6;
        size_t status_end = d.find("\r\n\r\n", status);
        if (status_end == std::string::npos || !is_status_text(d.substr(status, status_end - status)))
            break;
        at = status_end + 4;
        ends.push_back(at);
    }
    return ends;
}

// Whether bytes after the last whole report are the start of one that a
// write cut short: a case line, or a case line and the start of the
// heading. Anything else is no report of this program's and stays.
bool is_cut_report(const std::string& tail) {
    static const std::string heading = dos_text_bytes(REPORT_HEADING);
    size_t eol = tail.find("\r\n");
    if (eol == std::string::npos) return tail.size() < sizeof MODEL_RECORD().case_text + 1;
    std::string rest = tail.substr(eol + 2);
    if (rest.size() <= heading.size()) return heading.compare(0, rest.size(), rest) == 0;
    return rest.compare(0, heading.size(), heading) == 0;
}

// The byte just after the first n lines of text.
size_t after_lines(const std::string& text, size_t n) {
    size_t at = 0;
    for (size_t i = 0; i < n; i++) at = text.find('\n', at) + 1;
    return at;
}

}  // namespace

void check_result_files() {
    char mod_name[sizeof file_name + 8], mdl_name[sizeof file_name + 8];
    result_file_name(mod_name, sizeof mod_name, ".mod");
    result_file_name(mdl_name, sizeof mdl_name, ".mdl");
    std::string mod, mdl;
    bool have_mod = read_bytes(mod_name, mod), have_mdl = read_bytes(mdl_name, mdl);
    if (!have_mod && !have_mdl) return;
    size_t lines = size_t(std::count(mod.begin(), mod.end(), '\n'));
    std::vector<size_t> ends = report_ends(mdl);
    size_t reports = ends.size();
    size_t whole = reports ? ends.back() : 0;
    bool foreign_tail = whole < mdl.size() && !is_cut_report(mdl.substr(whole));
    size_t keep = std::min(lines, reports);
    // A save that was cut off leaves one fit more in one file than in the
    // other, or a part of one; more than that was not done by a save.
    if (lines > keep + 1 || reports > keep + 1 || (foreign_tail && lines != reports)) {
        char text[2 * sizeof mod_name + 80];
        snprintf(text, sizeof text, "%s and %s disagree: %zu summaries, %zu reports", mod_name,
                 mdl_name, lines, reports);
        model_error(text, 10);
        return;
    }
    size_t mod_to = after_lines(mod, keep);
    size_t mdl_to = foreign_tail ? mdl.size() : keep ? ends[keep - 1] : 0;
    bool cut_mod = mod_to < mod.size(), cut_mdl = mdl_to < mdl.size();
    if (!cut_mod && !cut_mdl) return;
    if (cut_mod && dos_truncate(mod_name, long(mod_to)) != 0) {
        report_file_failure("Unfinished fit not removed from", mod_name, errno);
        return;
    }
    if (cut_mdl && dos_truncate(mdl_name, long(mdl_to)) != 0) {
        report_file_failure("Unfinished fit not removed from", mdl_name, errno);
        return;
    }
    std::string text = "Unfinished fit of an interrupted save removed from ";
    text += cut_mod && cut_mdl ? std::string(mod_name) + " and " + mdl_name : cut_mod ? mod_name : mdl_name;
    model_error(text.c_str(), 10);
}
