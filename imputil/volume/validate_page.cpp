// The validation's page: the table and, per quantity, a Bland-Altman plot
// (the mean of left-out prediction and criterion across, their difference
// up, with the bias and the limits of agreement), as one HTML file that
// needs no network and no script.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "console/dos_bios.h"
#include "platform/xmath.h"
#include "imputil/volume/validate.h"

namespace {

// A name on the page: markup characters as entities, control characters
// as '?'.
std::string escaped(const std::string& text) {
    std::string out;
    // Taken as unsigned so that bytes from 0x80 up do not turn negative and count as control
    // characters; they pass through unchanged. Each character is looked at once, so the '&' of an
    // entity just added is not escaped again.
    for (unsigned char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c < 0x20 || c == 0x7F ? '?' : char(c);
        }
    }
    return out;
}

// Round steps of 1, 2 or 5 times a power of ten, about n of them over the
// range.
double tick_step(double lo, double hi, int n) {
    // A range of 0 to 20 with n = 6 gives raw = 3.33 and p = 1; 1 and 2 are too small, so the step
    // is 5. For 0 to 37 raw is 6.17, above 5 * p, and the step becomes 10.
    double raw = (hi - lo) / n;
    // Written as a negation so that a NaN range is caught along with an empty one. The logarithm
    // below needs a positive value, and the tick loops need a step that moves them on.
    if (!(raw > 0)) return 1;
    double p = xmath::pow(10, std::floor(xmath::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * p) return m * p;
    return 10 * p;
}

// The size of the drawing and its left, right, top and bottom margins. They leave a plotting area
// of 640 - 60 - 20 = 560 by 360 - 20 - 45 = 295; the tick labels and axis titles stand in the left
// and bottom margins.
const double W = 640, H = 360, L = 60, R = 20, T = 20, B = 45;

// Goes over the quantity's points twice: first to find the range, then to draw them. What is
// written later in an SVG lies on top, so the frame and the lines come first and the circles last.
void plot(std::string& out, int q, const VALIDATION& v, const VALIDATION_ROW& row) {
    // The vertical range starts from zero and both limits of agreement, so the zero line and the
    // three red lines are in view even where no point reaches them. The horizontal range starts
    // inside out, so that the first point sets both ends.
    double x0 = INFINITY, x1 = -INFINITY, y0 = std::min(0.0, row.loa_low), y1 = std::max(0.0, row.loa_high);
    for (const VALIDATION_POINT& p : v.points) {
        if (p.quantity != q) continue;
        double m = (p.predicted + p.criterion) / 2, d = p.predicted - p.criterion;
        x0 = std::min(x0, m), x1 = std::max(x1, m), y0 = std::min(y0, d), y1 = std::max(y1, d);
    }
    // If every point has the same mean, say 12, the axis runs from 11 to 13. Without this the
    // range would be zero and X would divide by it.
    if (!(x1 > x0)) x0 -= 1, x1 += 1;
    if (!(y1 > y0)) y0 -= 1, y1 += 1;
    // A margin of 5 % across and 8 % up at each end keeps the outermost circles and the limit
    // lines off the frame. X and Y read the bounds by reference and so work with these widened
    // values.
    double px = (x1 - x0) * 0.05, py = (y1 - y0) * 0.08;
    x0 -= px, x1 += px, y0 -= py, y1 += py;
    auto X = [&](double x) { return L + (x - x0) / (x1 - x0) * (W - L - R); };
    // SVG counts y downwards, so the scale is turned round: y1 falls on T = 20 and y0 on H - B =
    // 315.
    auto Y = [&](double y) { return T + (y1 - y) / (y1 - y0) * (H - T - B); };
    const char* unit = q == 2 ? "kg" : "L";
    appendf(&out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n",
            W, H, W, H);
    appendf(&out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" stroke=\"#888\"/>\n", L, T,
            W - L - R, H - T - B);
    double sx = tick_step(x0, x1, 6), sy = tick_step(y0, y1, 6);
    // The first tick is the first multiple of the step inside the range: from 11.3 with a step of
    // 2 it is 12. Adding steps can leave a tiny remainder where zero is meant, so a value below a
    // billionth of the step is printed as 0.
    for (double t = std::ceil(x0 / sx) * sx; t <= x1; t += sx)
        appendf(&out, "<text x=\"%.1f\" y=\"%.1f\" class=\"tick\" text-anchor=\"middle\">%g</text>\n", X(t),
                H - B + 16, std::fabs(t) < sx * 1e-9 ? 0.0 : t);
    for (double t = std::ceil(y0 / sy) * sy; t <= y1; t += sy)
        appendf(&out, "<text x=\"%.1f\" y=\"%.1f\" class=\"tick\" text-anchor=\"end\">%g</text>\n", L - 6, Y(t) + 4,
                std::fabs(t) < sy * 1e-9 ? 0.0 : t);
    appendf(&out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">mean of left-out prediction and criterion (%s)</text>\n",
            (L + W - R) / 2, H - 8, unit);
    appendf(&out, "<text x=\"14\" y=\"%.1f\" text-anchor=\"middle\" transform=\"rotate(-90 14 %.1f)\">prediction - criterion (%s)</text>\n",
            (T + H - B) / 2, (T + H - B) / 2, unit);
    appendf(&out, "<line x1=\"%.1f\" x2=\"%.1f\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#bbb\"/>\n", L, W - R, Y(0), Y(0));
    struct {
        double y;
        const char* label;
        const char* dash;
    } lines[] = {{row.bias, "bias", ""}, {row.loa_low, "-1.96 SD", " stroke-dasharray=\"6 4\""},
                 {row.loa_high, "+1.96 SD", " stroke-dasharray=\"6 4\""}};
    // The labels end 4 units inside the right edge and stand 4 above their line. The bias has an
    // empty dash entry and is drawn solid, the limits dashed.
    for (const auto& l : lines) {
        appendf(&out, "<line x1=\"%.1f\" x2=\"%.1f\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#c33\"%s/>\n", L, W - R, Y(l.y),
                Y(l.y), l.dash);
        appendf(&out, "<text x=\"%.1f\" y=\"%.1f\" class=\"tick\" text-anchor=\"end\" fill=\"#c33\">%s %.2f</text>\n",
                W - R - 4, Y(l.y) - 4, l.label, l.y);
    }
    for (const VALIDATION_POINT& p : v.points) {
        if (p.quantity != q) continue;
        double m = (p.predicted + p.criterion) / 2, d = p.predicted - p.criterion;
        // The class carries the gender; the page's style sheet fills the male circles and leaves
        // the female ones open.
        appendf(&out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" class=\"%s\"/>\n", X(m), Y(d),
                p.gender == 0 ? "male" : "female");
    }
    out += "</svg>\n";
}

}  // namespace

