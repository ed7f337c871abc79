// The report page: a summary table of every data set, coloured by fit
// status, and one section per plotted set with its plots and its numbers.
// Plain XHTML-clean HTML with inline SVG, no script, nothing loaded from
// elsewhere; print styles put one set on a page.
#include <cstdio>

#include "console/dos_bios.h"
#include "imputil/model/body_index.h"
#include "imputil/model/model2.h"
#include "imputil/model/quality.h"
#include "imputil/report/report.h"

namespace {

// Builds the report page as one string, to which the helpers append in page order. report_page
// counts the sets, writes the head and the summary table, then a section for each set that has
// something to show. A plotted set brings its plots and numbers ready made by report_set_plots,
// while the other sections are put together here from the measured points. The class names s0 to
// s4, q0 to q2 and unfit tie the rows written below to the colours in this style sheet, so the
// status and verdict numbers and these rules must change together.
const char STYLE[] =
    "body{font-family:sans-serif;margin:16px;color:#222}\n"
    "h1{font-size:20px;margin:0 0 6px}h2{font-size:16px;margin:0 0 4px}\n"
    "table{border-collapse:collapse;font-size:13px}\n"
    ".summary th,.summary td{border:1px solid #b8b8b8;padding:2px 6px;text-align:right}\n"
    ".summary th{background:#e4e8ee}.summary td.t,.summary th.t{text-align:left}\n"
    // A long text without blanks breaks anywhere rather than widen the table
    // past the page.
    ".summary td.t,h2{overflow-wrap:anywhere;word-break:break-word}\n"
    ".left-out{color:#8a1c1c;font-weight:bold}\n"
    "tr.s0 td,td.s0{background:#d6f0d6}tr.s1 td,td.s1{background:#e6f4cf}\n"
    "tr.s2 td,td.s2{background:#fff2bf}tr.s3 td,td.s3{background:#ffdcb8}\n"
    "tr.s4 td,td.s4{background:#f7cccc}tr.unfit td{background:#e6e6e6;color:#555}\n"
    "td.q0{background:#d0f0e0}td.q1{background:#fff0b0}td.q2{background:#f7c0c0}\n"
    ".reasons{margin:0;padding-left:16px}\n"
    "section.set{margin-top:22px;border-top:2px solid #8a8a8a;padding-top:8px}\n"
    ".when{margin:0 0 6px;color:#555;font-size:13px}\n"
    ".plots{display:flex;flex-wrap:wrap;gap:14px;align-items:flex-start}\n"
    ".numbers td{padding:1px 8px}.numbers td.v{text-align:right}\n"
    ".numbers th{text-align:left;padding:6px 8px 1px}\n"
    ".stages td,.stages th{border:1px solid #ccc;padding:1px 6px;text-align:right}\n"
    "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}\n"
    "@page{margin:12mm}\n"
    "@media print{body{margin:0}section.set{break-before:page;page-break-before:always;"
    "break-inside:avoid;border:none}.plots{display:block}svg{width:100%;height:auto}"
    "a{color:inherit;text-decoration:none}}\n";

// Lists the points no longer in use by frequency, in whole kHz. The flag any picks both the
// separator and the ending: with 5 and 500 removed the text is "5, 500 kHz", with nothing removed
// it is "none".
void removed_list(std::string& out, const REPORT_SET& s) {
    bool any = false;
    for (int i = 0; i < s.fit.points; i++) {
        const FIT_POINT& p = s.fit.point[i];
        if (!p.in_use) appendf(&out, "%s%.0f", any ? ", " : "", double(p.freq)), any = true;
    }
    out += any ? " kHz" : "none";
}

// A row ends in one of three ways: a set without a fit gets dashes and a reason, an unusable fit
// gets its point counts and status but dashes for its values, and a usable fit gets everything.
// Each way has to fill the eleven columns of the header in report_page.
void summary_row(std::string& out, const REPORT_SET& s) {
    const MODEL_RECORD& e = s.entry;
    // Tested before the status, because status() gives FIT_INVALID for any set without a fit and
    // could not tell an unfittable set from a failed one.
    if (!s.fittable)
        out += "<tr class=\"unfit\">";
    else
        appendf(&out, "<tr class=\"s%d\">", s.status());
    appendf(&out, "<td>%d</td><td class=\"t\">", s.index);
    // The same shown() test decides in report_page whether the set gets a section, so a link is
    // written only where its target exists.
    if (s.shown()) appendf(&out, "<a href=\"#set%d\">", s.index);
    html_text(out, e.case_text);
    if (s.shown()) out += "</a>";
    out += "</td><td class=\"t\">";
    html_text(out, s.when.c_str());
    out += "</td>";
    if (!s.fitted) {
        // With no fit there is no count of used points, so this column holds the number of
        // measured points from the index entry.
        appendf(&out,
                "<td>%u</td><td>\u2013</td><td>\u2013</td><td>\u2013</td><td>\u2013</td>"
                "<td>\u2013</td><td>\u2013</td><td class=\"t\">",
                unsigned(e.num_points));
        if (s.fittable) {
            out += "not fitted</td></tr>\n";
        } else {
            appendf(&out, "%s (%u points, %.0f to %.0f kHz)</td></tr>\n", unfit_reason_of(e),
                    unsigned(e.num_points), double(e.freq_min), double(e.freq_max));
        }
        return;
    }
    const FIT_RESULT& f = s.fit;
    // The two cells add up to f.points: 12 points with 10 used give 10 and 2.
    appendf(&out, "<td>%d</td><td>%d</td>", f.points_used, f.points - f.points_used);
    // A fit that could not be obtained shows no numbers.
    if (fit_status_usable(f.status))
        appendf(&out, "<td>%.1f</td><td>%.1f</td><td>%.3f</td><td>%.1f</td><td>%.1f</td>",
                double(f.recf), double(f.ricf), double(f.alpha), double(f.fc), double(f.td) * 1000);
    else
        out += "<td>\u2013</td><td>\u2013</td><td>\u2013</td><td>\u2013</td><td>\u2013</td>";
    appendf(&out, "<td class=\"t\">%d %s</td></tr>\n", f.status, fit_status_text(f.status));
}

// fmt is used as a format with one double, so it must hold exactly one floating-point conversion.
// name and unit are written without escaping and must already be valid markup.
void number_row(std::string& out, const char* name, const char* fmt, double v, const char* unit) {
    appendf(&out, "<tr><td>%s</td><td class=\"v\">", name);
    appendf(&out, fmt, v);
    appendf(&out, "</td><td>%s</td></tr>\n", unit);
}

// A value with its standard error from the measurement, when there is one.
void se_row(std::string& out, const char* name, double v, bool ok, double se) {
    appendf(&out, "<tr><td>%s</td><td class=\"v\">%.1f", name, v);
    if (ok) appendf(&out, " \u00b1 %.1f", se);
    out += "</td><td>\u03a9</td></tr>\n";
}

// A body index with its standard error, when there is one; none at all
// where the model gives none.
void index_row(std::string& out, const char* name, bool ok, const char* fmt, double v, bool se_ok, double se,
               const char* unit) {
    if (!ok) return;
    appendf(&out, "<tr><td>%s</td><td class=\"v\">", name);
    appendf(&out, fmt, v);
    if (se_ok) {
        out += " \u00b1 ";
        // The error takes the value's own format, so both show the same number of decimals, as in
        // 1.2345 ± 0.0067 with "%.4f".
        appendf(&out, fmt, se);
    }
    appendf(&out, "</td><td>%s</td></tr>\n", unit);
}

// The verdict with its reasons and what the readings and the fit left.
void quality_rows(std::string& out, const QUALITY& q) {
    appendf(&out, "<tr><td>Quality</td><td class=\"q%d\" colspan=\"2\">%s", q.verdict, quality_text(q.verdict));
    // The result is dereferenced, so quality_advice has to return a string for each verdict, an
    // empty one where there is no advice.
    if (*quality_advice(q.verdict)) appendf(&out, ": %s", quality_advice(q.verdict));
    if (!q.reasons.empty()) {
        out += "<ul class=\"reasons\">";
        for (const std::string& r : q.reasons) {
            out += "<li>";
            // Escaped, so that a '<' or '&' within a reason shows as text and does not open a tag
            // or an entity.
            html_text(out, r.c_str());
            out += "</li>";
        }
        out += "</ul>";
    }
    out += "</td></tr>\n";
    if (q.kk_done)
        appendf(&out,
                "<tr><td>lin-KK</td><td class=\"v\">%.2f</td><td>%% RMS, largest %.2f %% at %.0f kHz</td></tr>\n",
                q.kk_rms_pct, q.kk_max_pct, q.kk_max_khz);
    appendf(&out, "<tr><td>Fit residual</td><td class=\"v\">%.2f</td><td>%% RMS</td></tr>\n", q.fit_rms_pct);
}

// The table has three columns: name, value and unit. Rows with fewer cells span the rest with
// colspan, and the stages stand as a table of their own inside the last row.
void numbers(std::string& out, const REPORT_SET& s, const QUALITY& q) {
    const FIT_RESULT& f = s.fit;
    appendf(&out,
            "<table class=\"numbers\">\n<tr><td>Fit status</td><td class=\"s%d\" colspan=\"2\">%d "
            "%s</td></tr>\n",
            f.status, f.status, fit_status_text(f.status));
    quality_rows(out, q);
    se_row(out, "Recf", f.recf, q.se_ok, q.se_recf);
    se_row(out, "Ricf", f.ricf, q.se_ok, q.se_ricf);
    out += "<tr><td></td><td colspan=\"2\">";
    // se_ok governs the two rows above and this one together: with errors the line explains the ±
    // sign, without them se_note takes its place.
    out += q.se_ok ? "\u00b1 from the measurement" : q.se_note;
    out += "</td></tr>\n";
    const BODY_INDEX& b = s.body;
    // b.ok drops these three rows as a group, while b.se_ok drops only their errors. Both are
    // independent of q.se_ok, which belongs to Recf and Ricf.
    index_row(out, "Phase at 50 kHz", b.ok, "%.2f", b.phase50_deg, b.se_ok, b.se_phase50_deg, "\u00b0");
    index_row(out, "|Z200|/|Z5|", b.ok, "%.4f", b.z200_z5, b.se_ok, b.se_z200_z5, "");
    index_row(out, "R0/R\u221e", b.ok, "%.4f", b.r0_rinf, b.se_ok, b.se_r0_rinf, "");
    // Printed from the same field as the Recf row, so the two rows agree.
    number_row(out, "R0", "%.1f", f.recf, "\u03a9");
    number_row(out, "R\u221e", "%.1f", f.rinf, "\u03a9");
    // Farads times 1e9 give nF: 2.5e-9 shows as 2.50.
    number_row(out, "Cm", "%.2f", double(f.cm) * 1e9, "nF");
    // Microseconds times 1000 give ns, as in the summary row: 0.02 shows as 20.0.
    number_row(out, "Td", "%.1f", double(f.td) * 1000, "ns");
    number_row(out, "alpha", "%.4f", f.alpha, "");
    number_row(out, "Fc", "%.1f", f.fc, "kHz");
    number_row(out, "DA", "%.1f", f.da, "\u00b0");
    number_row(out, "Fit r", "%.4f", f.fit_r, "");
    number_row(out, "Fit error", "%.3f", f.fit_error, "");
    appendf(&out, "<tr><td>Points used</td><td class=\"v\">%d</td><td>of %d</td></tr>\n",
            f.points_used, f.points);
    out += "<tr><td>Removed</td><td colspan=\"2\">";
    removed_list(out, s);
    out +=
        "</td></tr>\n<tr><th colspan=\"3\">Stages of the fit</th></tr>\n<tr><td colspan=\"3\">"
        "<table class=\"stages\"><tr><th>Removed</th><th>Fit r</th><th>Recf</th><th>Ricf</th>"
        "<th>alpha</th></tr>\n";
    for (int k = 0; k < f.stages; k++) {
        const FIT_STAGE& st = f.stage[k];
        // A negative removed_point marks a stage that took no point away, so its frequency is not
        // printed.
        if (st.removed_point < 0)
            out += "<tr><td>none</td>";
        else
            appendf(&out, "<tr><td>%.0f kHz</td>", double(st.removed));
        appendf(&out, "<td>%.4f</td><td>%.1f</td><td>%.1f</td><td>%.4f</td></tr>\n",
                double(st.fit_r), double(st.recf), double(st.ricf), double(st.alpha));
    }
    out += "</table></td></tr>\n</table>\n";
}

// The id made from index is the target of the link in summary_row. report_page calls this only
// where shown() holds, so a set that is not plotted has measured points.
void set_section(std::string& out, const REPORT_SET& s) {
    appendf(&out, "<section class=\"set\" id=\"set%d\">\n<h2>Set %d: ", s.index, s.index);
    html_text(out, s.entry.case_text);
    out += "</h2>\n<p class=\"when\">";
    html_text(out, s.when.c_str());
    appendf(&out, " \u00b7 %u points, %.0f to %.0f kHz</p>\n<div class=\"plots\">\n",
            unsigned(s.entry.num_points), double(s.entry.freq_min), double(s.entry.freq_max));
    if (s.plotted()) {
        // Already finished markup, so it goes in as it stands; html_text would turn its tags into
        // visible text.
        out += s.plots;
    } else {
        out += report_svg(s);
        // The points alone, for a look at what the fit could not use.
        out += "<table class=\"numbers\">\n<tr><td>Fit status</td>";
        // Three cases arrive here: a fit whose status is not usable, a fittable set without a fit,
        // and a set that is not fittable. The class is fixed at s4, so they share one colour.
        if (s.fitted)
            appendf(&out, "<td class=\"s4\">%d %s</td></tr>\n", s.fit.status,
                    fit_status_text(s.fit.status));
        else if (s.fittable)
            out += "<td class=\"s4\">not fitted</td></tr>\n";
        else
            appendf(&out, "<td class=\"s4\">%s</td></tr>\n", unfit_reason_of(s.entry));
        out += "<tr><td colspan=\"2\">Measured points only: no model is drawn.</td></tr>\n</table>\n";
    }
    out += "</div>\n</section>\n";
}

}  // namespace

