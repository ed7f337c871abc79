// The Cole plot on the screen: points where their numbers put them, one
// scale on both axes, removed points and those far outside, the pages, the
// picture without colours, the print-out, and the screen given back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "console/dos_bios.h"
#include "imputil/core/config.h"
#include "imputil/model/fit_plot.h"
#include "platform/headless.h"
#include "platform/printer.h"
#include "tests/support/keyscript.h"
#include "tests/support/screen_picture.h"
#include "tests/support/tempdir.h"

namespace {

// 25 frequencies from 5 to 1000 kHz, log-spaced, as the log tables nearly are.
std::vector<double> sweep_khz() { return log_frequencies(5, 1000, 24); }

// A set measured exactly on its model, the fit being that model.
COLE_PLOT exact_set(const COLE_MODEL& m, const char* title = "0001") {
    // Points and curves come from the same model m, so a measured point off the drawn curve can
    // only be a plotting error, not a misfit.
    COLE_PLOT p;
    p.title = title;
    for (double f : sweep_khz()) {
        COLE_VALUE v = cole_model_delayed(m, f);
        // The last field is the removed flag. Tests that want a removed point set it afterwards by
        // index, which works because the points keep the order of the sweep: index 0 is 5 kHz and
        // index 24 is 1000 kHz.
        p.points.push_back({v.r, v.x, f, false});
    }
    cole_plot_curves(p, m);
    p.recf = m.rinf + m.rp;
    // The footer values are worked out here from the model instead of by a fit. For kBody, recf is
    // 400 + 600 = 1000, ricf is 400 * 1000 / 600 = 666.7 and fc is 54.4, the numbers the expected
    // pictures show.
    p.ricf = m.rinf * (m.rinf + m.rp) / m.rp;
    p.fc = 1 / m.tor;
    p.verdict = "GOOD";
    p.verdict_attr = ATTR_LGREEN;
    return p;
}

// R-infinity 400 and R0 1000 ohm, alpha 0.7, characteristic frequency 54.4 kHz, and a small delay
// as the last value. The expected pictures below are drawn from these numbers, so changing one
// means redrawing them all.
const COLE_MODEL kBody = {400, 600, 0.7, 1 / 54.4, 0.01};

// Runs the real display loop on the headless screen. A test queues keys and checks in the script,
// then shown() opens the plot and returns once the script's ESC has closed it. Each test gets its
// own fixture object and so starts with an empty script.
class ColeScreen : public ::testing::Test {
   protected:
    void SetUp() override {
        headless_reset();
        script.install();
    }
    // The plot as the operator opens it; check runs while it is shown.
    void shown(const COLE_PLOT& p, std::function<void()> check) {
        // The check and the ESC go behind whatever the test has queued already, so a test that
        // queues F first has its check run on the second page. The ESC must come last, because
        // show_cole_plot returns only when the operator leaves.
        script.check(std::move(check)).key(KEY_CODE_ESC);
        show_cole_plot(p);
        // Without this, a plot that closed early would leave the check unrun and the test would
        // pass having looked at nothing.
        EXPECT_TRUE(script.done());
    }
    KeyScript script;
};

// The kind of pixel a cell's half shows on the colour screen, by its colour.
int colour_of(int row, int col, bool upper) {
    uint8_t ch = screen_char(row, col), a = screen_attr(row, col);
    // The background is cut to three bits, so a half drawn as background can report only colours 0
    // to 7. A bright colour such as light green is found only where it is the foreground.
    int fg = a & 15, bg = (a >> 4) & 7;
    if (ch == 0xDB) return fg;
    // The upper half block paints its top in the foreground and leaves its bottom in the
    // background; the lower half block below is the reverse. That is how one cell carries two
    // pixels of different colours.
    if (ch == 0xDF) return upper ? fg : bg;
    if (ch == 0xDC) return upper ? bg : fg;
    // Letters, axis lines and blanks are not pixels and count as black, the same answer as an
    // unpainted half.
    return 0;
}

// The resistance scale as the screen writes it: the values of the tick
// labels on row 21 under the ticks on row 20, the first and the last.
struct SCALE {
    // A linear scale: the resistance at column c is r_at_col0 + c * ohm_per_col. Column 0 lies
    // left of the plot area, so r_at_col0 is an extrapolated value and may be negative.
    double r_at_col0, ohm_per_col;
};
// Takes the scale from what is on the screen and not from the plotting code, so an error in that
// code's own scale cannot hide itself. In the picture of kBody, 500 and 900 stand 40 columns
// apart, which gives 10 ohm per column.
SCALE read_scale() {
    std::vector<std::pair<int, double>> ticks;
    for (int c = COLE_LEFT; c < 80; c++) {
        // 0xC2 is the tick with a stem downwards. The R-infinity and R0 marks on the same row are
        // a different character and are passed over, since the text below them is not a plain tick
        // value.
        if (screen_char(20, c) != 0xC2) continue;
        int a = c, b = c;
        while (a > 0 && screen_char(21, a - 1) != ' ') a--;
        while (b < 79 && screen_char(21, b + 1) != ' ') b++;
        // A tick with a blank directly beneath it has no label to read. The two loops above have
        // then stopped at once or run into a neighbouring label, so a and b are not used.
        if (screen_char(21, c) == ' ') continue;
        ticks.push_back({c, std::atof(screen_text(21, a, b - a + 1).c_str())});
    }
    EXPECT_GE(ticks.size(), 3u) << screen_dump();
    // EXPECT_GE reports the failure but does not stop the test. This made-up scale keeps the next
    // lines from reading an empty list or dividing by zero when there is a single tick.
    if (ticks.size() < 2) return {0, 1};
    auto [c1, v1] = ticks.front();
    auto [c2, v2] = ticks.back();
    // The first and last ticks are used because labels stand on whole columns: the wider the span,
    // the less that rounding disturbs the slope.
    double s = (v2 - v1) / (c2 - c1);
    return {v1 - c1 * s, s};
}

TEST_F(ColeScreen, EveryMeasuredPointStandsWhereItsNumbersPutIt) {
    // The three arcs span 600, 20 and 2400 ohm, so the plot has to choose very different scales.
    // The last model has no delay.
    for (const COLE_MODEL& m : {kBody, COLE_MODEL{35, 20, 0.85, 1 / 120.0, 0.02}, COLE_MODEL{900, 2400, 0.6, 1 / 20.0, 0}}) {
        COLE_PLOT p = exact_set(m);
        shown(p, [&] {
            SCALE sc = read_scale();
            // The reactance's scale is the same; its 0 is the centre of the
            // bottom pixel row, above the resistance axis.
            auto x_of = [&](int row, bool upper) { return ((19 - row) * 2 + (upper ? 1 : 0)) * sc.ohm_per_col; };
            // A point counts as found when some light green pixel lies within one column's worth
            // of ohms of it in both directions. That leaves room for rounding to a pixel and for
            // ticks on whole columns. Points close together may share a pixel.
            for (const COLE_PLOT_POINT& q : p.points) {
                bool found = false;
                for (int row = 1; row <= 19 && !found; row++)
                    for (int col = COLE_LEFT; col < 80 && !found; col++)
                        for (bool upper : {true, false})
                            if (colour_of(row, col, upper) == ATTR_LGREEN &&
                                std::fabs(sc.r_at_col0 + col * sc.ohm_per_col - q.r) <= sc.ohm_per_col &&
                                std::fabs(x_of(row, upper) - q.x) <= sc.ohm_per_col)
                                found = true;
                EXPECT_TRUE(found) << q.khz << " kHz at " << q.r << ", " << q.x << "\n" << screen_dump();
            }
            // Each reactance tick label stands on the row of its value.
            for (int row = 1; row <= 19; row++) {
                // 0xB4 is a tick on the vertical axis, with its number to the left. The value
                // belongs to the lower half of the row: at 10 ohm per pixel, row 9 gives (19 - 9)
                // * 2 * 10 = 200.
                if (screen_char(row, COLE_LEFT - 1) != 0xB4) continue;
                double v = std::atof(screen_text(row, 0, COLE_LEFT - 1).c_str());
                EXPECT_NEAR(x_of(row, false), v, sc.ohm_per_col) << "row " << row << "\n" << screen_dump();
            }
        });
    }
}

// A semicircle (alpha 1, no delay) is drawn as one: read back through the
// scales every pixel of it lies on the circle, and its height in pixels,
// each half a cell, is half its width in cells.
TEST_F(ColeScreen, OneScaleOnBothAxesDrawsASemicircleAsASemicircle) {
    for (double rinf : {100.0, 400.0, 2000.0}) {
        // With rp at 1.5 times rinf the arc runs from rinf to 2.5 rinf, hence the centre at 1.75
        // and the radius of 0.75 used below. For 400 that is 400 to 1000 ohm, centre 700, radius
        // 300.
        COLE_PLOT p = exact_set({rinf, rinf * 1.5, 1.0, 1 / 50.0, 0});
        // The points and the model curve are taken out so that they cannot cover pixels of the
        // cyan arc, which is what gets measured.
        p.points.clear();
        p.model.clear();
        shown(p, [&] {
            SCALE sc = read_scale();
            double centre = rinf * 1.75, radius = rinf * 0.75;
            // Starting values beyond the screen, so that the first cyan pixel replaces all four.
            // If there is none, the width comes out as -81 and the checks after the loop fail.
            int left = 80, right = -1, top = 99, bottom = -1;
            for (int row = 1; row <= 19; row++)
                for (int col = COLE_LEFT; col < 80; col++)
                    for (bool upper : {true, false}) {
                        if (colour_of(row, col, upper) != ATTR_CYAN) continue;
                        // Counts pixel rows from the top: the upper half of row 1 is 0, the lower
                        // half of row 19 is 37. Reactance grows upwards, so x below is counted
                        // back from the bottom pixel row.
                        int j = (row - 1) * 2 + (upper ? 0 : 1);
                        left = std::min(left, col), right = std::max(right, col);
                        top = std::min(top, j), bottom = std::max(bottom, j);
                        double r = sc.r_at_col0 + col * sc.ohm_per_col;
                        double x = (COLE_PX_ROWS - 1 - j) * sc.ohm_per_col;
                        EXPECT_NEAR(std::hypot(r - centre, x), radius, 1.5 * sc.ohm_per_col)
                            << "row " << row << " col " << col << "\n" << screen_dump();
                    }
            int width = right - left, height = bottom - top;
            // At 10 ohm per column a radius of 300 is 60 columns wide and 30 pixel rows high.
            // Separate scales for the two axes would break this ratio even if both ends of the arc
            // were right.
            EXPECT_NEAR(height, width / 2.0, 1.0) << screen_dump();
            EXPECT_GT(width, 30) << "the arc fills the plot";
        });
    }
}

TEST_F(ColeScreen, ARemovedPointFarOutsideStandsAtTheEdgeWithItsValue) {
    COLE_PLOT p = exact_set(kBody);
    p.points[10].removed = true;
    // The value is about a hundred times R0. Were it allowed to set the scale, the whole arc would
    // shrink into a column or two.
    p.points[24] = {99999.9, 12.5, 1000, true};
    char label[16];
    // The label is built from the point's own frequency, 5 * 200^(10/24) = 45.5, which prints as
    // "45 kHz".
    snprintf(label, sizeof label, "%.0f kHz", p.points[10].khz);
    shown(p, [&] {
        std::string all;
        for (int row = 1; row <= 19; row++) all += screen_row(row);
        // A point off the plot has to give its resistance and reactance in words, because its
        // position no longer shows them. The removed point inside the plot needs just its
        // frequency.
        EXPECT_NE(all.find("1000 kHz: 99999.9, 12.5"), std::string::npos) << screen_dump();
        bool arrow = false;
        // 0x10 is the arrow pointing right. It is accepted on any plot row of the last column, so
        // this check does not depend on the scale chosen for the reactance.
        for (int row = 1; row <= 19; row++) arrow |= screen_char(row, 79) == 0x10 && screen_attr(row, 79) == ATTR_LRED;
        EXPECT_TRUE(arrow) << screen_dump();
        EXPECT_NE(all.find(label), std::string::npos) << screen_dump();
    });
}

// Letters used in the expected attribute pictures. The blank and '?' have no entry here, so how
// they are treated is up to screen_attrs_are.
const std::map<char, uint8_t> kLegend = {{'g', ATTR_LGREEN}, {'y', ATTR_YELLOW}, {'c', ATTR_CYAN}, {'l', ATTR_LRED},
                                          {'m', ATTR_LMAGENTA}, {'W', ATTR_WHITE}, {'R', ATTR_LCYAN}};

// A clean set: the points on the fitted curve, the arc down to R-infinity
// and R0, the scales, the legend and the keys.
TEST_F(ColeScreen, ACleanSet) {
    // The scale here is 10 ohm per column and per half row, so 100 ohm take ten columns across but
    // five rows upwards. The triangles mark 400 and 1000, the two ends of the arc.
    shown(exact_set(kBody, "0001 clean"), [] {
        EXPECT_TRUE(screen_is(R"(
-X(Ω)   Cole plot : 0001 clean                      ■ measured  ■ removed  ■ fit
      │
      │
      │
   300┤
      │
      │
      │
      │
   200┤
      │                           ▄▄▄▄▄▄▀▀▀▀▀█▄▄▄▄▄▄
      │                     ▄▄▄▀▀▀▀▀               ▀▀▀▄▄▄▄
      │                 ▄▄▄▀▀▀                           ▀▀▄▄▄
      │              ▄▄▀▀▀                                   ▀█▄
   100┤           ▄▀▀▀▀                                         ▀▀▄
      │          ▀▀█▀                                             ▀▄▄
      │          █▀                                                 ▀█
      │        ▄█                                                     █▄
      │       █▀                                                       ▀█
     0┤      █▀                                                         ▀█
      └──────▲─────────┬─────────┬─────────┬─────────┬─────────┬─────────▲──────
            400       500       600       700       800       900       1000
             R∞                                                          R0 R(Ω)
 Recf=1000.0Ω  Ricf= 666.7Ω  alpha=0.700  Fc=  54.4KHz  Quality : GOOD
 ESC return    F |Z| and phase    P print
)"));
        // Measured points and curves are all drawn with the same block characters, so the picture
        // above cannot tell them apart. Here green pixels lie over the yellow fit, and cyan
        // carries the arc on to both ends.
        EXPECT_TRUE(screen_attrs_are(R"(
        WWWWWWWWWWWWWWWWWWWWWW                      g           l          y









                                  yygyyg?????ygyygyy
                            yyg??gyc               ygy?yyy
                        yy??gc                           gy?yy
                     y???c                                   gyg
                  g???c                                         y?y
                 g?cc                                             g?c
                 cc                                                 cc
               cc                                                     cc
              cc                                                       cc
             cc                                                         cc
             R                                                           R

             RR                                                          RR
                                                                  gggg
 mmm           m                  m
)", kLegend));
    });
}

// One removed point inside the arc (45 kHz), one near its left end (802 kHz) and one far outside.
// The curves were computed before these changes and stay those of kBody, so the arc matches the
// clean picture. The verdict is set by hand: the tests cover its display, not how it is reached.
COLE_PLOT removed_set() {
    COLE_PLOT p = exact_set(kBody, "0002 removed");
    p.points[10].removed = true;
    p.points[23].removed = true;
    p.points[24] = {99999.9, 12.5, 1000, true};
    p.verdict = "CHECK";
    p.verdict_attr = ATTR_YELLOW;
    return p;
}

// Removed points labelled with their frequency, the one far outside at the
// edge with its value; F turns to |Z| and phase against frequency.
TEST_F(ColeScreen, ASetWithRemovedPointsAndItsFrequencyPage) {
    // Queued before shown() adds its own check, so this one sees the Cole plot as it opens. The F
    // after it turns the page, and the check passed to shown() then sees the frequency page.
    script.check([] {
        EXPECT_TRUE(screen_is(R"(
-X(Ω)   Cole plot : 0002 removed                    ■ measured  ■ removed  ■ fit
      │
      │
      │
   300┤
      │
      │
      │
      │
   200┤                                        45 kHz
      │                           ▄▄▄▄▄▄▀▀▀▀▀█▄▄▄▄▄▄    1000 kHz: 99999.9, 12.5
      │                     ▄▄▄▀▀▀▀▀               ▀▀▀▄▄▄▄
      │                 ▄▄▄▀▀▀                           ▀▀▄▄▄
      │              ▄▄▀▀▀                                   ▀█▄
   100┤           ▄▀▀▀▀                                         ▀▀▄
      │   802 kHz▀▀█▀                                             ▀▄▄
      │          █▀                                                 ▀█
      │        ▄█                                                     █▄
      │       █▀                                                       ▀█
     0┤      █▀                                                         ▀█     ►
      └──────▲─────────┬─────────┬─────────┬─────────┬─────────┬─────────▲──────
            400       500       600       700       800       900       1000
             R∞                                                          R0 R(Ω)
 Recf=1000.0Ω  Ricf= 666.7Ω  alpha=0.700  Fc=  54.4KHz  Quality : CHECK
 ESC return    F |Z| and phase    P print
)"));
    }).key('F');
    // The far point leaves this page twice, at the 1000 kHz column: its |Z| of about 100000 is
    // above the top, and its phase, atan(12.5 / 99999.9) or about 0.007 degrees, is below the
    // bottom. Frequency is logarithmic, a doubling taking about nine columns.
    shown(removed_set(), [] {
        EXPECT_TRUE(screen_is(R"(
|Z|(Ω)  |Z| and phase : 0002 removed                ■ measured  ■ removed  ■ fit
  1000┤                                                                      ▲
   900┤  ▀▀▀▀▀▀▀▀▄▄▄▄▄▄▄
      │                ▀▀▀▀▀▄▄▄▄▄
   800┤                         ▀▀▀█▄▄▄
   700┤                                ▀▀▀█▄▄▄
   600┤                                      ▀▀▀█▄▄▄▄
      │                                             ▀▀▀▀█▄▄▄▄
   500┤                                                     ▀▀▀▀▀▀▀▄▄▄▄▄▄▄▄
   400┤                                                                   ▀▀▀▀
Ph(°)
    20┤
      │
      │                                  ▄▄▄▄▄▄█▀▀▀▀▄▄▄▄▄▄▄
    15┤                           ▄▄▄▀▀▀▀▀                ▀▀▀▀█▄▄▄▄
      │                      ▄▄▄▄▀▀                               ▀▀▀▀█▄▄▄▄▄▄
    10┤                 ▄▄▄█▀▀                                              ▀▀
      │            ▄▄▄█▀▀
      │       ▄▄▄▀▀▀
     5┤  ▄█▀▀▀                                                               ▼
      └──┬────────┬────────┬───────────┬───────┬────────┬───────────┬────────┬──
         5        10       20          50     100      200         500      1000
                                                                             KHz
 Recf=1000.0Ω  Ricf= 666.7Ω  alpha=0.700  Fc=  54.4KHz  Quality : CHECK
 ESC return    F Cole plot    P print
)"));
    });
}

// Without colours measured, removed and fitted points have characters of
// their own.
TEST_F(ColeScreen, WithoutColoursEachKindHasItsCharacter) {
    // Has to be set before the plot is opened, since the page is drawn inside shown().
    headless_colour(false);
    shown(removed_set(), [] {
        // A cell now holds one character instead of two coloured halves, so the curves are
        // coarser. Where a point and a curve share a cell, the o or x is what shows.
        EXPECT_TRUE(screen_is(R"(
-X(Ω)   Cole plot : 0002 removed                    o measured  x removed  ∙ fit
      │
      │
      │
   300┤
      │
      │
      │
      │
   200┤                                        45 kHz
      │                           ∙∙o∙∙o∙∙o∙∙∙x∙∙o∙∙    1000 kHz: 99999.9, 12.5
      │                     ∙∙o∙∙o∙·               ∙o∙o∙∙∙
      │                 ∙∙o∙o·                           o∙o∙∙
      │              ∙o∙o·                                   o∙o
   100┤           oo∙o·                                         ∙o∙
      │   802 kHzx∙··                                             oo·
      │          ··                                                 ··
      │        ··                                                     ··
      │       ··                                                       ··
     0┤      ··                                                         ··     ►
      └──────▲─────────┬─────────┬─────────┬─────────┬─────────┬─────────▲──────
            400       500       600       700       800       900       1000
             R∞                                                          R0 R(Ω)
 Recf=1000.0Ω  Ricf= 666.7Ω  alpha=0.700  Fc=  54.4KHz  Quality : CHECK
 ESC return    F |Z| and phase    P print
)"));
        // White is the one attribute named here. It picks out the points, labels and end marks, so
        // the o and x stand out from the dots of the curves.
        EXPECT_TRUE(screen_attrs_are(R"(
        WWWWWWWWWWWWWWWWWWWWWWWW                    W           W          W








                                               WWWWWW
                                    W  W  W   W  W      WWWWWWWWWWWWWWWWWWWWWWW
                              W  W                  W W
                          W W                            W W
                      W W                                    W W
                  WW W                                           W
          WWWWWWWW                                                WW



                                                                               W
             W                                                           W

             WW                                                          WW
                                                                  WWWWW
 WWW           W                  W
)", kLegend));
    });
}

// ESC gives the screen back as it was, cell for cell, after both pages.
TEST_F(ColeScreen, EscGivesTheScreenBackCellForCell) {
    // Neighbouring cells differ in both letter and attribute, so a picture restored one row or
    // column off, or with its colours lost, does not compare equal. Row 1, column 0, for example,
    // holds 'H' with attribute 2.
    for (int row = 0; row < 25; row++)
        for (int col = 0; col < 80; col++) putcolchr(row, col, 'A' + (row * 7 + col) % 26, 1 + (row + col) % 15);
    std::string before;
    for (int row = 0; row < 25; row++)
        for (int col = 0; col < 80; col++) before += char(screen_char(row, col)), before += char(screen_attr(row, col));
    // Both cases of the letter are sent, and shown() adds the ESC behind them.
    script.key('F').key('f');
    shown(removed_set(), [] {});
    std::string after;
    for (int row = 0; row < 25; row++)
        for (int col = 0; col < 80; col++) after += char(screen_char(row, col)), after += char(screen_attr(row, col));
    // Compared as a plain truth value so that a failure prints the screen and not two strings of
    // 4000 bytes each.
    EXPECT_TRUE(before == after) << screen_dump();
}

// P prints the page shown on the configured printer: the same picture in
// plain ASCII, 80 columns, one print-out.
TEST_F(ColeScreen, PPrintsThePageInPlainAscii) {
    TempDir dir;
    std::string out = dir.path() + "/lpt1.out";
    const char* old = getenv("KAVREN_LPT1");
    // Copied before setenv, which may invalidate the pointer getenv returned. After that, old
    // serves only to tell whether the variable was set at all.
    std::string saved = old ? old : "";
    setenv("KAVREN_LPT1", out.c_str(), 1);
    Deft_Conf.printer = 0;
    // Prints the Cole plot, turns the page and prints the frequency page, so two print-outs go
    // into the same file.
    script.key('P').key('F').key('P');
    shown(removed_set(), [] {});
    // The printer is closed before the file is read, so that no output is still held back when the
    // text is examined.
    lpt_close(0);
    if (old) setenv("KAVREN_LPT1", saved.c_str(), 1);
    else unsetenv("KAVREN_LPT1");

    std::ifstream in(out, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each print-out ends with the toolkit's NUL.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\0'), 2) << text;
    // The NULs have to go before the text is split. The one ending the first print-out would
    // otherwise stand at the start of the second's first line and fail both the character check
    // and the heading check.
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    std::vector<std::string> lines;
    std::istringstream split(text);
    // Splitting at the CR leaves the LF at the end of each piece, where the next line takes it
    // off.
    for (std::string line; std::getline(split, line, '\r');) {
        if (!line.empty() && line.back() == '\n') line.pop_back();  // each line ends LF CR
        lines.push_back(line);
    }
    // Two pages of 25 rows. This must stop the test on failure, because lines[0] and lines[25] are
    // read below.
    ASSERT_GE(lines.size(), 50u) << text;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 80u) << line;
        // Block and line characters from the screen lie above 127 and fail here whether char is
        // signed or not: as signed values they are negative.
        for (char c : line) EXPECT_TRUE(c >= 32 && c < 127) << int(c) << " in " << line;
    }
    // "ohm" is two characters longer than the sign it replaces and uses up two of the blanks after
    // it, so the title still starts in column 8.
    EXPECT_EQ(lines[0].rfind("-X(ohm) Cole plot : 0002 removed", 0), 0u) << lines[0];
    EXPECT_NE(text.find("1000 kHz: 99999.9, 12.5"), std::string::npos) << text;
    EXPECT_NE(text.find("Recf=1000.0 ohm  Ricf= 666.7 ohm  alpha=0.700"), std::string::npos) << text;
    EXPECT_EQ(lines[25].rfind("|Z|(ohm)", 0), 0u) << lines[25];
    for (const char* mark : {"o", "x", "*", "."}) EXPECT_NE(text.find(mark), std::string::npos) << mark;
}

}  // namespace
