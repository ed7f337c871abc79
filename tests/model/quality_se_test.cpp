// The standard errors against a Monte-Carlo: a few hundred noisy sweeps of
// one known tissue, each fitted by the engine; the mean reported error of
// Recf and Ricf against the replicates' scatter, and the coverage of the
// true values by +-1.96 SE.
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
        STATS recf, ricf;
        for (int k = 0; k < 400; k++) {
            sim_sweep(t, ARTEFACTS{}, c.noise, f, rng, Z, ph);
            QUALITY q;
            ASSERT_TRUE(fit_and_assess(f, Z, ph, q));
            ASSERT_TRUE(q.se_ok) << q.se_note;
            recf.add(Re, q.se_recf, t.recf);
            ricf.add(Ri, q.se_ricf, t.ricf);
        }
        for (const STATS* s : {&recf, &ricf}) {
            const char* what = s == &recf ? "Recf" : "Ricf";
            EXPECT_NEAR(s->se / s->n, s->sd(), 0.25 * s->sd()) << c.name << ": " << what;
            EXPECT_GE(s->covered / s->n, 0.90) << c.name << ": " << what;
            EXPECT_LE(s->covered / s->n, 0.98) << c.name << ": " << what;
        }
    }
}

}  // namespace
