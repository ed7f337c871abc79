// The fit result files beside a measurement file: a one-line summary per fit
// (".mod") and a detailed report per fit (".mdl"), both appended to.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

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

static void format_report(std::string& out, const FIT_RESULT& fit, const char* case_text) {
    appendf(out, "%s\n", case_text);
    out += " Deleted   Fit    Recf    Ricf    R0     Rinf   Cm    Td    alpha    Fc    DA\n";
    out += "   KHz      r     ohms    ohms    ohms   ohms   nF    ns             KHz   deg\n";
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
    if (dos_append_text(name, block) == 0) return true;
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
    bool ok = append_block(mod_name, fit.summary);
    if (!append_block(mdl_name, fit.report)) ok = false;
    if (!ok && fits_not_saved < INT16_MAX) fits_not_saved++;
    show_fit_precision();
    return ok ? 1 : 0;
}

int save_fit_data() {
    FIT_RESULT fit;
    get_fit_result(fit);
    FIT_TEXT text;
    format_fit_data(fit, file_header_data[current_file_entry].case_text, text);
    return append_fit_data(text);
}