std::string Validation_Page(const char* input, const VALIDATION& v) {
    // Escaped once here because the name goes into both the title and the heading. A null name
    // gives an empty one.
    std::string name = escaped(input ? input : "");
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>Validation of " +
        name + "</title>\n";
    // The drawings stand inside the page, so these rules reach them too: tick, male and female
    // must keep the names that plot writes as classes.
    out +=
        "<style>\nbody{font-family:sans-serif;margin:1.5em;color:#222}\n"
        "table{border-collapse:collapse;margin:1em 0}\n"
        "th,td{border:1px solid #bbb;padding:3px 8px;text-align:right}\n"
        "th{background:#eee}\ntd.t{text-align:left}\n"
        ".tick{font-size:11px}\ntext{font-size:12px}\n"
        "circle.male{fill:#2a6fb0}\ncircle.female{fill:none;stroke:#b0402a;stroke-width:1.5}\n"
        "section{page-break-inside:avoid}\n</style>\n</head>\n<body>\n";
    out += "<h1>Leave-one-out validation of " + name + "</h1>\n";
    out +=
        "<p>Each subject left out in turn: the coefficients derived again without it, and its "
        "prediction compared with its criterion. Filled circles male, open circles female.</p>\n";
    out +=
        "<table>\n<tr><th>quantity</th><th>gender</th><th>n</th><th>SEE</th><th>RMSE</th>"
        "<th>SEE (LOO)</th><th>bias</th><th>LoA low</th><th>LoA high</th><th>CCC</th>"
        "<th>warned</th></tr>\n";
    for (const VALIDATION_ROW& r : v.rows) {
        // An undefined or infinite figure still makes a cell, an empty one, so the columns of the
        // row stay in line.
        auto cell = [&](bool ok, double x) {
            if (!ok || !std::isfinite(x)) return std::string("<td></td>");
            char buf[64];
            snprintf(buf, sizeof buf, "<td>%.3f</td>", x);
            return std::string(buf);
        };
        out += std::string("<tr><td class=\"t\">") + Validation_Quantity[r.quantity] + "</td><td class=\"t\">" +
               (r.gender < 0 ? "all" : r.gender == 0 ? "male" : "female") + "</td><td>" +
               std::to_string(r.n) + "</td>" + cell(r.see_ok, r.see) + cell(true, r.rmse) +
               cell(true, r.see_loo) + cell(true, r.bias) + cell(true, r.loa_low) +
               cell(true, r.loa_high) + cell(r.ccc_ok, r.ccc) + "<td>" + std::to_string(r.warned) +
               "</td></tr>\n";
    }
    out += "</table>\n";
    out +=
        "<p>SEE is the in-sample standard error of estimate (divided by n - 2); RMSE the "
        "in-sample root mean square error (divided by n), which SEE (LOO), the root mean square "
        "of the left-out errors, is to be compared with.</p>\n";
    int warned = Validation_Warned(v);
    if (warned) {
        char line[200];
        snprintf(line, sizeof line,
                 "<p><b>%d left-out prediction%s come from a regression that did not end as asked</b> "
                 "(a warning stopped it, or too few criteria without the subject): "
                 "the column warned counts them per row.</p>\n",
                 warned, warned == 1 ? "" : "s");
        out += line;
    }
    for (const VALIDATION_ROW& r : v.rows) {
        // Only the row over all subjects gets a plot, so the lines drawn are its bias and limits,
        // and gender shows in the circles alone. A quantity without such a row has no section.
        if (r.gender >= 0) continue;
        out += std::string("<section>\n<h2>") + Validation_Quantity[r.quantity] + "</h2>\n";
        plot(out, r.quantity, v, r);
        out += "</section>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}
