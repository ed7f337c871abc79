// The body indices of a fit: their values against the tissue's own, and
// their standard errors against the scatter of a few hundred noisy sweeps of
// it, each fitted by the engine (as the standard errors of Recf and Ricf).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "imputil/model/body_index.h"
#include "imputil/model/model2.h"
#include "quality_spectrum.h"

namespace {

// The tissue's indices from its own Cole model, without the delay.
void tissue_indices(const TISSUE& t, double* out) {
    double rinf = t.recf * t.ricf / (t.recf + t.ricf), rp = t.recf - rinf;
    auto z = [&](double khz) { return rinf + rp / (1.0 + std::pow(std::complex<double>(0, khz / t.fc), t.alpha)); };
    out[0] = -std::arg(z(50)) * 180 / 3.14159265358979323846;
    out[1] = std::abs(z(200)) / std::abs(z(5));
    out[2] = t.recf / rinf;
}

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

TEST(BodyIndex, ValuesAndStandardErrorsMatchTheTissueAndTheScatterOfReplicates) {
    struct CASE {
        const char* name;
        TISSUE tissue;
        SWEEP_NOISE noise;
    };
    const CASE cases[] = {
        {"the simulator's tissue and noise", TISSUE{}, {}},
        {"a wetter body, 0.3 % and 0.15 degrees", TISSUE{450, 1100, 0.75, 60, 0.01, 0.3}, {0.3, 0.15}},
    };
    for (const CASE& c : cases) {
        std::mt19937 rng(23);
        std::vector<double> f = spectrum25(), Z, ph;
        double truth[3];
        tissue_indices(c.tissue, truth);
        STATS s[3];
        static FIT_RESULT fit;
        for (int k = 0; k < 400; k++) {
            sim_sweep(c.tissue, ARTEFACTS{}, c.noise, f, rng, Z, ph);
            QUALITY q;
            ASSERT_TRUE(fit_and_assess(f, Z, ph, q, &fit));
            BODY_INDEX b = body_index_of(fit, q);
            ASSERT_TRUE(b.ok && b.se_ok) << c.name;
            s[0].add(b.phase50_deg, b.se_phase50_deg, truth[0]);
            s[1].add(b.z200_z5, b.se_z200_z5, truth[1]);
            s[2].add(b.r0_rinf, b.se_r0_rinf, truth[2]);
        }
        const char* names[3] = {"phase50", "z200/z5", "R0/Rinf"};
        for (int i = 0; i < 3; i++) {
            // The mean of 400 replicates is within a few of their standard
            // errors of the truth: the indices carry no bias of the fit's.
            EXPECT_NEAR(s[i].sum / s[i].n, truth[i], 4 * s[i].sd() / std::sqrt(s[i].n) + 1e-3 * truth[i])
                << c.name << ": " << names[i];
            EXPECT_NEAR(s[i].se / s[i].n, s[i].sd(), 0.25 * s[i].sd()) << c.name << ": " << names[i];
            // A standard error a quarter short covers +-1.47 SD, 86 % of the
            // replicates: the least that allowance above leaves.
            EXPECT_GE(s[i].covered / s[i].n, 0.85) << c.name << ": " << names[i];
            EXPECT_LE(s[i].covered / s[i].n, 0.98) << c.name << ": " << names[i];
        }
    }
}

// A model without a finite R-infinity gives no indices rather than numbers
// that are none; a fit without a covariance gives the indices alone.
TEST(BodyIndex, NoIndicesWhereTheModelGivesNone) {
    QUALITY q;
    EXPECT_FALSE(body_index(QUALITY_FIT{0, 500, 0.7, 0.02, 0, 0}, q).ok);
    EXPECT_FALSE(body_index(QUALITY_FIT{NAN, 500, 0.7, 0.02, 0, 0}, q).ok);
    BODY_INDEX b = body_index(QUALITY_FIT{300, 300, 0.7, 0.02, 0, 0}, q);
    EXPECT_TRUE(b.ok);
    EXPECT_FALSE(b.se_ok);
    EXPECT_DOUBLE_EQ(b.r0_rinf, 2.0);
}

}  // namespace
