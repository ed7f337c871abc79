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
#include "platform/dos_lock.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"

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

namespace {
// The lock on the result files of file_name, from the start-up check to the
// last save, and what the saves keep in it. A save notes the two files'
// sizes before it appends ("save MDL MOD", -1 for a file not there yet) and
// removes the note when both are written: a note found by the next holder
// is a save that was cut off, and tells exactly what it had added.
DOS_LOCK result_lock;
// A report that could not be taken back stands without its line: no further
// fit is added behind it in this run.
bool results_unpaired = false;

// Notes a save's sizes before it in the lock (both -2: the save is done).
void noted_save(long mdl_before, long mod_before) {
    if (result_lock.fd < 0) return;
    dos_lock_note(&result_lock, mdl_before == -2 ? std::string()
                                                 : "save " + std::to_string(mdl_before) + " " + std::to_string(mod_before));
}
}  // namespace

int append_fit_data(const FIT_TEXT& fit) {
    char mod_name[sizeof file_name + 8], mdl_name[sizeof file_name + 8];
    result_file_name(mod_name, sizeof mod_name, ".mod");
    result_file_name(mdl_name, sizeof mdl_name, ".mdl");
    // The summary is the batch command's answer, saved or not.
    if (run_context.batch) fputs(fit.summary.c_str(), stdout);
    // The report first, then its summary line, and the report taken back
    // when the line cannot follow: the two files hold the same fits. A run
    // cut off between the two leaves a report without its line (or a part
    // of either), never a line without its report; the note in the lock
    // tells the next start (check_result_files) what to take back.
    if (results_unpaired) {
        char text[sizeof mdl_name + 80];
        snprintf(text, sizeof text, "Fit not saved: %s holds a report without its line", mdl_name);
        model_error(text, 10);
        if (fits_not_saved < INT16_MAX) fits_not_saved++;
        show_fit_precision();
        return 0;
    }
    long mdl_size = dos_filesize(mdl_name);
    noted_save(mdl_size, dos_filesize(mod_name));
    bool ok = append_block(mdl_name, fit.report);
    bool paired = true;
    if (ok && !append_block(mod_name, fit.summary)) {
        ok = false;
        int back = mdl_size < 0 ? dos_remove(mdl_name) : dos_truncate(mdl_name, mdl_size);
        if (back != 0) {
            report_file_failure("Fit report not taken back from", mdl_name, errno);
            paired = false;  // the note stays: the next start takes it back
            results_unpaired = true;
        }
    }
    if (paired) noted_save(-2, -2);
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
// heading. Anything else is no report of this program's.
bool is_cut_report(const std::string& tail) {
    static const std::string heading = dos_text_bytes(REPORT_HEADING);
    size_t eol = tail.find("\r\n");
    if (eol == std::string::npos) return tail.size() < sizeof MODEL_RECORD().case_text + 1;
    std::string rest = tail.substr(eol + 2);
    if (rest.size() <= heading.size()) return heading.compare(0, rest.size(), rest) == 0;
    return rest.compare(0, heading.size(), heading) == 0;
}

bool parse_save_note(const std::string& note, long* mdl_before, long* mod_before) {
    char tail;
    return sscanf(note.c_str(), "save %ld %ld%c", mdl_before, mod_before, &tail) == 2 && *mdl_before >= -1 &&
           *mod_before >= -1;
}

// Puts back what the save of the note had added, when the files show just
// that: the report or a part of it after the .mdl's old end, and at most a
// part of a line after the .mod's. A save that was complete leaves nothing
// to do; files changed since in other ways are told and left as they are.
void undo_cut_save(const char* mod_name, const char* mdl_name, const std::string& mod, bool have_mod,
                   const std::string& mdl, bool have_mdl) {
    long mdl_before, mod_before;
    if (!parse_save_note(result_lock.left, &mdl_before, &mod_before)) return;
    size_t x = size_t(std::max(mdl_before, 0L)), y = size_t(std::max(mod_before, 0L));
    if (mdl.size() < x || mod.size() < y) return;  // cut since: the general check tells it
    std::string added_mdl = mdl.substr(x), added_mod = mod.substr(y);
    std::vector<size_t> ends = report_ends(added_mdl);
    bool one_line = !added_mod.empty() && added_mod.find("\r\n") == added_mod.size() - 2;
    if (one_line && ends.size() == 1 && ends[0] == added_mdl.size()) return;  // the save was complete
    bool line_cut = added_mod.find('\n') == std::string::npos;
    bool report_cut = ends.empty() || (ends.size() == 1 && ends[0] == added_mdl.size());
    if (!line_cut || !report_cut) return;
    bool cut_mdl = have_mdl && (mdl_before < 0 || !added_mdl.empty());
    bool cut_mod = have_mod && (mod_before < 0 || !added_mod.empty());
    if (!cut_mdl && !cut_mod) return;
    // The line first: a .mod never holds a line whose report is gone.
    if (cut_mod && (mod_before < 0 ? dos_remove(mod_name) : dos_truncate(mod_name, mod_before)) != 0) {
        report_file_failure("Unfinished fit not removed from", mod_name, errno);
        return;
    }
    if (cut_mdl && (mdl_before < 0 ? dos_remove(mdl_name) : dos_truncate(mdl_name, mdl_before)) != 0) {
        report_file_failure("Unfinished fit not removed from", mdl_name, errno);
        return;
    }
    std::string text = "Unfinished fit of an interrupted save removed from ";
    text += cut_mod && cut_mdl ? std::string(mod_name) + " and " + mdl_name : cut_mod ? mod_name : mdl_name;
    model_error(text.c_str(), 10);
}

}  // namespace

