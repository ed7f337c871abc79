// The standard errors against a Monte-Carlo: a few hundred noisy sweeps of
// one known tissue, each fitted by the engine; the mean reported error of
// Recf, Ricf and Td against the replicates' scatter, and the coverage of the
// true values by +-1.96 SE. Then what a removed outlier and an exact
// spectrum do to them.
#include <gtest/gtest.h>

#include <cmath>

#include "quality_spectrum.h"

namespace {

struct STATS {
    double n = 0, sum = 0, sum2 = 0, se = 0, covered = 0;
    void add(double v, double s, double truth) {
        n++;
        sum += v;
        sum2 += v * v;
        se += s;
        covered += std::fabs(v - truth) <= 1.96 * s;
    }
    double sd() const { return std::sqrt((sum2 - sum * sum / n) / (n - 1)); }
};

TEST(QualityUncertainty, StandardErrorsMatchTheScatterOfReplicates) {
    struct CASE {
        const char* name;
        SWEEP_NOISE noise;
        bool fifty;
    };
    const CASE cases[] = {
        {"the simulator's noise", {}, false},
        {"0.3 % and 0.15 degrees", {0.3, 0.15}, false},
        {"0.3 % and 0.15 degrees, 50 points", {0.3, 0.15}, true},
    };
    TISSUE t;
    for (const CASE& c : cases) {
        std::mt19937 rng(11);
        std::vector<double> f = c.fifty ? spectrum50() : spectrum25(), Z, ph;
        STATS recf, ricf, td;
        for (int k = 0; k < 400; k++) {
            sim_sweep(t, ARTEFACTS{}, c.noise, f, rng, Z, ph);
            QUALITY q;
            static FIT_RESULT fit;
            ASSERT_TRUE(fit_and_assess(f, Z, ph, q, &fit));
            ASSERT_TRUE(q.se_ok) << q.se_note;
            recf.add(fit.recf, q.se_recf, t.recf);
            ricf.add(fit.ricf, q.se_ricf, t.ricf);
            td.add(fit.td * 1000, q.se_td_ns, t.delay * 1000);
        }
        for (const STATS* s : {&recf, &ricf, &td}) {
            const char* what = s == &recf ? "Recf" : s == &ricf ? "Ricf" : "Td";
            // Td's error is that of the engine's own estimate, the slope of
            // the upper phases: within a fifth of its scatter.
            EXPECT_NEAR(s->se / s->n, s->sd(), (s == &td ? 0.20 : 0.25) * s->sd()) << c.name << ": " << what;
            EXPECT_GE(s->covered / s->n, 0.90) << c.name << ": " << what;
            EXPECT_LE(s->covered / s->n, 0.98) << c.name << ": " << what;
        }
    }
}

// A reading the fit removed is no part of the others' noise: an 8 % outlier
// leaves se_ricf within 1.5 times that of the same sweep without it. An
// exact spectrum keeps the data file's rounding as its noise.
TEST(QualityUncertainty, ARemovedOutlierAndAnExactSpectrum) {
    TISSUE t;
    std::mt19937 rng(21);
    int near = 0, fitted = 0;
    std::string example;
    for (int k = 0; k < 20; k++) {
        std::vector<double> f = spectrum25(), Z, ph;
        sim_sweep(t, ARTEFACTS{}, SWEEP_NOISE{0.1, 0.05}, f, rng, Z, ph);
        QUALITY clean, bad;
        ASSERT_TRUE(fit_and_assess(f, Z, ph, clean));
        size_t at = 4 + size_t(k) % 16;
        Z[at] = std::round(Z[at] * 1.08 * 10) / 10;
        ASSERT_TRUE(fit_and_assess(f, Z, ph, bad));
        if (!clean.se_ok || !bad.se_ok || bad.removed_khz.empty()) continue;
        fitted++;
        bool ok = bad.se_ricf <= 1.5 * clean.se_ricf;
        near += ok;
        if (!ok && example.empty())
            example = std::to_string(f[at]) + " kHz: " + std::to_string(bad.se_ricf) + " against " + std::to_string(clean.se_ricf);
    }
    EXPECT_GE(fitted, 15);
    EXPECT_EQ(near, fitted) << example;

    t.noise = 0;
    std::vector<double> f = spectrum25(), Z, ph;
    sim_sweep(t, ARTEFACTS{}, SWEEP_NOISE{}, f, rng, Z, ph);
    QUALITY exact;
    ASSERT_TRUE(fit_and_assess(f, Z, ph, exact));
    ASSERT_TRUE(exact.se_ok) << exact.se_note;
    // 0.1 ohm and 0.1 degree, rounded: some 0.03 of each.
    EXPECT_GT(exact.se_recf, 0.005);
    EXPECT_GT(exact.se_ricf, 0.05);
    EXPECT_GT(exact.se_td_ns, 0.01);
}

}  // namespace
