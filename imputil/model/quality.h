// The quality of one fitted data set, judged from its measured points and
// the fit without changing the fit: the linear Kramers-Kronig test of the
// whole measured spectrum, the fit's residuals, the removed frequencies, the
// delay and the signs of a high-frequency artefact, with a verdict and its
// reasons; and the standard errors of the fitted quantities from the
// engine's own residuals. The thresholds and their reasons are in
// quality.cpp and the folder's README.
#pragma once
#include <string>
#include <vector>

enum { QUALITY_GOOD = 0, QUALITY_CHECK = 1, QUALITY_REPEAT = 2 };

// "GOOD", "CHECK", "REPEAT"; "" for another value.
const char* quality_text(int verdict);
// What the operator is to do: "", "check the electrodes and leads; measure
// again if you can", "measure again".
const char* quality_advice(int verdict);
// The quality's name as a study sheet's option takes it: 0-2, -1 unknown.
int quality_from_text(const char* text);

// One measured point: kHz, magnitude (ohm), phase (degrees, the measured
// positive angle), and whether the fit used it.
struct QUALITY_POINT {
    double khz, z, deg;
    bool used;
};
// The fit: Z(f) = rinf + rp / (1 + (j f tor)^alpha), f in kHz, with the
// phase delayed by 0.36 f td degrees (td in microseconds).
struct QUALITY_FIT {
    double rinf, rp, alpha, tor, td;
    int status;  // the engine's fit status 0-4
};

struct QUALITY {
    int verdict = QUALITY_REPEAT;
    std::vector<std::string> reasons;  // short texts, the weightiest first

    // The linear Kramers-Kronig test of all measured points (before any
    // removal): residuals of the real and imaginary parts relative to |Z|,
    // per point, as fractions.
    bool kk_done = false;
    std::vector<double> no_reading_khz;  // kHz of zero or missing readings, left out of the test
    double kk_outlier_pct = 0;  // the worst point's distance from what the others give, per cent
    int kk_elements = 0;
    double kk_mu = 0;
    std::vector<double> kk_re, kk_im;
    double kk_rms_pct = 0, kk_max_pct = 0, kk_max_khz = 0;
    bool kk_outlier = false;  // the largest residual stands out of the rest
    double kk_rest_pct = 0;   // the RMS without an outlier
    double kk_corr = 0;       // lag-1 correlation of the residuals along the frequencies
    bool kk_drift = false;    // they run together: the readings drifted
    // The measurement's scatter the residuals show: of the magnitude,
    // relative to it, and of the phase, degrees.
    double noise_mag = 0, noise_deg = 0;
    // The same of the points the fit kept (the lin-KK test without those it
    // removed): the noise the stray fit takes.
    double used_noise_mag = 0, used_noise_deg = 0;

    // The fit's residuals (measured minus fitted, delay included) relative
    // to |Z| at every point; the RMS over the points used.
    std::vector<double> fit_re, fit_im;
    double fit_rms_pct = 0;
    // The readings' noise the fit's residuals at the points used show (of
    // the magnitude, relative, and of the phase, degrees): the standard
    // errors take it.
    double fit_noise_mag = 0, fit_noise_deg = 0;
    std::vector<double> removed_khz;
    bool removed_upper = false;  // the removals cluster at the upper end
    double td_ns = 0;
    bool hf_artefact = false;    // the upper end leaves the arc
    // Above the characteristic frequency: the fit's residual RMS (per cent)
    // and its ratio to the noise the lin-KK test finds.
    double hf_rms_pct = 0, hf_ratio = 0;
    double hf_from_khz = 0;  // the characteristic frequency they are taken above

