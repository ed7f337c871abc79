// The reasons a quality verdict gives, the one table of them: the assessment
// writes its reasons from it, and the folder README's table of reasons is
// held to it (tests/model/quality_reasons_test.cpp).
#pragma once
#include "imputil/model/quality.h"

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
