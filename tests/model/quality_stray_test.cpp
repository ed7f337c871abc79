// The capacitance across the leads: its estimate and what the verdict makes
// of it, over random bodies on the sweep tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "quality_spectrum.h"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

bool has_reason(const QUALITY& q, const std::string& part) {
    for (const std::string& r : q.reasons)
        if (r.find(part) != std::string::npos) return true;
    return false;
}

// 100 random bodies per case: ordinary sweeps never take a stray, 100 pF
// is caught on the sweeps to 500 kHz, where it leaves least trace, and
// measured to within 15 % (median) at the lower noise. 50 pF is often too
// little to tell from a longer delay: a fit left GOOD under it has its Ricf
// within 2 ± of the body's (median), the ± taking in what the capacitance
// may have moved.
TEST(StrayCapacitance, MeasuredAndCaughtOverRandomBodies) {
    struct CASE {
        double pf, noise;
        const SWEEP_TABLE* table;
    };
    std::vector<CASE> cases;
    for (const SWEEP_TABLE& t : SWEEP_TABLES)
        for (double noise : {0.1, 0.3}) cases.push_back({0, noise, &t});
    for (const SWEEP_TABLE& t : SWEEP_TABLES)
        for (double noise : {0.1, 0.3}) cases.push_back({50, noise, &t});
    for (int t = 0; t < 2; t++)  // the tables to 500 kHz
        for (double noise : {0.1, 0.3}) cases.push_back({100, noise, &SWEEP_TABLES[t]});
    for (const CASE& c : cases) {
        std::mt19937 rng(5);
        std::vector<double> f = c.table->khz(), Z, ph, est, off;
        int good = 0, stray = 0;
        std::string example, far;
        for (int k = 0; k < 100; k++) {
            TISSUE t = random_body(rng);
            ARTEFACTS a;
            a.stray_pf = c.pf;
            sim_sweep(t, a, SWEEP_NOISE{c.noise, c.noise / 2}, f, rng, Z, ph);
            QUALITY q;
            ASSERT_TRUE(fit_and_assess(f, Z, ph, q));
            good += q.verdict == QUALITY_GOOD;
            stray += has_reason(q, "stray capacitance about");
            if (q.stray_done) est.push_back(q.stray_pf);
            if (q.verdict == QUALITY_GOOD && q.se_ok) {
                off.push_back(std::fabs(q.ricf - t.ricf) / q.se_ricf);
                if (off.back() > 2 && far.empty())
                    far = std::to_string(q.ricf) + " +- " + std::to_string(q.se_ricf) + " against " + std::to_string(t.ricf);
            }
            bool right = c.pf > 0 ? q.verdict != QUALITY_GOOD : !q.stray;
            if (!right && example.empty()) example = quality_line(q, 200);
        }
        std::string name = std::to_string(int(c.pf)) + " pF, " + std::to_string(c.noise) + " %, " + c.table->name;
        if (c.pf == 0) {
            EXPECT_LE(stray, 1) << name << ", e.g. " << example;
            EXPECT_GE(good, 98) << name;
        } else if (c.pf < 100) {
            EXPECT_LE(median(off), 2.0) << name << " (" << off.size() << " GOOD), e.g. " << far;
        } else {
            EXPECT_LE(good, 10) << name << ", e.g. " << example;
            EXPECT_GE(stray, 90) << name;
            if (c.noise < 0.2) {
                EXPECT_NEAR(median(est), c.pf, 0.15 * c.pf) << name;
            }
        }
    }
}

// A large capacitance whose upper end the fit took away: REPEAT; and the
// reason in the operator's words.
TEST(StrayCapacitance, MostOfTheUpperEndRemovedIsRepeat) {
    std::mt19937 rng(8);
    TISSUE t;
    t.noise = 0;
    ARTEFACTS a;
    a.stray_pf = 3000;
    std::vector<double> f = spectrum25(), Z, ph;
    int repeat = 0;
    std::string example;
    for (int k = 0; k < 20; k++) {
        sim_sweep(t, a, SWEEP_NOISE{0.1, 0.05}, f, rng, Z, ph);
        QUALITY q;
        ASSERT_TRUE(fit_and_assess(f, Z, ph, q));
        repeat += q.verdict == QUALITY_REPEAT && q.stray_upper_removed;
        if (example.empty()) example = quality_line(q, 200);
    }
    EXPECT_GE(repeat, 18) << example;

    a.stray_pf = 100;
    sim_sweep(t, a, SWEEP_NOISE{0.1, 0.05}, spectrum25_500(), rng, Z, ph);
    QUALITY q;
    ASSERT_TRUE(fit_and_assess(spectrum25_500(), Z, ph, q));
    char want[120];
    snprintf(want, sizeof want, "stray capacitance about %.0f pF: Ricf %.1f %% low; shorten or separate the leads",
             q.stray_pf, q.stray_ricf_pct);
    EXPECT_TRUE(has_reason(q, want)) << quality_line(q, 200);
    EXPECT_NEAR(q.ricf_no_stray, t.ricf, 0.03 * t.ricf);
    EXPECT_NEAR(q.recf_no_stray, t.recf, 0.01 * t.recf);
}

}  // namespace
