// The Cole plot's two pages as screen cells: the curves and points on a grid
// of square pixels, two to a cell, then the axes, their scales, the labels
// of removed points, the legend and the keys.
#include "imputil/report/cole_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/xmath.h"

namespace {

// What a pixel shows, the weightier over the lesser where two meet.
enum { PX_NONE, PX_ZERO, PX_ARC, PX_MODEL, PX_MEASURED, PX_REMOVED };

constexpr double RAD_PER_DEG = 3.14159265358979323846 / 180.0;
constexpr int ATTR_PLAIN = 7, ATTR_BRIGHT = 15, ATTR_KEY = 13;

// Colours of the kinds: dark grey, cyan, yellow, light green, light red.
// A cell's lower pixel, when it is not the weightier of the two, takes the
// background, which has only the dark colours: its colour without the
// bright bit.
const uint8_t kColour[] = {0, 8, 3, 14, 10, 12};
// Where there are no colours each kind has its character: the screen's and
// the printer's.
const uint8_t kMonoChar[] = {' ', '-', 0xFA, 0xF9, 'o', 'x'};
const uint8_t kAsciiChar[] = {' ', '-', '.', '*', 'o', 'x'};

struct GLYPHS {
    uint8_t vline, hline, corner, tick_down, tick_left, mark, out_right, out_left, out_up, out_down;
    const char *ohm, *inf, *deg;
    const char* ohm_after;  // after a number
};
const GLYPHS kScreenGlyphs = {0xB3, 0xC4, 0xC0, 0xC2, 0xB4, 0x1E, 0x10, 0x11, 0x1E, 0x1F, "\352", "\354", "\370", "\352"};
const GLYPHS kAsciiGlyphs = {'|', '-', '+', '+', '+', '^', '>', '<', '^', 'v', "ohm", "inf", "deg", " ohm"};

struct PICTURE {
    PLOT_CELLS* out;
    int style;
    const GLYPHS& g;
    bool colour() const { return style == PLOT_COLOUR; }
    // Attributes: plain text stays plain; a coloured part is bright
    // where there are no colours.
    int attr(int colour_attr) const { return colour() ? colour_attr : style == PLOT_MONO ? ATTR_BRIGHT : ATTR_PLAIN; }

