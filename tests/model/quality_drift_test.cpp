// Readings that drift during the sweep, against ordinary sweeps, over random
// bodies on every table.
#include <gtest/gtest.h>

#include <string>

#include "quality_spectrum.h"

namespace {

// 100 random bodies per case, half drifting up and half down: ordinary
// sweeps never take a drift, 2 % at 0.1 % noise and 3 % at 0.3 % are told.
TEST(QualityDrift, ToldFromOrdinarySweepsOverRandomBodies) {
    struct CASE {
        double drift, noise;
        int least_not_good;  // of 100; -1: ordinary sweeps, no drift reason in 99
    };
    const CASE cases[] = {{0, 0.1, -1}, {0, 0.3, -1}, {2, 0.1, 90}, {3, 0.3, 80}};
    for (const CASE& c : cases) {
        for (const SWEEP_TABLE& tab : SWEEP_TABLES) {
            std::mt19937 rng(9);
            std::vector<double> f = tab.khz(), Z, ph;
            int good = 0, drift = 0;
            std::string example;
            for (int k = 0; k < 100; k++) {
                TISSUE t = random_body(rng);
                ARTEFACTS a;
                a.drift_pct = (k % 2 ? -1 : 1) * c.drift;
                sim_sweep(t, a, SWEEP_NOISE{c.noise, c.noise / 2}, f, rng, Z, ph);
                QUALITY q;
                ASSERT_TRUE(fit_and_assess(f, Z, ph, q));
                good += q.verdict == QUALITY_GOOD;
                drift += q.kk_drift;
                if ((c.drift > 0) == (q.verdict == QUALITY_GOOD) && example.empty()) example = quality_line(q, 200);
            }
            std::string name = std::to_string(c.drift) + " % at " + std::to_string(c.noise) + " %, " + tab.name;
            if (c.least_not_good < 0) {
                EXPECT_LE(drift, 1) << name << ", e.g. " << example;
                EXPECT_GE(good, 98) << name << ", e.g. " << example;
            } else {
                EXPECT_GE(100 - good, c.least_not_good) << name << ", e.g. " << example;
            }
        }
    }
}

}  // namespace
