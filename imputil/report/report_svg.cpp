// One fitted set's plots as one SVG element: the Cole plot with the measured
// and removed points, the model with its delay and the Cole arc without it;
// magnitude and phase against frequency with the model's curves.
#include <cmath>
#include <cstdio>

#include "console/dos_bios.h"
#include "imputil/report/report.h"

namespace {

// Layout of the picture, in SVG units.
constexpr double SVG_WIDTH = 880, SVG_HEIGHT = 400;
constexpr PLOT_BOX COLE_BOX = {64, 32, 360, 308};
constexpr PLOT_BOX MAG_BOX = {524, 32, 330, 124};
constexpr PLOT_BOX PHASE_BOX = {524, 216, 330, 124};
constexpr int CURVE_STEPS = 120;  // segments of each model curve

// Colours; the plot background is used for nothing else, so that a rendered
// page shows where each plot lies.
constexpr const char* PLOT_FILL = "#eef3f9";
constexpr const char* GRID = "#d3dbe6";
constexpr const char* FRAME = "#7d8b9e";
constexpr const char* POINT = "#1f5fbf";
constexpr const char* REMOVED = "#d62728";
constexpr const char* MODEL = "#e07b00";
constexpr const char* ARC = "#6b6b6b";

// A tick label: no more decimals than the step needs.
void tick_label(char* buf, size_t size, double v, double step) {
    int decimals = 0;
    if (step > 0 && step < 1) decimals = int(std::ceil(-std::log10(step) - 1e-9));
    if (decimals > 6) decimals = 6;
    snprintf(buf, size, "%.*f", decimals, v);
}

// A model curve: the model with its delay drawn solid, the arc without it
// dashed.
void polyline(std::string& out, const std::vector<XY>& xy, const AXIS& ax, const AXIS& ay,
              bool dashed) {
    if (dashed)
        appendf(&out,
                "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"1.2\" "
                "stroke-dasharray=\"5 3\" points=\"",
                ARC);
    else
        appendf(&out, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"2\" points=\"", MODEL);
    for (size_t i = 0; i < xy.size(); i++)
        appendf(&out, "%s%.1f,%.1f", i ? " " : "", axis_place(ax, xy[i].x),
                axis_place(ay, xy[i].y));
    out += "\"/>\n";
}

// Frame, grid and tick labels of one plot; the x labels below, the y labels
// to the left.
void plot_frame(std::string& out, const PLOT_BOX& b, const AXIS& ax, const AXIS& ay,
                const char* title, const char* x_title) {
    appendf(&out, "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>\n",
            b.left, b.top, b.width, b.height, PLOT_FILL);
    char label[32];
    out += "<g stroke=\"";
    out += GRID;
    out += "\" stroke-width=\"1\">";
    for (double t : ax.ticks)
        appendf(&out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", axis_place(ax, t),
                b.top, axis_place(ax, t), b.top + b.height);
    for (double t : ay.ticks)
        appendf(&out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\"/>", b.left,
                axis_place(ay, t), b.left + b.width, axis_place(ay, t));
    out += "</g>\n<g font-size=\"10\" fill=\"#333\">";
    for (double t : ax.ticks) {
        if (ax.log && ax.step == 0)
            snprintf(label, sizeof label, "%g", t);
        else
            tick_label(label, sizeof label, t, ax.step);
        appendf(&out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s</text>",
                axis_place(ax, t), b.top + b.height + 12, label);
    }
    for (double t : ay.ticks) {
        tick_label(label, sizeof label, t, ay.step);
        appendf(&out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s</text>", b.left - 4,
                axis_place(ay, t) + 3.5, label);
    }
    out += "</g>\n";
    appendf(&out,
            "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
            "stroke=\"%s\"/>\n",
            b.left, b.top, b.width, b.height, FRAME);
    appendf(&out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\" font-weight=\"bold\">%s</text>\n",
            b.left, b.top - 11, title);
    appendf(&out, "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"middle\">%s</text>\n",
            b.left + b.width / 2, b.top + b.height + 26, x_title);
}

// The measured points: in use as dots, removed ones as crosses, labelled with
// their frequency when label is set.
void markers(std::string& out, const REPORT_SET& s, const std::vector<XY>& xy, const AXIS& ax,
             const AXIS& ay, bool label) {
    for (size_t i = 0; i < xy.size(); i++) {
        if (!std::isfinite(xy[i].x) || !std::isfinite(xy[i].y)) continue;
        double x = axis_place(ax, xy[i].x), y = axis_place(ay, xy[i].y);
        if (s.fit.point[i].in_use) {
            appendf(&out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"%s\"/>\n", x, y, POINT);
            continue;
        }
        appendf(&out, "<path d=\"M%.1f %.1fl8 8m0 -8l-8 8\" stroke=\"%s\" stroke-width=\"2\"/>\n",
                x - 4, y - 4, REMOVED);
        if (label)
            appendf(&out,
                    "<text x=\"%.1f\" y=\"%.1f\" font-size=\"10\" fill=\"%s\">%.0f kHz</text>\n",
                    x + 6, y - 5, REMOVED, double(s.fit.point[i].freq));
    }
}

// The measured frequency band: the lowest and highest loaded frequency above
// 0 (a log axis has no place for the others). False when there is none.
bool measured_band(const REPORT_SET& s, double* lo, double* hi) {
    *lo = HUGE_VAL, *hi = 0;
    for (int i = 0; i < s.fit.points; i++) {
        const FIT_POINT& p = s.fit.point[i];
        if (!(p.freq > 0)) continue;
        *lo = std::fmin(*lo, p.freq);
        *hi = std::fmax(*hi, p.freq);
    }
    return *hi > 0;
}

void cole_plot(std::string& out, const REPORT_SET& s, const std::vector<double>& band) {
    std::vector<XY> measured, model, all;
    COLE_MODEL m = s.model();
    for (int i = 0; i < s.fit.points; i++) {
        const FIT_POINT& p = s.fit.point[i];
        COLE_VALUE v = cole_measured(p.impedance, p.phase);
        measured.push_back({v.r, v.x});
    }
    for (double f : band) {
        COLE_VALUE v = cole_model_delayed(m, f);
        model.push_back({v.r, v.x});
    }
    std::vector<XY> arc = cole_arc(m, CURVE_STEPS);
    all = measured;
    all.insert(all.end(), model.begin(), model.end());
    all.insert(all.end(), arc.begin(), arc.end());
    AXIS ar, ax;
    cole_axes(all, COLE_BOX, &ar, &ax);
    plot_frame(out, COLE_BOX, ar, ax, "Cole plot", "Resistance R (\u03a9)");
    appendf(&out,
            "<text transform=\"translate(%.1f %.1f) rotate(-90)\" font-size=\"11\" "
            "text-anchor=\"middle\">Reactance \u2212X (\u03a9)</text>\n",
            COLE_BOX.left - 44, COLE_BOX.top + COLE_BOX.height / 2);

    // The resistance axis (reactance 0) with R-infinity and R0 on it.
    double y0 = axis_place(ax, 0);
    appendf(&out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n",
            COLE_BOX.left, y0, COLE_BOX.left + COLE_BOX.width, y0, FRAME);
    polyline(out, arc, ar, ax, true);
    polyline(out, model, ar, ax, false);
    const struct {
        double r;
        const char* name;
    } ends[] = {{m.rinf, "R\u221e"}, {m.rinf + m.rp, "R0"}};
    for (const auto& e : ends) {
        double x = axis_place(ar, e.r);
        // Above the axis, clear of the tick labels below the plot.
        appendf(&out, "<path d=\"M%.1f %.1fl-4 -8h8z\" fill=\"%s\"/>\n", x, y0, ARC);
        appendf(&out,
                "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" text-anchor=\"middle\">%s</text>\n",
                x, y0 - 11, e.name);
    }
    markers(out, s, measured, ar, ax, true);
}

// Magnitude or phase against frequency.
void frequency_plot(std::string& out, const REPORT_SET& s, const std::vector<double>& band,
                    bool magnitude, const PLOT_BOX& box) {
    std::vector<XY> measured, model;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    auto take = [&](std::vector<XY>& to, double f, double v) {
        to.push_back({f, v});
        if (f > 0 && std::isfinite(v)) lo = std::fmin(lo, v), hi = std::fmax(hi, v);
    };
    for (int i = 0; i < s.fit.points; i++) {
        const FIT_POINT& p = s.fit.point[i];
        take(measured, p.freq, magnitude ? p.impedance : p.phase);
    }
    COLE_MODEL m = s.model();
    for (double f : band) {
        COLE_VALUE v = cole_model_delayed(m, f);
        take(model, f, magnitude ? v.z : v.phase);
    }
    if (lo > hi) lo = hi = 0;
    AXIS af = log_axis(band.front(), band.back(), box.left, box.left + box.width);
    AXIS av = linear_axis(lo, hi, box.top + box.height, box.top);
    plot_frame(out, box, af, av, magnitude ? "Impedance |Z| (\u03a9)" : "Phase (\u00b0)",
               magnitude ? "" : "Frequency (kHz)");
    polyline(out, model, af, av, false);
    // A point at 0 kHz or below has no place on the frequency axis.
    for (XY& p : measured)
        if (!(p.x > 0)) p.x = NAN;
    markers(out, s, measured, af, av, false);
}

void legend(std::string& out) {
    double y = SVG_HEIGHT - 14;
    appendf(&out,
            "<g font-size=\"11\"><circle cx=\"70\" cy=\"%.1f\" r=\"3\" fill=\"%s\"/>"
            "<text x=\"80\" y=\"%.1f\">measured, in the fit</text>",
            y, POINT, y + 4);
    appendf(&out,
            "<path d=\"M206 %.1fl8 8m0 -8l-8 8\" stroke=\"%s\" stroke-width=\"2\"/>"
            "<text x=\"220\" y=\"%.1f\">removed by the fit</text>",
            y - 4, REMOVED, y + 4);
    appendf(&out,
            "<line x1=\"340\" y1=\"%.1f\" x2=\"366\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"2\"/>"
            "<text x=\"372\" y=\"%.1f\">model with the delay Td</text>",
            y, y, MODEL, y + 4);
    appendf(
        &out,
        "<line x1=\"524\" y1=\"%.1f\" x2=\"550\" y2=\"%.1f\" stroke=\"%s\" stroke-width=\"1.2\" "
        "stroke-dasharray=\"5 3\"/><text x=\"556\" y=\"%.1f\">Cole arc without the delay, "
        "R\u221e to R0</text></g>\n",
        y, y, ARC, y + 4);
}

}  // namespace

std::string report_svg(const REPORT_SET& s) {
    std::string out;
    appendf(&out,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
            "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n",
            SVG_WIDTH, SVG_HEIGHT, SVG_WIDTH, SVG_HEIGHT);
    double lo, hi;
    if (!measured_band(s, &lo, &hi)) lo = 1, hi = 1000;
    std::vector<double> band = log_frequencies(lo, hi, CURVE_STEPS);
    cole_plot(out, s, band);
    frequency_plot(out, s, band, true, MAG_BOX);
    frequency_plot(out, s, band, false, PHASE_BOX);
    legend(out);
    out += "</svg>\n";
    return out;
}