    void put(int row, int col, uint8_t ch, int a) {
        if (row < 0 || row > 24 || col < 0 || col > 79) return;
        out->cell[row][col] = uint16_t(ch | (style == PLOT_ASCII ? ATTR_PLAIN : a) << 8);
    }
    void text(int row, int col, const char* s, int a) {
        for (; *s; s++, col++) put(row, col, uint8_t(*s), a);
    }
    bool blank(int row, int col, int n) const {
        if (row < 1 || col < 0 || col + n > 80) return false;
        for (int c = col; c < col + n; c++)
            if ((out->cell[row][c] & 0xFF) != ' ') return false;
        return true;
    }
};

// The pixels of one plot area.
struct RASTER {
    int w, h;
    std::vector<uint8_t> px;
    RASTER(int w_, int h_) : w(w_), h(h_), px(size_t(w_ * h_), PX_NONE) {}
    bool inside(int c, int j) const { return c >= 0 && c < w && j >= 0 && j < h; }
    void set(int c, int j, int kind) {
        if (!inside(c, j)) return;
        uint8_t& p = px[size_t(j * w + c)];
        if (kind > p) p = uint8_t(kind);
    }
    int at(int c, int j) const { return inside(c, j) ? px[size_t(j * w + c)] : int(PX_NONE); }
    // A curve through pixel coordinates, the points joined by straight
    // steps of at most half a pixel.
    void curve(const std::vector<XY>& pts, int kind) {
        for (size_t i = 1; i < pts.size(); i++) {
            XY a = pts[i - 1], b = pts[i];
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
            double far = std::max(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
            if (far > 4 * (w + h)) continue;  // off the plot: nothing to join
            int n = int(far * 2) + 1;
            for (int k = 0; k <= n; k++) {
                double t = double(k) / n;
                set(int(std::lround(a.x + t * (b.x - a.x))), int(std::lround(a.y + t * (b.y - a.y))), kind);
            }
        }
    }
};

// The raster's cells from (top, left): each cell its upper and lower pixel.
void draw_raster(PICTURE& pic, const RASTER& r, int top, int left) {
    for (int row = 0; row * 2 < r.h; row++)
        for (int c = 0; c < r.w; c++) {
            int up = r.at(c, 2 * row), down = r.at(c, 2 * row + 1);
            if (up == PX_NONE && down == PX_NONE) continue;
            int kind = std::max(up, down);
            if (!pic.colour()) {
                const uint8_t* chars = pic.style == PLOT_ASCII ? kAsciiChar : kMonoChar;
                pic.put(top + row, left + c, chars[kind], kind >= PX_MEASURED ? ATTR_BRIGHT : ATTR_PLAIN);
            } else if (up == down) {
                pic.put(top + row, left + c, 0xDB, kColour[up]);
            } else if (up == PX_NONE || down == PX_NONE) {
                pic.put(top + row, left + c, up ? 0xDF : 0xDC, kColour[kind]);
            } else if (up > down) {
                pic.put(top + row, left + c, 0xDF, kColour[up] | (kColour[down] & 7) << 4);
            } else {
                pic.put(top + row, left + c, 0xDC, kColour[down] | (kColour[up] & 7) << 4);
            }
        }
}

// A scale's number: as many decimals as its step needs, "0" never "-0".
std::string tick_text(double v, double step) {
    char t[32];
    if (std::fabs(v) < step * 1e-6) v = 0;
    snprintf(t, sizeof t, step >= 1 ? "%.0f" : step >= 0.1 ? "%.1f" : "%.2f", v);
    if (strlen(t) > 6) snprintf(t, sizeof t, "%.0e", v);
    return t;
}

// A label centred on col, on the row, where it covers nothing.
bool put_centred(PICTURE& pic, int row, int col, const std::string& s, int a, int first_col) {
    int c = col - int(s.size() - 1) / 2;
    if (c < first_col || c + int(s.size()) > 80) return false;
    // A blank between it and any label beside it.
    if (!pic.blank(row, std::max(c - 1, first_col), int(s.size()) + (c > first_col) + (c + int(s.size()) < 80)))
        return false;
    pic.text(row, c, s.c_str(), a);
    return true;
}

// The vertical axis in column left - 1 over rows top..bottom, its tick
// labels to the left of it.
void vertical_axis(PICTURE& pic, int top, int bottom, int left) {
    for (int row = top; row <= bottom; row++) pic.put(row, left - 1, pic.g.vline, ATTR_PLAIN);
}
void vertical_tick(PICTURE& pic, int row, int left, const std::string& s) {
    pic.put(row, left - 1, pic.g.tick_left, ATTR_PLAIN);
    if ((pic.out->cell[row][left - 2] & 0xFF) != ' ') return;
    std::string t = s.substr(0, size_t(left - 1));
    pic.text(row, left - 1 - int(t.size()), t.c_str(), ATTR_PLAIN);
}

void symbol_key(PICTURE& pic) {
    struct {
        int kind;
        const char* name;
    } keys[] = {{PX_MEASURED, " measured"}, {PX_REMOVED, " removed"}, {PX_MODEL, " fit"}};
    int col = 52;
    for (const auto& k : keys) {
        uint8_t ch = pic.colour() ? 0xFE : (pic.style == PLOT_ASCII ? kAsciiChar : kMonoChar)[k.kind];
        pic.put(0, col, ch, pic.attr(kColour[k.kind]));
        pic.text(0, col + 1, k.name, ATTR_PLAIN);
        col += 1 + int(strlen(k.name)) + 2;
    }
}

void title(PICTURE& pic, const char* what, const std::string& case_text) {
    std::string t = std::string(what) + " : " + case_text;
    pic.text(0, 8, t.substr(0, 43).c_str(), ATTR_BRIGHT);
    symbol_key(pic);
}

void legend(PICTURE& pic, const COLE_PLOT& p) {
    char t[120];
    int col = 1;
    if (p.fitted) {
        snprintf(t, sizeof t, "Recf=%6.1f%s  Ricf=%6.1f%s  alpha=%5.3f  Fc=%6.1fKHz", p.recf, pic.g.ohm_after, p.ricf,
                 pic.g.ohm_after, p.alpha, p.fc);
    } else {
        snprintf(t, sizeof t, "No valid fit: the measured points alone");
    }
    pic.text(23, col, t, ATTR_PLAIN);
    col += int(strlen(t)) + 2;
    if (!p.verdict.empty()) {
        pic.text(23, col, "Quality : ", ATTR_PLAIN);
        pic.text(23, col + 10, p.verdict.c_str(), pic.attr(p.verdict_attr));
    }
}

// The keys of the page on row 24, each key's name highlighted.
void keys(PICTURE& pic, int page) {
    if (pic.style == PLOT_ASCII) return;
    struct {
        const char *key, *what;
    } k[] = {{"ESC", " return"}, {"F", page == PLOT_PAGE_COLE ? " |Z| and phase" : " Cole plot"}, {"P", " print"}};
    int col = 1;
    for (const auto& e : k) {
        pic.text(24, col, e.key, pic.attr(ATTR_KEY));
        pic.text(24, col + int(strlen(e.key)), e.what, ATTR_PLAIN);
        col += int(strlen(e.key) + strlen(e.what)) + 4;
    }
}

// A removed point's label beside it, above or below, where it covers
// nothing; a point outside the plot tries rows further off too.
void label_point(PICTURE& pic, int row, int col, const std::string& s, int top, int bottom, int left, bool far) {
    int n = int(s.size());
    int a = pic.attr(kColour[PX_REMOVED]);
    auto fits = [&](int r, int c) { return r >= top && r <= bottom && c >= left && c + n <= 80 && pic.blank(r, c, n); };
    const int spread = far ? 19 : 1;
    for (int d = 0; d <= spread; d++)
        for (int sign : {-1, 1}) {
            if (d == 0 && sign > 0) continue;
            int r = row + d * sign;
            const int cols[] = {col + 1, col - n, col - n / 2, col - n + 1, col};
            for (int c : cols)
                if ((d > 0 || c == col + 1 || c == col - n) && fits(r, c)) {
                    pic.text(r, c, s.c_str(), a);
                    return;
                }
        }
}

void cole_page(PICTURE& pic, const COLE_PLOT& p) {
    const int left = COLE_LEFT, top = COLE_TOP, bottom = COLE_TOP + COLE_PX_ROWS / 2 - 1, axis = bottom + 1;
    COLE_VIEW v = cole_view(p);
    auto col_of = [&](double r) { return (r - v.r_left) / v.s; };
    auto row_of = [&](double x) { return (v.x_top - x) / v.s; };
    RASTER px(COLE_PX_COLS, COLE_PX_ROWS);

    // The reactance 0 inside the plot when points lie below it.
    int zero = int(std::lround(row_of(0)));
    if (zero < COLE_PX_ROWS - 1)
        for (int c = 0; c < px.w; c++) px.set(c, zero, PX_ZERO);
    if (p.fitted) {
        std::vector<XY> arc, model;
        for (const XY& q : p.arc) arc.push_back({col_of(q.x), row_of(q.y)});
        for (const COLE_PLOT_SAMPLE& m : p.model) model.push_back({col_of(m.r), row_of(m.x)});
        px.curve(arc, PX_ARC);
        px.curve(model, PX_MODEL);
    }
    struct OUTSIDE {
        int c, j;
        uint8_t arrow;
        const COLE_PLOT_POINT* q;
    };
    std::vector<OUTSIDE> outside;
    std::vector<const COLE_PLOT_POINT*> removed;
    for (const COLE_PLOT_POINT& q : p.points) {
        if (!std::isfinite(q.r) || !std::isfinite(q.x)) continue;
        int c = int(std::lround(col_of(q.r))), j = int(std::lround(row_of(q.x)));
        if (px.inside(c, j)) {
            px.set(c, j, q.removed ? PX_REMOVED : PX_MEASURED);
            if (q.removed) removed.push_back(&q);
            continue;
        }
        // Beyond the plot: at its edge, pointing the way it lies.
        uint8_t arrow = c >= px.w ? pic.g.out_right : c < 0 ? pic.g.out_left : j < 0 ? pic.g.out_up : pic.g.out_down;
        outside.push_back({std::clamp(c, 0, px.w - 1), std::clamp(j, 0, px.h - 1), arrow, &q});
    }
    draw_raster(pic, px, top, left);
    for (const OUTSIDE& o : outside)
        pic.put(top + o.j / 2, left + o.c, o.arrow, o.q->removed ? pic.attr(kColour[PX_REMOVED]) : pic.attr(kColour[PX_MEASURED]));

    // Axes and scales: ticks on pixel centres, one step both ways.
    vertical_axis(pic, top, bottom, left);
    pic.put(axis, left - 1, pic.g.corner, ATTR_PLAIN);
    for (int c = 0; c < px.w; c++) pic.put(axis, left + c, pic.g.hline, ATTR_PLAIN);
    double first = std::ceil((v.r_left - v.s / 2) / v.step);
    for (double n = first;; n++) {
        int c = int(std::lround(col_of(n * v.step)));
        if (c >= px.w) break;
        if (c < 0) continue;
        pic.put(axis, left + c, pic.g.tick_down, ATTR_PLAIN);
        put_centred(pic, axis + 1, left + c, tick_text(n * v.step, v.step), ATTR_PLAIN, 0);
    }
    for (double n = std::ceil((v.x_top - (px.h - 0.5) * v.s) / v.step);; n++) {
        int j = int(std::lround(row_of(n * v.step)));
        if (j < 0) break;
        if (j < px.h) vertical_tick(pic, top + j / 2, left, tick_text(n * v.step, v.step));
    }
    pic.text(0, 0, (std::string("-X(") + pic.g.ohm + ")").c_str(), ATTR_PLAIN);
    if (p.fitted) {
        const struct {
            double r;
            std::string name;
        } ends[] = {{p.rinf, std::string("R") + pic.g.inf}, {p.r0, "R0"}};
        for (const auto& e : ends) {
            int c = int(std::lround(col_of(e.r)));
            if (c < 0 || c >= px.w) continue;
            pic.put(axis, left + c, pic.g.mark, pic.attr(11));
            put_centred(pic, axis + 2, left + c, e.name, pic.attr(11), 0);
        }
    }
    std::string unit = std::string("R(") + pic.g.ohm + ")";
    if (pic.blank(axis + 2, 79 - int(unit.size()), int(unit.size()) + 1)) pic.text(axis + 2, 80 - int(unit.size()), unit.c_str(), ATTR_PLAIN);

    // The removed points' frequencies, and the values of those outside.
    for (const COLE_PLOT_POINT* q : removed) {
        char t[40];
        snprintf(t, sizeof t, "%.0f kHz", q->khz);
        label_point(pic, top + int(std::lround(row_of(q->x))) / 2, left + int(std::lround(col_of(q->r))), t, top,
                    bottom, left, false);
    }
    for (const OUTSIDE& o : outside) {
        char t[80];
        snprintf(t, sizeof t, "%.0f kHz: %.6g, %.6g", o.q->khz, o.q->r, o.q->x);
        label_point(pic, top + o.j / 2, left + o.c, t, top, bottom, left, true);
    }
}

// One panel of the frequency page: values against the log-frequency
// columns, the model's curve through them.
void frequency_panel(PICTURE& pic, const COLE_PLOT& p, const AXIS& fa, int top, int rows, bool phase) {
    const int left = COLE_LEFT;
    RASTER px(COLE_PX_COLS, rows * 2);
    std::vector<double> lo_hi;
    // The magnitude or the phase (degrees, positive for a capacitive
    // reactance) of a point of the plane.
    auto value = [&](double r, double x) { return phase ? xmath::atan2(x, r) / RAD_PER_DEG : xmath::hypot(r, x); };
    std::vector<XY> curve;
    for (const COLE_PLOT_POINT& q : p.points)
        if (!q.removed && std::isfinite(q.r) && std::isfinite(q.x)) lo_hi.push_back(value(q.r, q.x));
    if (p.fitted)
        for (const COLE_PLOT_SAMPLE& m : p.model) lo_hi.push_back(value(m.r, m.x));
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (double v : lo_hi) lo = std::min(lo, v), hi = std::max(hi, v);
    if (lo > hi) lo = hi = 0;
    AXIS ya = linear_axis(lo, hi, px.h - 1, 0);
    auto col_of = [&](double f) { return axis_place(fa, f); };
    if (p.fitted) {
        for (const COLE_PLOT_SAMPLE& m : p.model) curve.push_back({col_of(m.khz), axis_place(ya, value(m.r, m.x))});
        px.curve(curve, PX_MODEL);
    }
    std::vector<std::pair<int, int>> beyond;
    for (const COLE_PLOT_POINT& q : p.points) {
        if (!std::isfinite(q.r) || !std::isfinite(q.x) || !(q.khz > 0)) continue;
        int c = int(std::lround(col_of(q.khz))), j = int(std::lround(axis_place(ya, value(q.r, q.x))));
        if (px.inside(c, j))
            px.set(c, j, q.removed ? PX_REMOVED : PX_MEASURED);
        else
            beyond.push_back({std::clamp(c, 0, px.w - 1), j < 0 ? -1 : px.h});
    }
    draw_raster(pic, px, top, left);
    for (auto [c, j] : beyond)
        pic.put(j < 0 ? top : top + rows - 1, left + c, j < 0 ? pic.g.out_up : pic.g.out_down, pic.attr(kColour[PX_REMOVED]));
    vertical_axis(pic, top, top + rows - 1, left);
    for (double t : ya.ticks) {
        int j = int(std::lround(axis_place(ya, t)));
        if (j >= 0 && j < px.h) vertical_tick(pic, top + j / 2, left, tick_text(t, ya.step));
    }
    std::string name = phase ? std::string("Ph(") + pic.g.deg + ")"
                             : std::string("|Z|(") + pic.g.ohm + ")";
    pic.text(top - 1, 0, name.substr(0, 8).c_str(), ATTR_PLAIN);
}

void frequency_page(PICTURE& pic, const COLE_PLOT& p) {
    const int left = COLE_LEFT, axis = 20;
    double lo = HUGE_VAL, hi = 0;
    for (const COLE_PLOT_POINT& q : p.points)
        if (q.khz > 0) lo = std::min(lo, q.khz), hi = std::max(hi, q.khz);
    if (!(hi > 0)) lo = 1, hi = 1000;
    AXIS fa = log_axis(lo, hi, 0, COLE_PX_COLS - 1);
    frequency_panel(pic, p, fa, 1, 9, false);
    frequency_panel(pic, p, fa, 11, 9, true);
    pic.put(axis, left - 1, pic.g.corner, ATTR_PLAIN);
    for (int c = 0; c < COLE_PX_COLS; c++) pic.put(axis, left + c, pic.g.hline, ATTR_PLAIN);
    for (double f : fa.ticks) {
        int c = int(std::lround(axis_place(fa, f)));
        if (c < 0 || c >= COLE_PX_COLS) continue;
        pic.put(axis, left + c, pic.g.tick_down, ATTR_PLAIN);
        put_centred(pic, axis + 1, left + c, tick_text(f, f >= 1 ? 1 : 0.1), ATTR_PLAIN, 0);
    }
    pic.text(axis + 2, 77, "KHz", ATTR_PLAIN);
}

}  // namespace

void cole_plot_cells(const COLE_PLOT& p, int page, int style, PLOT_CELLS* out) {
    for (auto& row : out->cell)
        for (auto& c : row) c = uint16_t(' ' | ATTR_PLAIN << 8);
    PICTURE pic{out, style, style == PLOT_ASCII ? kAsciiGlyphs : kScreenGlyphs};
    if (page == PLOT_PAGE_FREQUENCY) {
        title(pic, "|Z| and phase", p.title);
        frequency_page(pic, p);
    } else {
        title(pic, "Cole plot", p.title);
        cole_page(pic, p);
    }
    legend(pic, p);
    keys(pic, page);
}

std::vector<std::string> cole_plot_lines(const COLE_PLOT& p, int page) {
    PLOT_CELLS cells;
    cole_plot_cells(p, page, PLOT_ASCII, &cells);
    std::vector<std::string> lines;
    for (const auto& row : cells.cell) {
        std::string line;
        // A byte of the case text beyond ASCII prints as '?'.
        for (uint16_t c : row) line += char((c & 0xFF) < 0x80 ? (c & 0xFF) : '?');
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    return lines;
}
