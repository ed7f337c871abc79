// One fitted set's plots as one SVG element: the Cole plot with the measured
// and removed points, the model with its delay and the Cole arc without it;
// magnitude and phase against frequency with the model's curves.
#include <cmath>
#include <cstdio>

#include "console/dos_bios.h"
#include "platform/xmath.h"
#include "imputil/model/fit_plot.h"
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

// A tick label: no more decimals than the step needs; a value of seven or
// more digits in its short form, so that no label runs into the next plot.
void tick_label(char* buf, size_t size, double v, double step) {
    if (std::fabs(v) >= 1e6) {
        snprintf(buf, size, "%.3g", v);
        return;
    }
    int decimals = 0;
    if (step > 0 && step < 1) decimals = int(std::ceil(-xmath::log10(step) - 1e-9));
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

// ---- Points and their labels ---------------------------------------------

// A rectangle of the picture, for keeping labels apart.
struct RECT {
    double left, top, right, bottom;
    bool overlaps(const RECT& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
};

constexpr double LABEL_HEIGHT = 10;        // font-size 10
constexpr double LABEL_CHAR_WIDTH = 5.8;   // a digit or letter of font-size 10, with room

// Where the points of one plot go and which of their labels found room.
struct PLOT_POINTS {
    std::vector<RECT> taken;        // markers and labels placed so far
    std::vector<size_t> unlabelled; // points whose labels found no room
};

// One measured point of a plot, in picture coordinates; outside when the
// value lies beyond the axes and the point stands at the plot's edge.
struct PLACED {
    double x, y;
    bool removed, outside;
    size_t index;  // of the point in the set's points
};

// A point's place: inside the axes as it is, beyond them at the edge.
PLACED place_point(const XY& v, const AXIS& ax, const AXIS& ay, const PLOT_BOX& b, bool removed,
                   size_t index) {
    double x = axis_place(ax, v.x), y = axis_place(ay, v.y);
    PLACED p{x, y, removed, false, index};
    double right = b.left + b.width, bottom = b.top + b.height;
    if (!(x >= b.left)) p.x = b.left, p.outside = true;
    if (!(x <= right)) p.x = right, p.outside = true;
    if (!(y >= b.top)) p.y = b.top, p.outside = true;
    if (!(y <= bottom)) p.y = bottom, p.outside = true;
    return p;
}

// A label beside (x, y) that overlaps no marker, no other label and stays in
// the plot: the first free one of the places around the point, near ones
// first. False when there is none.
bool place_label(PLOT_POINTS& pp, const PLOT_BOX& b, double x, double y, double width, RECT* at) {
    const double h = LABEL_HEIGHT;
    const struct {
        double dx, dy;  // of the label's top left corner, width and height counted by wx, wy
        double wx;
    } spots[] = {
        {6, -h - 5, 0},  {6, 5, 0},   {-6, -h - 5, -1}, {-6, 5, -1}, {0, -h - 8, -0.5},
        {0, 8, -0.5},    {7, -h / 2, 0}, {-7, -h / 2, -1}, {14, -h - 14, 0}, {14, 14, 0},
        {-14, -h - 14, -1}, {-14, 14, -1}, {0, -h - 20, -0.5}, {0, 20, -0.5},
    };
    for (const auto& s : spots) {
        RECT r;
        r.left = x + s.dx + s.wx * width;
        r.top = y + s.dy;
        r.right = r.left + width;
        r.bottom = r.top + h;
        if (r.left < b.left + 1 || r.right > b.left + b.width - 1 || r.top < b.top + 1 ||
            r.bottom > b.top + b.height - 1)
            continue;
        bool free = true;
        for (const RECT& t : pp.taken)
            if (r.overlaps(t)) {
                free = false;
                break;
            }
        if (!free) continue;
        *at = r;
        return true;
    }
    return false;
}

// The markers of the measured points: in use as dots, removed ones as
// crosses; a point beyond the axes as a triangle at the edge pointing out.
// Each point with a text in label_texts gets it as its label where there is
// room; a label without room leaves the point in pp.unlabelled.
void markers(std::string& out, PLOT_POINTS& pp, const std::vector<PLACED>& pts,
             const std::vector<std::string>& label_texts, const PLOT_BOX& b) {
    for (const PLACED& p : pts) {
        double r = p.removed ? 4 : 3;
        pp.taken.push_back({p.x - r, p.y - r, p.x + r, p.y + r});
    }
    for (size_t i = 0; i < pts.size(); i++) {
        const PLACED& p = pts[i];
        const char* colour = p.removed ? REMOVED : POINT;
        if (p.outside) {
            // A triangle on the edge, its tip outwards: the value lies beyond.
            double dx = p.x <= b.left ? -1 : p.x >= b.left + b.width ? 1 : 0;
            double dy = p.y <= b.top ? -1 : p.y >= b.top + b.height ? 1 : 0;
            double len = xmath::hypot(dx, dy);
            dx /= len, dy /= len;
            appendf(&out,
                    "<path class=\"beyond\" d=\"M%.1f %.1fL%.1f %.1fL%.1f %.1fz\" fill=\"%s\"/>\n",
                    p.x + 5 * dx, p.y + 5 * dy, p.x - 5 * dx - 4 * dy, p.y - 5 * dy + 4 * dx,
                    p.x - 5 * dx + 4 * dy, p.y - 5 * dy - 4 * dx, colour);
        } else if (p.removed) {
            appendf(&out,
                    "<path d=\"M%.1f %.1fl8 8m0 -8l-8 8\" stroke=\"%s\" stroke-width=\"2\"/>\n",
                    p.x - 4, p.y - 4, REMOVED);
        } else {
            appendf(&out, "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3\" fill=\"%s\"/>\n", p.x, p.y,
                    POINT);
        }
    }
    for (size_t i = 0; i < pts.size(); i++) {
        const std::string& text = label_texts[i];
        if (text.empty()) continue;
        const PLACED& p = pts[i];
        RECT at;
        double width = LABEL_CHAR_WIDTH * double(text.size());
        if (!place_label(pp, b, p.x, p.y, width, &at)) {
            pp.unlabelled.push_back(p.index);
            continue;
        }
        pp.taken.push_back(at);
        appendf(&out, "<text class=\"label\" x=\"%.1f\" y=\"%.1f\" font-size=\"10\" fill=\"%s\">",
                at.left, at.bottom - 2, p.removed ? REMOVED : POINT);
        html_text(out, text.c_str());
        out += "</text>\n";
    }
}

// The points a plot shows: a plotted fit's points with their removals, or,
// for a set without one, every measured point as in use.
std::vector<FIT_POINT> points_of(const REPORT_SET& s) {
    if (!s.plotted()) return s.measured;
    return std::vector<FIT_POINT>(s.fit.point, s.fit.point + s.fit.points);
}

// The measured frequency band: the lowest and highest loaded frequency above
// 0 (a log axis has no place for the others). False when there is none.
bool measured_band(const std::vector<FIT_POINT>& pts, double* lo, double* hi) {
    *lo = HUGE_VAL, *hi = 0;
    for (const FIT_POINT& p : pts) {
        if (!(p.freq > 0)) continue;
        *lo = std::fmin(*lo, p.freq);
        *hi = std::fmax(*hi, p.freq);
    }
    return *hi > 0;
}

// Frequencies of points whose labels found no room, as a line of text.
std::string unlabelled_text(const PLOT_POINTS& pp, const std::vector<FIT_POINT>& pts) {
    std::string t;
    for (size_t i : pp.unlabelled) appendf(&t, "%s%.0f", t.empty() ? "" : ", ", double(pts[i].freq));
    return t;
}

// The Cole plot; returns the frequencies of removed points it had no room to
// label ("" for none).
// The set as the Cole plot of the screens takes it: the page's plot then
// shows the part of the plane the screen's shows (cole_plot_range_points).
COLE_PLOT screen_plot_of(const REPORT_SET& s, const std::vector<FIT_POINT>& pts) {
    COLE_PLOT p;
    for (const FIT_POINT& f : pts) {
        COLE_VALUE v = cole_measured(f.impedance, f.phase);
        p.points.push_back({v.r, v.x, double(f.freq), f.in_use == 0});
    }
    if (s.plotted()) cole_plot_curves(p, s.model());
    return p;
}

std::string cole_plot(std::string& out, const REPORT_SET& s, const std::vector<FIT_POINT>& pts,
                      const std::vector<double>& band) {
    bool with_model = s.plotted();
    std::vector<XY> measured, model, arc;
    COLE_MODEL m = s.model();
    for (const FIT_POINT& p : pts) {
        COLE_VALUE v = cole_measured(p.impedance, p.phase);
        measured.push_back({v.r, v.x});
    }
    if (with_model) {
        for (double f : band) {
            COLE_VALUE v = cole_model_delayed(m, f);
            model.push_back({v.r, v.x});
        }
        arc = cole_arc(m, CURVE_STEPS);
    }
    // The axes hold the points the fit used and the model, as the screen's
    // plot holds them: a far removed point would squeeze them into a corner.
    AXIS ar, ax;
    cole_axes(cole_plot_range_points(screen_plot_of(s, pts)), COLE_BOX, &ar, &ax);
    plot_frame(out, COLE_BOX, ar, ax, with_model ? "Cole plot" : "Cole plot, measured points only",
               "Resistance R (\u03a9)");
    appendf(&out,
            "<text transform=\"translate(%.1f %.1f) rotate(-90)\" font-size=\"11\" "
            "text-anchor=\"middle\">Reactance \u2212X (\u03a9)</text>\n",
            COLE_BOX.left - 44, COLE_BOX.top + COLE_BOX.height / 2);

    PLOT_POINTS pp;
    // The resistance axis (reactance 0) with R-infinity and R0 on it.
    double y0 = axis_place(ax, 0);
    appendf(&out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n",
            COLE_BOX.left, y0, COLE_BOX.left + COLE_BOX.width, y0, FRAME);
    if (with_model) {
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
            pp.taken.push_back({x - 9, y0 - 21, x + 9, y0});
        }
    }
    std::vector<PLACED> placed;
    std::vector<std::string> texts;
    for (size_t i = 0; i < measured.size(); i++) {
        if (!std::isfinite(measured[i].x) || !std::isfinite(measured[i].y)) continue;
        PLACED p = place_point(measured[i], ar, ax, COLE_BOX, !pts[i].in_use, i);
        std::string t;
        if (p.removed) appendf(&t, "%.0f kHz", double(pts[i].freq));
        if (p.outside)
            appendf(&t, "%s%.6g, %.6g \u03a9", t.empty() ? "" : ": ", measured[i].x, measured[i].y);
        placed.push_back(p);
        texts.push_back(t);
    }
    markers(out, pp, placed, texts, COLE_BOX);
    return unlabelled_text(pp, pts);
}

// Magnitude or phase against frequency.
void frequency_plot(std::string& out, const REPORT_SET& s, const std::vector<FIT_POINT>& pts,
                    const std::vector<double>& band, bool magnitude, const PLOT_BOX& box) {
    std::vector<XY> measured, model;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    auto take = [&](double f, double v) {
        if (f > 0 && std::isfinite(v)) lo = std::fmin(lo, v), hi = std::fmax(hi, v);
    };
    for (const FIT_POINT& p : pts) {
        double v = magnitude ? p.impedance : p.phase;
        measured.push_back({p.freq, v});
        if (p.in_use) take(p.freq, v);  // a removed point leaves the axes alone
    }
    COLE_MODEL m = s.model();
    if (s.plotted())
        for (double f : band) {
            COLE_VALUE v = cole_model_delayed(m, f);
            model.push_back({f, magnitude ? v.z : v.phase});
            take(f, model.back().y);
        }
    if (lo > hi) lo = hi = 0;
    AXIS af = log_axis(band.front(), band.back(), box.left, box.left + box.width);
    AXIS av = linear_axis(lo, hi, box.top + box.height, box.top);
    plot_frame(out, box, af, av, magnitude ? "Impedance |Z| (\u03a9)" : "Phase (\u00b0)",
               magnitude ? "" : "Frequency (kHz)");
    if (!model.empty()) polyline(out, model, af, av, false);
    PLOT_POINTS pp;
    std::vector<PLACED> placed;
    std::vector<std::string> texts;
    for (size_t i = 0; i < measured.size(); i++) {
        // A point at 0 kHz or below has no place on the frequency axis.
        if (!(measured[i].x > 0) || !std::isfinite(measured[i].y)) continue;
        PLACED p = place_point(measured[i], af, av, box, !pts[i].in_use, i);
        std::string t;
        if (p.outside) appendf(&t, "%.0f kHz: %.6g", double(pts[i].freq), measured[i].y);
        placed.push_back(p);
        texts.push_back(t);
    }
    markers(out, pp, placed, texts, box);
}

void legend(std::string& out, double y) {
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
    std::vector<FIT_POINT> pts = points_of(s);
    double lo, hi;
    if (!measured_band(pts, &lo, &hi)) lo = 1, hi = 1000;
    std::vector<double> band = log_frequencies(lo, hi, CURVE_STEPS);
    std::string plots;
    std::string missing = cole_plot(plots, s, pts, band);
    frequency_plot(plots, s, pts, band, true, MAG_BOX);
    frequency_plot(plots, s, pts, band, false, PHASE_BOX);

    // Removed points whose labels found no room are listed below the Cole
    // plot, in lines that fit its width.
    std::vector<std::string> lines;
    if (!missing.empty()) {
        std::string text = "Not labelled: " + missing + " kHz";
        const size_t per_line = size_t(COLE_BOX.width / LABEL_CHAR_WIDTH);
        while (text.size() > per_line) {
            size_t cut = text.rfind(' ', per_line);
            if (cut == std::string::npos || cut == 0) cut = per_line;
            lines.push_back(text.substr(0, cut));
            text = text.substr(cut + (text[cut] == ' ' ? 1 : 0));
        }
        lines.push_back(text);
    }
    double height = SVG_HEIGHT + 14 * double(lines.size());
    std::string out;
    appendf(&out,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
            "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n",
            SVG_WIDTH, height, SVG_WIDTH, height);
    out += plots;
    for (size_t k = 0; k < lines.size(); k++) {
        appendf(&out, "<text class=\"unlabelled\" x=\"%.1f\" y=\"%.1f\" font-size=\"10\" fill=\"%s\">",
                COLE_BOX.left, SVG_HEIGHT - 16 + 14 * double(k), REMOVED);
        html_text(out, lines[k].c_str());
        out += "</text>\n";
    }
    legend(out, height - 14);
    out += "</svg>\n";
    return out;
}

void report_plot_frame(std::string& out, const PLOT_BOX& b, const AXIS& ax, const AXIS& ay,
                       const char* title, const char* x_title) {
    plot_frame(out, b, ax, ay, title, x_title);
}
