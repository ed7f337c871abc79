// One set's SVG read back: where the points and labels of the Cole plot
// land when removed points lie far out or crowd together, and the plot of a
// set without a model.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "imputil/report/report.h"

namespace {

// The Cole plot's area in the SVG.
constexpr double LEFT = 64, TOP = 32, WIDTH = 360, HEIGHT = 308;

struct BOX {
    double left, top, right, bottom;
};
bool overlap(const BOX& a, const BOX& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool in_cole_box(double x, double y) {
    return x >= LEFT - 0.1 && x <= LEFT + WIDTH + 0.1 && y >= TOP - 0.1 && y <= TOP + HEIGHT + 0.1;
}

std::vector<float> log25() {
    std::vector<float> f;
    for (int i = 0; i < 25; i++) f.push_back(float(std::lround(5 * std::pow(200.0, i / 24.0))));
    return f;
}

// A fitted set of the model's own values at 25 frequencies; `removed` lists
// points taken out of the fit, each with the impedance it is to have (0: its
// own).
REPORT_SET fitted_set(const std::vector<std::pair<int, double>>& removed,
                      const std::vector<float>& freqs = log25()) {
    REPORT_SET s;
    s.fitted = s.fittable = true;
    s.fit = FIT_RESULT{};
    FIT_RESULT& f = s.fit;
    f.status = 1;
    f.rinf = 400, f.rp = 200, f.alpha = 0.8f, f.tor = 0.02f, f.td = 0.01f;
    f.points = int(freqs.size());
    f.stages = 1;
    for (int i = 0; i < f.points; i++) {
        FIT_POINT& p = f.point[i];
        p.freq = freqs[size_t(i)];
        COLE_VALUE v = cole_model_delayed(s.model(), p.freq);
        p.impedance = float(v.z), p.phase = float(v.phase), p.in_use = 1;
    }
    f.points_used = f.points;
    for (auto [i, z] : removed) {
        f.point[i].in_use = 0;
        if (z > 0) f.point[i].impedance = float(z);
        f.points_used--;
    }
    return s;
}

// The Cole plot's part of the SVG: up to the magnitude plot's background.
std::string cole_part(const std::string& svg) {
    size_t end = svg.find("<rect x=\"524.0\"");
    return svg.substr(0, end);
}

std::vector<std::pair<double, double>> circles(const std::string& svg) {
    std::vector<std::pair<double, double>> v;
    std::regex re("<circle cx=\"([-0-9.]+)\" cy=\"([-0-9.]+)\" r=\"3\"");
    for (std::sregex_iterator it(svg.begin(), svg.end(), re), e; it != e; ++it)
        v.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
    return v;
}

struct LABEL {
    BOX box;
    std::string text;
};
// Labels with their boxes as they are laid out (10 units high, 5.8 per
// character of text).
std::vector<LABEL> labels(const std::string& svg) {
    std::vector<LABEL> v;
    std::regex re("<text class=\"label\" x=\"([-0-9.]+)\" y=\"([-0-9.]+)\"[^>]*>([^<]*)</text>");
    for (std::sregex_iterator it(svg.begin(), svg.end(), re), e; it != e; ++it) {
        double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        std::string t = (*it)[3];
        size_t chars = 0;
        for (unsigned char c : t) chars += (c & 0xC0) != 0x80;
        v.push_back({{x, y + 2 - 10, x + 5.8 * double(chars), y + 2}, t});
    }
    return v;
}

TEST(ReportSvg, AFarRemovedPointLeavesTheAxesToTheUsedPointsAndStandsAtTheEdge) {
    for (double far : {99999.9, 1e30}) {
        SCOPED_TRACE(far);
        REPORT_SET set = fitted_set({{20, far}});
        std::string svg = cole_part(report_svg(set));
        // The used points spread over the plot instead of a corner of it.
        auto dots = circles(svg);
        ASSERT_EQ(dots.size(), 24u);
        double lo = 1e9, hi = -1e9;
        for (auto [x, y] : dots) {
            EXPECT_TRUE(in_cole_box(x, y)) << x << "," << y;
            lo = std::min(lo, x), hi = std::max(hi, x);
        }
        EXPECT_GT(hi - lo, WIDTH / 2);
        // Short tick labels only.
        std::regex tick("<text x=\"[-0-9.]+\" y=\"[-0-9.]+\" text-anchor=\"(?:middle|end)\">([^<]*)</text>");
        for (std::sregex_iterator it(svg.begin(), svg.end(), tick), e; it != e; ++it)
            EXPECT_LE((*it)[1].length(), 7u) << (*it)[1];
        // The far point: a mark at the edge, its frequency and value in its label.
        std::regex beyond("<path class=\"beyond\" d=\"M([-0-9.]+) ([-0-9.]+)");
        std::smatch m;
        ASSERT_TRUE(std::regex_search(svg, m, beyond)) << svg;
        double tx = std::stod(m[1]), ty = std::stod(m[2]);  // the mark's tip, outwards
        EXPECT_TRUE(tx >= LEFT - 6 && tx <= LEFT + WIDTH + 6 && ty >= TOP - 6 && ty <= TOP + HEIGHT + 6)
            << tx << "," << ty;
        auto ls = labels(svg);
        ASSERT_EQ(ls.size(), 1u);
        char head[32];
        snprintf(head, sizeof head, "%.0f kHz: ", double(set.fit.point[20].freq));
        EXPECT_EQ(ls[0].text.rfind(head, 0), 0u) << ls[0].text;
        EXPECT_NE(ls[0].text.find(far > 1e6 ? "e+" : "99"), std::string::npos) << ls[0].text;
    }
}

TEST(ReportSvg, LabelsOfRemovedPointsOverlapNothingAndTheRestAreListed) {
    // Points of every kHz from 40 to 79, close together on the arc, and every
    // other one removed: more labels than there is room for.
    std::vector<float> freqs;
    for (int f = 40; f < 80; f++) freqs.push_back(float(f));
    std::vector<std::pair<int, double>> removed;
    for (int i = 0; i < 40; i += 2) removed.push_back({i, 0});
    std::string full = report_svg(fitted_set(removed, freqs));
    std::string svg = cole_part(full);
    auto ls = labels(svg);
    auto dots = circles(svg);
    for (size_t a = 0; a < ls.size(); a++) {
        EXPECT_TRUE(in_cole_box(ls[a].box.left, ls[a].box.top) && in_cole_box(ls[a].box.right, ls[a].box.bottom))
            << ls[a].text;
        for (size_t b = a + 1; b < ls.size(); b++)
            EXPECT_FALSE(overlap(ls[a].box, ls[b].box)) << ls[a].text << " / " << ls[b].text;
        for (auto [x, y] : dots)
            EXPECT_FALSE(overlap(ls[a].box, {x - 3, y - 3, x + 3, y + 3})) << ls[a].text;
    }
    // Each removed frequency is labelled or listed below the plot.
    std::smatch m;
    std::string listed;
    if (std::regex_search(full, m, std::regex("<text class=\"unlabelled\"[^>]*>Not labelled: ([^<]*)</text>")))
        listed = m[1];
    EXPECT_LT(ls.size(), removed.size()) << "the crowded arc leaves some without room";
    EXPECT_FALSE(listed.empty());
    const FIT_RESULT& f = fitted_set(removed, freqs).fit;
    for (auto [i, z] : removed) {
        char name[16];
        snprintf(name, sizeof name, "%.0f", double(f.point[i].freq));
        bool labelled = false;
        for (const LABEL& l : ls) labelled |= l.text == std::string(name) + " kHz";
        bool in_list = std::regex_search(listed, std::regex(std::string("(^|, )") + name + "(,| kHz)"));
        EXPECT_NE(labelled, in_list) << name << " labelled once: on the plot or in the list";
    }
}

TEST(ReportSvg, ASetWithoutAModelShowsItsMeasuredPointsOnly) {
    REPORT_SET s;
    s.fittable = false;
    for (int f : {25, 50, 100, 200, 400, 800, 1000}) {
        FIT_POINT p{};
        p.freq = float(f), p.impedance = 500 - 0.1f * float(f), p.phase = 5, p.in_use = 1;
        s.measured.push_back(p);
    }
    ASSERT_TRUE(s.shown());
    ASSERT_FALSE(s.plotted());
    std::string svg = report_svg(s);
    EXPECT_NE(svg.find("Cole plot, measured points only"), std::string::npos);
    EXPECT_EQ(circles(svg).size(), 3 * 7u + 1);  // in each of the three plots, and the legend's
    EXPECT_EQ(svg.find("<polyline"), std::string::npos) << "no model is drawn";
}

}  // namespace
