// The quality assessment: the lin-KK test on spectra whose answer is known,
// the verdict on the simulated analyzer's artefacts, and the propagation.
// The standard errors against a Monte-Carlo are in quality_se_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "quality_spectrum.h"

namespace {

// Marks each point as used and goes straight from the sweep to the assessment, so a test sees
// lin_kk_test or assess_quality without the engine's own removals in between. f sets the length: Z
// and ph must be at least as long.
std::vector<QUALITY_POINT> points_of(const std::vector<double>& f, const std::vector<double>& Z,
                                     const std::vector<double>& ph) {
    std::vector<QUALITY_POINT> p;
    for (size_t i = 0; i < f.size(); i++) p.push_back({f[i], Z[i], ph[i], true});
    return p;
}

// Matches a part of any one reason, so a test can leave out the measured numbers in the text. With
// no reasons it is false; an empty part would match the first reason there is.
bool has_reason(const QUALITY& q, const std::string& part) {
    for (const std::string& r : q.reasons)
        if (r.find(part) != std::string::npos) return true;
    return false;
}

// The three sweeps share one generator, and sim_sweep draws twice per point even at zero noise. An
// added or moved sweep therefore changes the noise of those after it.
TEST(LinKK, ColeSpectrumPassesAtTheNoiseLevelAndADriftFails) {
    TISSUE t;
    std::mt19937 rng(7);
    std::vector<double> f = spectrum50(), Z, ph;
    // Noise 0.2 % of |Z| and 0.1 degree: the residuals are the noise.
    sim_sweep(t, ARTEFACTS{}, SWEEP_NOISE{0.2, 0.1}, f, rng, Z, ph);
    QUALITY clean;
    lin_kk_test(points_of(f, Z, ph), clean);
    ASSERT_TRUE(clean.kk_done);
    EXPECT_GT(clean.kk_rms_pct, 0.08);
    EXPECT_LT(clean.kk_rms_pct, 0.25);
    // noise_mag is a fraction, noise_deg is in degrees. The expected percentage is the sweep's 0.2
    // plus 0.3 ohm in some 600, which is 0.05: 0.25 in all, so 0.17 to 0.33 passes.
    EXPECT_NEAR(clean.noise_mag * 100, 0.2 + 0.3 / 600 * 100, 0.08);
    EXPECT_NEAR(clean.noise_deg, 0.1, 0.04);
    EXPECT_FALSE(clean.kk_outlier);
    EXPECT_FALSE(clean.kk_drift);
    EXPECT_GE(clean.kk_elements, 3);

    // Without noise only the file's rounding is left.
    t.noise = 0;
    sim_sweep(t, ARTEFACTS{}, SWEEP_NOISE{}, f, rng, Z, ph);
    QUALITY exact;
    lin_kk_test(points_of(f, Z, ph), exact);
    EXPECT_LT(exact.kk_rms_pct, 0.05);

    ARTEFACTS drift;
    drift.drift_pct = 4;
    t.noise = 0.3;
    sim_sweep(t, drift, SWEEP_NOISE{}, f, rng, Z, ph);
    QUALITY drifted;
    lin_kk_test(points_of(f, Z, ph), drifted);
    EXPECT_TRUE(drifted.kk_drift);
    // The bound follows the rounding floor measured above. With exact at its limit of 0.05 the
    // drifted residual must exceed 0.35 %; the added 0.2 keeps the bound meaningful if the floor
    // is near zero.
    EXPECT_GT(drifted.kk_rms_pct, 3 * exact.kk_rms_pct + 0.2);
}

TEST(LinKK, TooFewOrUnreadablePointsAreNotTested) {
    std::vector<QUALITY_POINT> four = {{5, 600, 2, true}, {50, 550, 8, true}, {500, 450, 5, true}, {1000, 430, 4, true}};
    QUALITY q;
    lin_kk_test(four, q);
    EXPECT_FALSE(q.kk_done);
    // Five points now, but still four readable ones. A zero reading does not by itself stop the
    // test: a full sweep with one such reading is still tested, in
    // AZeroReadingIsNamedAndTheRestJudged.
    four.push_back({100, 0, 0, true});  // a zero reading
    lin_kk_test(four, q);
    EXPECT_FALSE(q.kk_done);
}

// Each artefact of the simulated analyzer with its own reason, and
// ordinary sweeps GOOD, over 100 sweeps each.
TEST(QualityVerdict, OrdinarySweepsAreGoodAndEachArtefactHasItsReason) {
    struct CASE {
        const char* name;
        ARTEFACTS a;
        SWEEP_NOISE noise;
        bool fifty;
        const char* reason;  // nullptr: GOOD expected
        // Last and with a default, so that a row names a body only where it differs from the
        // standard one.
        TISSUE t = TISSUE{};
    };
    TISSUE lean, large;
    lean.recf = 400, lean.ricf = 900, lean.alpha = 0.65, lean.fc = 60;
    large.recf = 800, large.ricf = 2000, large.alpha = 0.8, large.fc = 25;
    // A sharp arc, as some subjects' are: the lin-KK test must follow it to
    // the noise before it judges the spectrum.
    TISSUE sharp = TISSUE{};
    sharp.recf = 500, sharp.ricf = 1100, sharp.alpha = 0.87, sharp.fc = 50;
    ARTEFACTS none, stray, up, down, outlier, top;
    stray.stray_pf = 100;
    up.drift_pct = 3;
    down.drift_pct = -3;
    // Outliers are given by frequency, in kHz, and must be points of the table swept: 45 is entry
    // 10 of the 25-point table and 1000 its last.
    outlier.outliers = {45};
    top.outliers = {1000};
    const CASE cases[] = {
        {"default noise", none, {}, false, nullptr},
        {"default noise, 50 points", none, {}, true, nullptr},
        {"0.3 % and 0.15 degrees", none, {0.3, 0.15}, false, nullptr},
        {"0.3 % and 0.15 degrees, 50 points", none, {0.3, 0.15}, true, nullptr},
        {"another body", none, {}, false, nullptr, lean},
        {"another body, 0.3 % and 0.15 degrees", none, {0.3, 0.15}, false, nullptr, lean},
        {"a larger body, 0.3 % and 0.15 degrees, 50 points", none, {0.3, 0.15}, true, nullptr, large},
        {"a sharp arc, 0.2 % and 0.1 degrees", none, {0.2, 0.1}, false, nullptr, sharp},
        {"a sharp arc, 0.2 % and 0.1 degrees, 50 points", none, {0.2, 0.1}, true, nullptr, sharp},
        {"stray capacitance", stray, {}, false, "stray capacitance about"},
        {"drift up", up, {}, false, "drift"},
        {"drift down, 50 points", down, {}, true, "drift"},
        {"outlier", outlier, {}, false, "outlier at 45 kHz"},
        {"outlier at the top", top, {}, false, "outlier at 1000 kHz"},
    };
    // One generator runs through all the cases, so a row inserted in the middle changes the noise
    // of each row after it. New rows at the end leave the others' sweeps as they were.
    std::mt19937 rng(2024);
    for (const CASE& c : cases) {
        std::vector<double> f = c.fifty ? spectrum50() : spectrum25(), Z, ph;
        int right = 0;
        std::string example;
        for (int k = 0; k < 100; k++) {
            sim_sweep(c.t, c.a, c.noise, f, rng, Z, ph);
            QUALITY q;
            ASSERT_TRUE(fit_and_assess(f, Z, ph, q)) << c.name;
            // An artefact counts as caught only if the verdict is not GOOD and its own reason is
            // given; another reason alone is a miss. An ordinary sweep is judged by the verdict
            // only.
            bool ok = c.reason ? q.verdict != QUALITY_GOOD && has_reason(q, c.reason)
                               : q.verdict == QUALITY_GOOD;
            right += ok;
            if (!ok && example.empty()) example = quality_line(q, 200);
        }
        // Of 100 sweeps, an artefact may be missed five times, but an ordinary sweep may be
        // refused only once.
        EXPECT_GE(right, c.reason ? 95 : 99) << c.name << ", e.g. " << example;
    }
}

TEST(QualityVerdict, FitStatusDelayAndUpperRemovalsCount) {
    // The exact fit of an exact spectrum.
    std::vector<QUALITY_POINT> pts;
    TISSUE t = test_tissue();
    t.delay = 0.01;
    for (double f : spectrum25()) {
        double z, ph;
        tissue_point(t, f, &z, &ph);
        pts.push_back({f, z, ph, true});
    }
    const COLE_TRUTH c = cole_truth(t);
    // The parameters are the ones the points were computed from, and the points are not rounded.
    // The fit error is thus practically zero, and each change below is the only cause of what the
    // verdict then says.
    QUALITY_FIT fit{c.rinf, c.rp, c.alpha, c.tor, c.td, 0};
    QUALITY good = assess_quality(pts, fit);
    EXPECT_EQ(good.verdict, QUALITY_GOOD) << quality_line(good, 200);
    // The fit holds the delay in microseconds and the assessment gives it in nanoseconds: 0.01
    // becomes 10.
    EXPECT_NEAR(good.td_ns, 10, 1e-9);
    EXPECT_LT(good.fit_rms_pct, 0.01);

    QUALITY_FIT bad = fit;
    bad.status = 4;
    QUALITY q = assess_quality(pts, bad);
    EXPECT_EQ(q.verdict, QUALITY_REPEAT);
    EXPECT_EQ(q.reasons.at(0), "no valid fit");
    bad.status = 3;
    EXPECT_EQ(assess_quality(pts, bad).verdict, QUALITY_CHECK);

    // The delay outside what leads give, either way.
    for (double td : {0.08, -0.02}) {
        std::vector<QUALITY_POINT> d = pts;
        // A delay of td microseconds turns the phase by 360 * kHz * td / 1000 degrees. The points
        // already hold 0.01, so only the difference is added: for 0.08 at 1000 kHz, 0.36 * 1000 *
        // 0.07 = 25.2 degrees. Points and fit still agree, which leaves the delay itself as the
        // thing to judge.
        for (QUALITY_POINT& p : d) p.deg += 0.36 * p.khz * (td - 0.01);
        QUALITY_FIT f2 = fit;
        f2.td = td;
        QUALITY dq = assess_quality(d, f2);
        EXPECT_EQ(dq.verdict, QUALITY_CHECK) << td;
        EXPECT_TRUE(has_reason(dq, "delay Td")) << quality_line(dq, 200);
    }

    // Two removals at the top cluster there; two spread out do not.
    std::vector<QUALITY_POINT> r = pts;
    r[24].used = r[23].used = false;
    QUALITY upper = assess_quality(r, fit);
    EXPECT_TRUE(upper.removed_upper);
    EXPECT_EQ(upper.removed_khz, (std::vector<double>{808, 1000}));
    EXPECT_TRUE(has_reason(upper, "2 removed at the upper end"));
    // Still two removals, now at entries 3 and 24, so only their place on the sweep differs from
    // the case above.
    r[23].used = true;
    r[3].used = false;
    EXPECT_FALSE(assess_quality(r, fit).removed_upper);
}

TEST(QualityUncertainty, NoneWithoutEnoughPointsOrWhenParametersCannotBeToldApart) {
    TISSUE t;
    std::mt19937 rng(3);
    std::vector<double> f = spectrum25(), Z, ph;
    sim_sweep(t, ARTEFACTS{}, SWEEP_NOISE{}, f, rng, Z, ph);
    std::vector<QUALITY_POINT> pts = points_of(f, Z, ph);
    // Set by hand, not fitted. This first call is the control: the same points and nearly the same
    // parameters do give an uncertainty, so the refusals below come from what each case changes.
    QUALITY_FIT fit{420, 180, 0.7, 0.02, 0.01, 0};
    QUALITY all = assess_quality(pts, fit);
    EXPECT_TRUE(all.se_ok) << all.se_note;

    // Leaves three of the 25 points in use. The standard errors must then read 0, not some
    // half-computed value.
    for (size_t i = 3; i < pts.size(); i++) pts[i].used = false;
    QUALITY few = assess_quality(pts, fit);
    EXPECT_FALSE(few.se_ok);
    EXPECT_EQ(few.se_note, "no uncertainty: too few points");
    EXPECT_EQ(few.se_recf, 0);

    // No dispersion: alpha and tor do nothing.
    for (QUALITY_POINT& p : pts) p.used = true;
    QUALITY_FIT flat{420, 0, 0.7, 0.02, 0.01, 0};
    QUALITY singular = assess_quality(pts, flat);
    EXPECT_FALSE(singular.se_ok);
    EXPECT_NE(singular.se_note.find("no uncertainty"), std::string::npos);
    double se[1];
    // The prediction itself succeeds (it sets its output and returns true), so the false can only
    // come from the assessment having no uncertainty.
    EXPECT_FALSE(propagate_se(singular, 1, [](double, double, double* o, void*) { return *o = 1, true; }, nullptr, se));
}

// The covariance is set by hand, so neither a fit nor noise enters. For a linear prediction the
// variance is exactly a*a*4 + 2*a*b*(-3) + b*b*25, with a and b its slopes in recf and ricf.
TEST(QualityUncertainty, PropagationOfALinearPredictionIsExact) {
    QUALITY q;
    q.se_ok = true;
    q.recf = 600, q.ricf = 1400;
    q.cov_recf_recf = 4, q.cov_recf_ricf = -3, q.cov_ricf_ricf = 25;
    auto linear = [](double re, double ri, double* out, void*) {
        out[0] = 2 * re - ri;
        out[1] = 0.5 * ri + 7;
        return true;
    };
    double se[2];
    ASSERT_TRUE(propagate_se(q, 2, linear, nullptr, se));
    // Slopes 2 and -1: 16 + 12 + 25 = 53, so 7.28. Without the covariance term it would be the
    // root of 41, 6.40, so the check also catches a lost or wrongly signed cross term.
    EXPECT_NEAR(se[0], std::sqrt(4 * 4 + 2 * 2 * -1 * -3 + 25), 1e-6);
    // Slopes 0 and 0.5 give 6.25, so 2.5; the constant 7 adds nothing.
    EXPECT_NEAR(se[1], std::sqrt(0.25 * 25), 1e-6);
    auto fails = [](double, double, double*, void*) { return false; };
    EXPECT_FALSE(propagate_se(q, 2, fails, nullptr, se));
}

// A zero reading and a fit of nothing but zeros: every number shown stays a
// number, and the verdict is REPEAT without an uncertainty.
TEST(QualityVerdict, ZeroReadingsAndAFitOfZerosGiveNumbersAndNoUncertainty) {
    std::vector<QUALITY_POINT> pts;
    // The comparison with 45 is exact because the table holds whole numbers of kHz.
    for (double f : spectrum25()) pts.push_back({f, f == 45 ? 0.0 : 500.0, 5.0, true});
    QUALITY q = assess_quality(pts, QUALITY_FIT{0, 0, 0, 0, 0, 4});
    EXPECT_EQ(q.verdict, QUALITY_REPEAT);
    EXPECT_FALSE(q.se_ok);
    EXPECT_TRUE(has_reason(q, "no reading at 45 kHz")) << quality_line(q, 200);
    // Relative errors divide by |Z|, which is 0 at 45 kHz, and the fit's parameters are zeros too;
    // either could turn a shown number into an infinity or NaN.
    for (double v : {q.fit_rms_pct, q.kk_rms_pct, q.kk_max_pct, q.td_ns, q.hf_ratio, q.hf_rms_pct})
        EXPECT_TRUE(std::isfinite(v)) << quality_line(q, 200);
    // The fitted curve has an entry for each point, the unreadable one included.
    for (size_t i = 0; i < pts.size(); i++) EXPECT_TRUE(std::isfinite(q.fit_re[i]) && std::isfinite(q.fit_im[i]));
}

// One zero reading in an ordinary sweep is named as such, and the other 24
// are judged and give their uncertainties.
TEST(QualityVerdict, AZeroReadingIsNamedAndTheRestJudged) {
    TISSUE t;
    std::mt19937 rng(4);
    std::vector<double> f = spectrum25(), Z, ph;
    sim_sweep(t, ARTEFACTS{}, SWEEP_NOISE{}, f, rng, Z, ph);
    // Entry 10 is 45 kHz. It is cleared after the sweep was rounded, so the engine receives the
    // zero as a data file would give it.
    Z[10] = 0, ph[10] = 0;
    QUALITY q;
    ASSERT_TRUE(fit_and_assess(f, Z, ph, q));
    EXPECT_EQ(q.verdict, QUALITY_CHECK);
    EXPECT_EQ(q.reasons.at(0), "no reading at 45 kHz") << quality_line(q, 200);
    EXPECT_TRUE(q.kk_done);
    EXPECT_FALSE(has_reason(q, "lin-KK")) << quality_line(q, 200);
    EXPECT_TRUE(q.se_ok) << q.se_note;
    // The residuals keep one entry per frequency, the zero reading's too, so an index means the
    // same point in the sweep and in kk_re.
    EXPECT_EQ(q.kk_re.size(), f.size());
}

TEST(QualityText, NamesAndAdvice) {
    EXPECT_STREQ(quality_text(QUALITY_GOOD), "GOOD");
    EXPECT_STREQ(quality_text(QUALITY_CHECK), "CHECK");
    EXPECT_STREQ(quality_text(QUALITY_REPEAT), "REPEAT");
    EXPECT_STREQ(quality_advice(QUALITY_CHECK), "check the electrodes and leads; measure again if you can");
    EXPECT_STREQ(quality_advice(QUALITY_REPEAT), "measure again");
    // Reading the name back ignores the case of the letters, and an unknown word gives -1, which
    // is no verdict.
    EXPECT_EQ(quality_from_text("repeat"), QUALITY_REPEAT);
    EXPECT_EQ(quality_from_text("fine"), -1);
    QUALITY q;
    q.verdict = QUALITY_CHECK;
    q.reasons = {"outlier at 45 kHz (3.9 %)"};
    EXPECT_EQ(quality_line(q, 80), "CHECK: outlier at 45 kHz (3.9 %)");
    // The width counts the verdict as well: 7 characters of "CHECK: " and 5 of the reason make 12.
    EXPECT_EQ(quality_line(q, 12), "CHECK: outli");
    // The fit screen's row: a second reason only whole, never cut in a word.
    q.reasons = {"too few points for the lin-KK test", "long delay Td 62 ns"};
    EXPECT_EQ(quality_reasons(q, 80), "too few points for the lin-KK test; long delay Td 62 ns");
    // The reasons are 34 and 19 characters long, 55 with the "; " between them. At 50 the second
    // is dropped whole; only the first is ever cut, as at 20 below.
    EXPECT_EQ(quality_reasons(q, 50), "too few points for the lin-KK test");
    EXPECT_EQ(quality_reasons(q, 20), "too few points for t");
}

}  // namespace