    // Standard errors from the measurement alone (the residuals' scatter),
    // not the error of any prediction equation; those of R0, Recf and Ricf
    // (and their covariance) also take in what a capacitance across the
    // leads the readings lean towards would move them by. se_ok false: none
    // could be computed, se_note says why.
    bool se_ok = false;
    std::string se_note;
    double se_r0 = 0, se_rinf = 0, se_recf = 0, se_ricf = 0, se_alpha = 0, se_fc_khz = 0,
           se_td_ns = 0;
    double recf = 0, ricf = 0;
    double cov_recf_recf = 0, cov_recf_ricf = 0, cov_ricf_ricf = 0;  // ohm^2
    // The covariance of the model's parameters rinf, rp, alpha, tor, td (in
    // that order, the units of QUALITY_FIT) when se_ok, for the quantities
    // read from the model elsewhere (body_index.h).
    double cov_par[5][5] = {};

    // The capacitance across the leads (pF) fitted beside the fit to the
    // points it used, with its standard error and its significance (the
    // root of the likelihood ratio against none, signed as the estimate),
    // the body's Recf and Ricf without it, and how far the fit's Ricf lies
    // below that one (per cent). stray_done false: no estimate.
    bool stray_done = false;
    double stray_pf = 0, se_stray_pf = 0, stray_z = 0;
    double recf_no_stray = 0, ricf_no_stray = 0;
    double stray_ricf_pct = 0;
    bool stray = false;  // the capacitance counts: the verdict's reason
    bool stray_upper_removed = false;  // and the fit removed most of the upper end
};

// Assesses a fit of the points.
QUALITY assess_quality(const std::vector<QUALITY_POINT>& points, const QUALITY_FIT& fit);
// Assesses a completed fit (imputil/model/model2.h).
struct FIT_RESULT;
QUALITY assess_fit(const FIT_RESULT& fit);

// Readings fitted on the spot, as the modeller fits them once they are in
// the data file (rounded to 0.1 as it keeps them), without drawing, and the
// fit assessed; the fit itself goes to *fit unless fit is nullptr. false when
// they cannot be fitted (`why` says why) or the fit was aborted with ESC
// (`why` empty).
bool fit_readings(const std::vector<QUALITY_POINT>& readings, QUALITY* q, std::string* why,
                  FIT_RESULT* fit = nullptr);

// The linear Kramers-Kronig test alone, for the tests: fills the kk_ fields.
void lin_kk_test(const std::vector<QUALITY_POINT>& points, QUALITY& q);

// The capacitance across the leads alone (quality_stray.cpp): fills the
// stray_ fields from the points the fit used, with the noise the lin-KK
// test found (q.kk_done); stray_done false where none could be estimated.
void stray_estimate(const std::vector<QUALITY_POINT>& points, const QUALITY_FIT& fit, QUALITY& q);

// The standard errors of quantities computed from Recf and Ricf (volumes,
// mass), first-order with the covariance and numerical derivatives:
// predict(recf, ricf, out) fills out[0 .. n-1] and returns false where it
// cannot. false when the quality has no covariance or a prediction failed.
bool propagate_se(const QUALITY& q, int n, bool (*predict)(double recf, double ricf, double* out, void* ctx),
                  void* ctx, double* se);

// "GOOD", or the verdict with its first reason, in at most `width` characters.
std::string quality_line(const QUALITY& q, int width);
// The first reason, and the second after "; " when the whole of it still
// fits, in at most `width` characters.
std::string quality_reasons(const QUALITY& q, size_t width);

// The screen attribute of a verdict: light green, yellow, light red.
int quality_attr(int verdict);
// On the fit screen of a single-mode fit: "Quality :" on `row` with the
// verdict of the fit the engine holds and its reasons as far as they fit.
void show_fit_quality(const FIT_RESULT& fit, int row);

