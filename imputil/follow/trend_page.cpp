// The trend's page: per subject one plot per quantity against the days since
// its first measurement, with the baseline and its LSC band, built from the
// fit report's plot frames and escaping; self-contained like the report.
#include <algorithm>
#include <cmath>

#include "console/dos_bios.h"
#include "imputil/follow/follow.h"
#include "imputil/report/report.h"

namespace {

// Renders a TREND into one HTML string. trend_page writes the head and a summary, then walks the
// subjects and hands each subject and shown quantity to plot, which appends an SVG to the same
// string. plot first collects the finite rows, then sizes both axes to hold values, error bars and
// band, and only then draws. The drawing order matters, since later SVG elements cover earlier
// ones: band, baseline, points, joining line. A pair without finite values leaves no plot.
const char STYLE[] =
    "body{font-family:sans-serif;margin:16px;color:#222}\n"
    "h1{font-size:20px;margin:0 0 6px}h2{font-size:16px;margin:0 0 4px;overflow-wrap:anywhere}\n"
    "p{font-size:13px;margin:0 0 8px}\n"
    "section.subject{margin-top:22px;border-top:2px solid #8a8a8a;padding-top:8px}\n"
    ".plots{display:flex;flex-wrap:wrap;gap:14px;align-items:flex-start}\n"
    "*{-webkit-print-color-adjust:exact;print-color-adjust:exact}\n"
    "@page{margin:12mm}\n"
    "@media print{body{margin:0}section.subject{break-before:page;page-break-before:always;border:none}}\n";

constexpr double W = 380, H = 230;
// The box must stay inside W by H, which is also the viewBox; the caption sits below it at H - 4.
const PLOT_BOX BOX = {64, 28, 290, 150};
const char BAND[] = "#d8e6f5", BASE[] = "#3a6ea5", POINT[] = "#222", BEYOND[] = "#c0392b";

// The band around the baseline: the precision's LSC where the table gives
// one, else the LSC of two measurements of the baseline's own standard error.
double band_of(const TREND& t, int q, const FOLLOW_SET& base, bool* from_precision) {
    *from_precision = std::isfinite(t.lsc[q]);
    if (*from_precision) return t.lsc[q];
    // The factor √2 is there because a difference of two measurements carries both errors: a
    // standard error of 2 gives 1.96 · 1.414 · 2 ≈ 5.54. NAN tells plot that there is no band.
    return std::isfinite(base.se[q]) ? 1.96 * 1.4142135623730951 * base.se[q] : NAN;
}

void plot(std::string& out, const TREND& t, size_t subject, int q) {
    std::vector<const TREND_ROW*> rows;
    // Rows keep the order of t.rows, and the first one kept becomes the baseline, so a subject's
    // rows must come in time order. The finite test also keeps NaN out of the axis limits and
    // coordinates below.
    for (const TREND_ROW& r : t.rows)
        if (r.subject == subject && r.q == q && std::isfinite(t.sets[r.set].value[q])) rows.push_back(&r);
    if (rows.empty()) return;
    const FOLLOW_SET& base = t.sets[rows[0]->set];
    bool from_precision;
    double band = band_of(t, q, base, &from_precision);
    double x0 = double(base.seconds) / 86400;
    double xlo = 0, xhi = 0, ylo = base.value[q], yhi = base.value[q];
    for (const TREND_ROW* r : rows) {
        const FOLLOW_SET& s = t.sets[r->set];
        // A missing standard error counts as 0, so the point still widens the axis by its value
        // alone.
        double se = std::isfinite(s.se[q]) ? s.se[q] : 0;
        xhi = std::max(xhi, double(s.seconds) / 86400 - x0);
        ylo = std::min(ylo, s.value[q] - se);
        yhi = std::max(yhi, s.value[q] + se);
    }
    // The axis takes in the whole band, or the rectangle would run outside the frame.
    if (std::isfinite(band)) ylo = std::min(ylo, base.value[q] - band), yhi = std::max(yhi, base.value[q] + band);
    // A lone measurement gives xhi = 0; the axis then spans 0 to 1 day rather than having no
    // width.
    if (xhi - xlo < 1) xhi = xlo + 1;
    // Equal values without error bars or band leave no height: a flat 80 gets an axis from 79 to
    // 81.
    if (yhi - ylo <= 0) ylo -= 1, yhi += 1;
    AXIS ax = linear_axis(xlo, xhi, BOX.left, BOX.left + BOX.width);
    // The ends are swapped because SVG's y grows downwards: the low value goes to the bottom edge.
    // This is also why the band's upper limit gives the smaller y and its rectangle a positive
    // height.
    AXIS ay = linear_axis(ylo, yhi, BOX.top + BOX.height, BOX.top);
    const FOLLOW_QUANTITY& fq = follow_quantities[q];
    std::string title = fq.label;
    if (*fq.unit) title += std::string(" (") + (std::string(fq.unit) == "ohm" ? "\u03a9" : fq.unit) + ")";
    appendf(&out,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
            "font-family=\"sans-serif\" class=\"trend\">\n",
            W, H, W, H);
    report_plot_frame(out, BOX, ax, ay, title.c_str(), "Days since the first measurement");
    if (std::isfinite(band)) {
        double top = axis_place(ay, base.value[q] + band), bottom = axis_place(ay, base.value[q] - band);
        appendf(&out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\" opacity=\"0.7\"/>\n",
                BOX.left, top, BOX.width, bottom - top, BAND);
    }
    double yb = axis_place(ay, base.value[q]);
    appendf(&out,
            "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" stroke-dasharray=\"4 3\"/>\n",
            BOX.left, yb, BOX.left + BOX.width, yb, BASE);
    std::string path;
    for (const TREND_ROW* r : rows) {
        const FOLLOW_SET& s = t.sets[r->set];
        double x = axis_place(ax, double(s.seconds) / 86400 - x0), y = axis_place(ay, s.value[q]);
        appendf(&path, "%s%.1f,%.1f", path.empty() ? "" : " ", x, y);
        if (std::isfinite(s.se[q]) && s.se[q] > 0)
            appendf(&out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n", x,
                    axis_place(ay, s.value[q] - s.se[q]), x, axis_place(ay, s.value[q] + s.se[q]), POINT);
        // The colour follows the judgement stored in the row, not the band drawn here; a row that
        // was not judged keeps the plain colour.
        bool beyond = r->first.judged && r->first.beyond;
        appendf(&out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"%s\"><title>", x, y, beyond ? BEYOND : POINT);
        html_text(out, (s.fit.date + " " + s.fit.time).c_str());
        out += "</title></circle>\n";
    }
    // Without fill="none" SVG would fill the area the line encloses. A single point draws no line.
    appendf(&out, "<polyline points=\"%s\" fill=\"none\" stroke=\"%s\" stroke-width=\"1\"/>\n", path.c_str(), POINT);
    // The band is tested first, because from_precision is false both for the fallback band and for
    // no band at all.
    appendf(&out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" fill=\"#333\">%s</text>\n", BOX.left, H - 4,
            !std::isfinite(band) ? "no LSC: the baseline has no \u00b1"
            : from_precision     ? "band: baseline \u00b1 LSC of the precision table"
                                 : "band: baseline \u00b1 1.96\u00b7\u221a2\u00b7its own \u00b1");
    out += "</svg>\n";
}

}  // namespace