namespace {

// An 8 % outlier over random bodies, wherever it lies on the sweep: named
// at its own frequency, and where the fit removed it, not taken for the
// upper end leaving the fit.
TEST(QualityVerdict, AnOutlierIsNamedAtItsOwnFrequencyWhereverItLies) {
    for (const SWEEP_TABLE& tab : {SWEEP_TABLES[0], SWEEP_TABLES[2]}) {
        std::vector<double> f = tab.khz();
        for (size_t at : {size_t(3), size_t(12), size_t(20), f.size() - 2, f.size() - 1}) {
            // Seeded anew for each position, so the result at one frequency does not depend on
            // which others are tested.
            std::mt19937 rng(17);
            int named = 0, upper_said = 0, removed = 0;
            std::string example;
            for (int k = 0; k < 50; k++) {
                TISSUE t = random_body(rng);
                ARTEFACTS a;
                a.outliers = {int(f[at])};
                a.outlier_pct = 8;
                std::vector<double> Z, ph;
                sim_sweep(t, a, SWEEP_NOISE{0.1, 0.05}, f, rng, Z, ph);
                QUALITY q;
                ASSERT_TRUE(fit_and_assess(f, Z, ph, q));
                char want[40];
                snprintf(want, sizeof want, "outlier at %.0f kHz", f[at]);
                bool ok = has_reason(q, want);
                named += ok;
                // Exact equality holds although the engine works in float: whole numbers of kHz up
                // to 1000 pass through float unchanged.
                bool gone = std::find(q.removed_khz.begin(), q.removed_khz.end(), f[at]) != q.removed_khz.end();
                removed += gone;
                // Counted only where the outlier was removed, since only then could its removal be
                // mistaken for the upper end leaving the fit.
                upper_said += gone && has_reason(q, "the fit misses");
                if (!ok && example.empty()) example = quality_line(q, 200);
            }
            std::string name = std::string(tab.name) + ", outlier at " + std::to_string(int(f[at])) + " kHz";
            EXPECT_GE(named, 45) << name << ", e.g. " << example;
            // The division drops the remainder: 45 removals allow 4 such reasons, and fewer than
            // 10 allow none.
            EXPECT_LE(upper_said, removed / 10) << name;
        }
    }
}

// The negative delay only beyond its own uncertainty.
TEST(QualityVerdict, ANegativeDelayWithinItsUncertaintyIsNoReason) {
    std::vector<QUALITY_POINT> pts;
    TISSUE t = test_tissue();
    t.delay = -0.0105;
    std::mt19937 rng(2);
    std::normal_distribution<double> g(0.0, 1.0);
    for (double f : spectrum25()) {
        double z, ph;
        tissue_point(t, f, &z, &ph);
        // The draws inside the braces are made from left to right, so the magnitude's noise comes
        // before the phase's on every compiler. As arguments of an ordinary function call their
        // order would be open.
        pts.push_back({f, std::round(z * (1 + 0.003 * g(rng)) * 10) / 10, std::round((ph + 0.15 * g(rng)) * 10) / 10, true});
    }
    const COLE_TRUTH c = cole_truth(t);
    QUALITY q = assess_quality(pts, QUALITY_FIT{c.rinf, c.rp, c.alpha, c.tor, c.td, 0});
    ASSERT_TRUE(q.se_ok);
    // A precondition of the case: -10.5 ns lies 0.5 ns past -10, and two standard errors must
    // cover that, or the next line would show nothing about uncertainty.
    ASSERT_GT(2 * q.se_td_ns, 0.5) << q.se_td_ns;
    EXPECT_FALSE(has_reason(q, "negative delay")) << quality_line(q, 200);
    // The standard error is in ns and td in microseconds, hence the division by 1000. With an
    // error of 0.4 ns the delay moves by 1 ns, to -11.5.
    QUALITY_FIT far{c.rinf, c.rp, c.alpha, c.tor, -0.0105 - 2.5 * q.se_td_ns / 1000, 0};
    // Moves the phases along with the new delay, so that the fit still follows the points. A step
    // of -1 ns is -0.36 degrees at 1000 kHz.
    for (QUALITY_POINT& p : pts) p.deg += 0.36 * p.khz * (far.td - c.td);
    EXPECT_TRUE(has_reason(assess_quality(pts, far), "negative delay")) << quality_line(assess_quality(pts, far), 200);
}

}  // namespace