void check_result_files() {
    char mod_name[sizeof file_name + 8], mdl_name[sizeof file_name + 8];
    result_file_name(mod_name, sizeof mod_name, ".mod");
    result_file_name(mdl_name, sizeof mdl_name, ".mdl");
    std::string mod, mdl;
    bool have_mod = read_bytes(mod_name, mod), have_mdl = read_bytes(mdl_name, mdl);
    if (!result_lock.left.empty()) {
        undo_cut_save(mod_name, mdl_name, mod, have_mod, mdl, have_mdl);
        dos_lock_note(&result_lock, "");
        result_lock.left.clear();
        have_mod = read_bytes(mod_name, mod);
        have_mdl = read_bytes(mdl_name, mdl);
    }
    if (!have_mod && !have_mdl) return;
    // Anything else that differs was not left by a save of this program's
    // (a line deleted or added by hand, a file removed): it is told, and
    // nothing of it is removed.
    size_t lines = size_t(std::count(mod.begin(), mod.end(), '\n'));
    std::vector<size_t> ends = report_ends(mdl);
    size_t reports = ends.size();
    size_t whole = reports ? ends.back() : 0;
    bool cut_tail = whole < mdl.size() && is_cut_report(mdl.substr(whole));
    if (lines == reports && !cut_tail) return;
    char text[2 * sizeof mod_name + 120];
    if (lines == reports)
        snprintf(text, sizeof text, "%s ends in a part of a fit report; left as it is", mdl_name);
    else
        snprintf(text, sizeof text, "%s and %s disagree: %zu summaries, %zu reports; left as they are", mod_name,
                 mdl_name, lines, reports);
    model_error(text, 10);
}

int lock_result_files(const char* who) {
    char mod_name[sizeof file_name + 8], mdl_name[sizeof file_name + 8];
    result_file_name(mod_name, sizeof mod_name, ".mod");
    result_file_name(mdl_name, sizeof mdl_name, ".mdl");
    results_unpaired = false;
    std::string holder;
    int got = dos_lock_take(mod_name, who, false, &result_lock, &holder);
    if (got == 1) {
        std::string text = std::string(mod_name) + " and " + mdl_name + " are being written by " +
                           (holder.empty() ? std::string("another run") : holder) + ": waiting for it to end";
        if (run_context.batch) {
            model_error(text.c_str(), 10);
            got = dos_lock_take(mod_name, who, true, &result_lock, nullptr);
        } else {
            std::string rows = box_text((text + ". ESC gives up").c_str(), 10);
            for (int row = 10; !rows.empty(); row++) {
                size_t eol = rows.find('\n');
                putcstr(row, 0, 79, rows.substr(0, eol).c_str(), ATTR_BLINK_LGREEN);
                rows = eol == std::string::npos ? "" : rows.substr(eol + 1);
            }
            while ((got = dos_lock_take(mod_name, who, false, &result_lock, nullptr)) == 1) {
                if (kbd_take(KEY_CODE_ESC)) break;
                delay(0.1f);
            }
            Vertical_Scroll(0, 10, 0, 4, 79, 0, ATTR_NORMAL);
            if (got == 1) return -1;
        }
    }
    // Where no lock file can be made (a directory that takes no new file),
    // no fit can be saved either, and the saves tell that.
    if (got < 0 && errno != EACCES && errno != EROFS && errno != EPERM)
        report_file_failure("Fit results not locked against other runs:", mod_name, errno);
    check_result_files();
    return 0;
}

void unlock_result_files() { dos_lock_release(&result_lock); }