// The title and the subject ids are free text, so they pass through html_text wherever they enter
// the page. t.of_id must have an entry for each of t.ids, as both are read with the same index.
std::string trend_page(const TREND& t, const std::string& title) {
    std::string out =
        "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
        "<meta charset=\"utf-8\"/>\n<title>Trend: ";
    html_text(out, title.c_str());
    out += "</title>\n<style>\n";
    out += STYLE;
    out += "</style>\n</head>\n<body>\n<h1>Trend</h1>\n<p>";
    html_text(out, title.c_str());
    appendf(&out, ": %d subjects, %d measurements. ", int(t.ids.size()), int(t.sets.size()));
    out += "A red point has changed from the first measurement by more than its least significant "
           "change (LSC); bars are \u00b1 one standard error from the measurement.</p>\n";
    for (size_t i = 0; i < t.ids.size(); i++) {
        out += "<section class=\"subject\">\n<h2>";
        html_text(out, t.ids[i].c_str());
        // This counts the subject's sets, so it can exceed the points in a plot, which leaves out
        // values that are not finite.
        appendf(&out, "</h2>\n<p>%d measurements</p>\n<div class=\"plots\">\n", int(t.of_id[i].size()));
        for (int q = 0; q < FQ_COUNT; q++)
            if (t.shown[q]) plot(out, t, i, q);
        out += "</div>\n</section>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}
