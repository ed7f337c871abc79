// What the worksheet shows of the subject followed over time: the body
// indices of the analysis (row 20, left of the quality's note) and, when the
// same case was analysed before, what changed since then and whether it is
// beyond its least significant change (row 22, the box's free row under the
// fields). The analyses are kept in "KAVREN.HIS" of the working directory.
#pragma once
#include <string>

struct FIT_RESULT;
struct QUALITY;
struct RECORD;

extern const char history_file[];    // "KAVREN.HIS"
// A precision table of the working directory ("imputil precision -o
// KAVREN.PRE"): where it gives a quantity's LSC, the row judges by it.
extern const char precision_file[];  // "KAVREN.PRE"

// After an analysis of rec with its fit: its indices and the
// change since the case's latest analysis in the history, which then gets
// this one. A history that cannot be read or added to is said on the row.
void follow_row_analysed(const RECORD& rec, const FIT_RESULT& fit, const QUALITY& q);
// Draws both rows, or clears them when the worksheet shows no results.
void follow_row_show(bool shown);

// The row's text for an analysis against an earlier one, for the tests: the
// quantities (Vtbw, Vecf, FFM with ffm, the phase angle at 50 kHz), the
// first beyond its LSC (lsc[0..3] of a precision table in that order, NAN
// where none: then that of the two analyses' own ±) or else Vtbw; beyond
// set when one is.
struct FOLLOW_POINT {
    std::string when;  // "YYYY-MM-DD HH:MM"
    double vecf, vtbw, ffm, phase50;
    double se_vecf, se_vtbw, se_ffm, se_phase50;  // NAN where none
};
std::string follow_row_text(const FOLLOW_POINT& before, const FOLLOW_POINT& now, bool ffm,
                            const double lsc[4], int width, bool* beyond);