// The worker calls this through plots_of in report_batch.cpp, on a set that holds only its fit,
// quality and body indices. Its index is 0 there, and entry, when and measured are not filled in
// yet, so nothing made here may depend on them.
std::string report_set_plots(const REPORT_SET& s) {
    std::string out = report_svg(s);
    numbers(out, s, s.quality);
    out += report_residual_svg(s, s.quality);
    return out;
}

std::string report_page(const char* name, const std::vector<REPORT_SET>& sets) {
    int fitted = 0, plotted = 0, points_only = 0;
    // The counts overlap: a plotted set is also a fitted one, and a fitted set with an unusable
    // status counts as points only if it has measured points. Ten sets with eight fitted, one of
    // these unusable, give 8 fitted, 7 plotted and, if the other three have points, 3 by points
    // only.
    for (const REPORT_SET& s : sets)
        fitted += s.fitted, plotted += s.plotted(), points_only += s.shown() && !s.plotted();
    std::string out;
    out +=
        "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
        "<meta charset=\"utf-8\"/>\n<title>Cole-Cole fit report: ";
    html_text(out, name);
    out += "</title>\n<style>\n";
    out += STYLE;
    out += "</style>\n</head>\n<body>\n<h1>Cole-Cole fit report</h1>\n<p>Measurement file <b>";
    html_text(out, name);
    appendf(&out, "</b>: %d data sets, %d fitted, %d plotted", int(sets.size()), fitted, plotted);
    if (points_only) appendf(&out, ", %d shown by their points only", points_only);
    out += ".</p>\n";
    // sets holds just the sets that were kept, so its size cannot tell that the file had more;
    // this flag comes from outside the parameters.
    if (sets_left_out)
        appendf(&out,
                "<p class=\"left-out\">The file holds more than %d data sets: only the first %d "
                "were fitted and are on this page.</p>\n",
                MAX_DATA_SETS, MAX_DATA_SETS);
    out +=
        "<table class=\"summary\">\n<thead><tr><th>Set</th><th class=\"t\">Case</th><th "
        "class=\"t\">Date and time</th>"
        "<th>Points used</th><th>Removed</th><th>Recf (\u03a9)</th><th>Ricf (\u03a9)</th>"
        "<th>alpha</th><th>Fc (kHz)</th><th>Td (ns)</th><th class=\"t\">Fit "
        "status</th></tr></thead>\n<tbody>\n";
    for (const REPORT_SET& s : sets) summary_row(out, s);
    out += "</tbody>\n</table>\n";
    for (const REPORT_SET& s : sets)
        if (s.shown()) set_section(out, s);
    out += "</body>\n</html>\n";
    return out;
}