// The reasons a verdict gives, the one table of them: the assessment writes
// its reasons from it, and the folder README's table of reasons is held to
// it (tests/model/quality_reasons_test.cpp).
enum QUALITY_REASON_ID {
    REASON_NO_FIT,
    REASON_QUESTIONABLE,
    REASON_NO_READING,
    REASON_NO_FREQUENCY,
    REASON_MORE_READINGS,
    REASON_TOO_FEW_POINTS,
    REASON_OUTLIER,
    REASON_STRAY,
    REASON_RICF_LOW,
    REASON_RICF_HIGH,
    REASON_RICF_UNUSABLE,
    REASON_INCONSISTENT,
    REASON_DRIFT,
    REASON_FIT_RESIDUAL,
    REASON_UPPER_END,
    REASON_REMOVED_UPPER,
    REASON_LONG_DELAY,
    REASON_NEGATIVE_DELAY,
    REASON_COUNT
};

// One reason, or a part that completes one (`part_of` names it: the
// count of further missing readings, the Ricf of the stray capacitance
// that fills its %s): the printf format the assessment writes it with, the
// verdict it gives, and the verdict of its worse case (the same where it
// has none).
struct QUALITY_REASON {
    int id;
    int part_of;  // -1 for a reason of its own
    const char* format;
    int level, worse;
};

inline constexpr QUALITY_REASON QUALITY_REASONS[REASON_COUNT] = {
    {REASON_NO_FIT, -1, "no valid fit", QUALITY_REPEAT, QUALITY_REPEAT},
    {REASON_QUESTIONABLE, -1, "questionable fit", QUALITY_CHECK, QUALITY_CHECK},
    {REASON_NO_READING, -1, "no reading at %.0f kHz", QUALITY_CHECK, QUALITY_CHECK},
    // A line of zeros has lost its frequency too.
    {REASON_NO_FREQUENCY, -1, "a reading without its frequency", QUALITY_CHECK, QUALITY_CHECK},
    {REASON_MORE_READINGS, REASON_NO_READING, "%.0f more", QUALITY_CHECK, QUALITY_CHECK},
    {REASON_TOO_FEW_POINTS, -1, "too few points for the lin-KK test", QUALITY_CHECK, QUALITY_CHECK},
    {REASON_OUTLIER, -1, "outlier at %.0f kHz (%.1f %%)", QUALITY_CHECK, QUALITY_CHECK},
    // Worse: the fit removed most of the points above the characteristic
    // frequency.
    {REASON_STRAY, -1, "stray capacitance about %.0f pF: %s; shorten or separate the leads", QUALITY_CHECK,
     QUALITY_REPEAT},
    {REASON_RICF_LOW, REASON_STRAY, "Ricf %.1f %% low", QUALITY_CHECK, QUALITY_REPEAT},
    {REASON_RICF_HIGH, REASON_STRAY, "Ricf %.1f %% high", QUALITY_CHECK, QUALITY_REPEAT},
    {REASON_RICF_UNUSABLE, REASON_STRAY, "Ricf unusable", QUALITY_CHECK, QUALITY_REPEAT},
    // Worse: beyond KK_RMS_REPEAT_PCT.
    {REASON_INCONSISTENT, -1, "spectrum inconsistent (%.2f %%)", QUALITY_CHECK, QUALITY_REPEAT},
    {REASON_DRIFT, -1, "readings drift (lin-KK %.2f %%)", QUALITY_CHECK, QUALITY_CHECK},
    {REASON_FIT_RESIDUAL, -1, "fit residual %.2f %%", QUALITY_CHECK, QUALITY_CHECK},
    {REASON_UPPER_END, -1, "above %.0f kHz the fit misses by %.1f times the noise: check the leads", QUALITY_CHECK,
     QUALITY_CHECK},
    {REASON_REMOVED_UPPER, -1, "%.0f removed at the upper end", QUALITY_CHECK, QUALITY_CHECK},
    {REASON_LONG_DELAY, -1, "long delay Td %.0f ns", QUALITY_CHECK, QUALITY_CHECK},
    {REASON_NEGATIVE_DELAY, -1, "negative delay Td %.0f ns", QUALITY_CHECK, QUALITY_CHECK},
};
