// The residuals of a fitted set against frequency: the lin-KK test's, which
// show what the readings themselves hold (noise, drift, an outlier), and the
// fit's, which show where the Cole model with its delay leaves them; real
// and imaginary parts, per cent of |Z|.
#include <cmath>
#include <cstdio>

#include "console/dos_bios.h"
#include "imputil/model/quality.h"
#include "imputil/report/report.h"

namespace {

// Draws four residual curves over one logarithmic frequency axis as a single SVG element. A first
// pass over the points finds the ranges, the axes are made from them, and a second pass places
// each value with axis_place. Residual i belongs to point i of the fit, and both passes skip the
// same unusable values, so nothing drawn falls outside the ranges.
constexpr double SVG_WIDTH = 880, SVG_HEIGHT = 230;
// The box ends at y = 182 of 230, which leaves 48 units below it for the frequency labels and the
// legend.
constexpr PLOT_BOX BOX = {64, 32, 790, 150};
constexpr const char* KK = "#1f5fbf";
constexpr const char* FIT = "#e07b00";

// Points into the QUALITY passed in, without copying. The dashed flag marks an imaginary part and
// also selects open circles.
struct SERIES {
    const std::vector<double>* values;
    const char* colour;
    bool dashed;
};

}  // namespace

std::string report_residual_svg(const REPORT_SET& s, const QUALITY& q) {
    std::string out;
    appendf(&out,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
            "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\" class=\"residuals\">\n",
            SVG_WIDTH, SVG_HEIGHT, SVG_WIDTH, SVG_HEIGHT);
    const SERIES series[] = {{&q.kk_re, KK, false}, {&q.kk_im, KK, true},
                             {&q.fit_re, FIT, false}, {&q.fit_im, FIT, true}};
    // The first positive frequency replaces both flo and fhi, while lo and hi start at 0 so that
    // the zero line is always in range.
    double flo = HUGE_VAL, fhi = 0, lo = 0, hi = 0;
    for (int i = 0; i < s.fit.points; i++) {
        double f = s.fit.point[i].freq;
        // Written as a negated test so that a NaN is skipped too; a logarithmic axis cannot place
        // zero or less.
        if (!(f > 0)) continue;
        flo = std::fmin(flo, f), fhi = std::fmax(fhi, f);
        for (const SERIES& r : series)
            if (size_t(i) < r.values->size() && std::isfinite((*r.values)[size_t(i)]))
                lo = std::fmin(lo, 100 * (*r.values)[size_t(i)]), hi = std::fmax(hi, 100 * (*r.values)[size_t(i)]);
    }
    // With no usable frequency the axis still gets a valid range, and an empty frame is drawn.
    if (!(fhi > 0)) flo = 1, fhi = 1000;
    // Never narrower than the noise of ordinary readings, so that noise
    // looks like noise.
    lo = std::fmin(lo, -0.5), hi = std::fmax(hi, 0.5);
    AXIS af = log_axis(flo, fhi, BOX.left, BOX.left + BOX.width);
    // The bottom edge is given first so that larger values lie higher. Residuals within 0.3 % give
    // -0.5 to 0.5, which linear_axis widens to -0.6 to 0.6 in steps of 0.2.
    AXIS av = linear_axis(lo, hi, BOX.top + BOX.height, BOX.top);
    report_plot_frame(out, BOX, af, av, "Residuals (% of |Z|)", "Frequency (kHz)");
    double y0 = axis_place(av, 0);
    appendf(&out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#7d8b9e\"/>\n",
            BOX.left, y0, BOX.left + BOX.width, y0);
    // The circles are gathered in dots because the points attribute of the polyline is still open
    // during the loop; they follow it and so lie over their line.
    for (const SERIES& r : series) {
        std::string dots;
        appendf(&out, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\"%s points=\"", r.colour,
                r.dashed ? " stroke-dasharray=\"4 3\"" : "");
        bool first = true;
        for (int i = 0; i < s.fit.points && size_t(i) < r.values->size(); i++) {
            double f = s.fit.point[i].freq, v = 100 * (*r.values)[size_t(i)];
            // A skipped point leaves no gap: the line joins its neighbours.
            if (!(f > 0) || !std::isfinite(v)) continue;
            double x = axis_place(af, f), y = axis_place(av, v);
            appendf(&out, "%s%.1f,%.1f", first ? "" : " ", x, y);
            first = false;
            // Real parts filled, imaginary parts open.
            appendf(&dots, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"2.5\" fill=\"%s\" stroke=\"%s\"/>", x, y,
                    r.dashed ? "#fff" : r.colour, r.colour);
        }
        out += "\"/>\n" + dots + "\n";
    }
    // The legend repeats the colours and dashes of the series array by hand, so a change there
    // must be made here too.
    double y = SVG_HEIGHT - 12;
    appendf(&out,
            "<g font-size=\"11\"><line x1=\"70\" y1=\"%.1f\" x2=\"96\" y2=\"%.1f\" stroke=\"%s\" "
            "stroke-width=\"1.5\"/><text x=\"102\" y=\"%.1f\">lin-KK, real part</text>",
            y, y, KK, y + 4);
    appendf(&out,
            "<line x1=\"220\" y1=\"%.1f\" x2=\"246\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"1.5\" "
            "stroke-dasharray=\"4 3\"/><text x=\"252\" y=\"%.1f\">lin-KK, imaginary part</text>",
            y, y, KK, y + 4);
    appendf(&out,
            "<line x1=\"400\" y1=\"%.1f\" x2=\"426\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"1.5\"/>"
            "<text x=\"432\" y=\"%.1f\">fit, real part</text>",
            y, y, FIT, y + 4);
    appendf(&out,
            "<line x1=\"540\" y1=\"%.1f\" x2=\"566\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"1.5\" "
            "stroke-dasharray=\"4 3\"/><text x=\"572\" y=\"%.1f\">fit, imaginary part</text></g>\n",
            y, y, FIT, y + 4);
    out += "</svg>\n";
    return out;
}
