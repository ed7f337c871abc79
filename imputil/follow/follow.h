// Following a subject over time: the measurements of one case text in time
// order with their body indices and volumes, the precision of repeated
// measurements within a visit ("imputil precision") and the change since the
// first and the previous measurement, judged against the least significant
// change ("imputil trend"), which the worksheet uses too.
#pragma once
#include <string>
#include <vector>

#include "imputil/export/export.h"

// ---- The quantities followed ------------------------------------------------------
enum {
    FQ_RECF,
    FQ_RICF,
    FQ_PHASE50,
    FQ_Z200_Z5,
    FQ_R0_RINF,
    FQ_VECF,
    FQ_VTBW,
    FQ_FFM,
    FQ_VECF_VTBW,
    FQ_COUNT
};
struct FOLLOW_QUANTITY {
    const char* name;   // in the tables: recf_ohm, ..., vecf_vtbw
    const char* label;  // for the eye: "Recf", "Phase 50 kHz", ...
    const char* unit;   // "ohm", "deg", "L", "kg", ""
    const char* format; // printf format of a value and a change
};
extern const FOLLOW_QUANTITY follow_quantities[FQ_COUNT];
// The quantity of a name in the tables, -1 for none.
int follow_quantity(const std::string& name);

// ---- One measurement ------------------------------------------------------------------
struct FOLLOW_SET {
    FIT_ROW fit;
    long long seconds = 0;  // date and time, seconds from 1970-01-01
    // Each quantity and its standard error from the measurement; NAN where
    // there is none.
    double value[FQ_COUNT], se[FQ_COUNT];
    FOLLOW_SET() {
        for (int q = 0; q < FQ_COUNT; q++) value[q] = se[q] = NAN;
    }
};
// "FILE set N" of a fit, as every message names it.
std::string follow_set_name(const FIT_ROW& f);
// The seconds of a fit's date and time; false when it lacks either.
bool follow_time(const FIT_ROW& f, long long* seconds);
// A measurement's values of the fit alone: Recf, Ricf and the body indices.
FOLLOW_SET follow_set_of(const FIT_ROW& f, long long seconds);
// Its volumes, mass and Vecf/Vtbw with their standard errors from a subject's
// gender, height and weight, with the coefficients of input_coeff (loaded
// by the caller); false, the values left NAN, when the equations gave none.
bool follow_volumes(FOLLOW_SET& s, const SUBJECT_ROW& subject);

// The case text of a fit as a subject's id: blanks at its ends aside, as
// "imputil sheet" joins them.
std::string follow_id(const FIT_ROW& f);
// The fits that can be followed, in time order (the order read on a tie):
// fitted, of a status below 4, with a date and time. Each other one is told
// in *notes with its file and set and counted in *faults; fits of quality
// REPEAT are left out too when drop_repeat, each told and counted in *repeats.
std::vector<FOLLOW_SET> follow_usable(const std::vector<FIT_ROW>& fits, bool drop_repeat, std::string* notes,
                                      int* faults, int* repeats);
// The subject row of id that applies on the day of a measurement: the one
// of the latest date not after it (a row without a date applies from the
// start); null with the reason in *why when there is none.
const SUBJECT_ROW* follow_subject_row(const std::vector<SUBJECT_ROW>& rows, const std::string& id,
                                      const std::string& date, std::string* why);

// The fits of the command's FITS arguments: exports read, measurement files
// fitted on the way (jobs at a time), as "imputil sheet" takes them. Faults
// are told on standard error after the command's name; false when a file
// could not be read at all, *status 1 when something could not be fitted.
bool follow_read_fits(const char* command, const std::vector<const char*>& names, int jobs,
                      std::vector<FIT_ROW>* fits, int* status);
// The whole of an input file (a regular file or a pipe that ends) into
// *text; false, told on standard error with the file and the reason, when it
// cannot be read.
bool follow_slurp(const char* command, const char* name, std::string* text);
// Each line of text on standard error, after "imputil COMMAND: ".
void follow_tell(const char* command, const std::string& lines);

// ---- Precision ---------------------------------------------------------------------------
// Per quantity, from visits of subjects measured more than once: the
// within-subject SD pooled over the visits, CV % (that SD over the mean),
// the intraclass correlation (one-way, visits as groups) and the least
// significant change 1.96 * sqrt(2) * SD.
struct PRECISION_ROW {
    int subjects = 0, visits = 0, sets = 0;
    bool ok = false;  // a within-subject SD could be computed
    double mean = 0, sd_within = 0, cv_pct = 0, lsc = 0;
    bool icc_ok = false;
    double icc = 0;
};
// The visits: groups of values, each of one subject's sets within `within`
// minutes of the group's first set.
PRECISION_ROW precision_of(const std::vector<std::vector<double>>& visits);
// The table of rows (TAB-separated, a header row), the form the trend reads.
std::string precision_text(const PRECISION_ROW rows[FQ_COUNT], const bool shown[FQ_COUNT]);
// The least significant change of each quantity from a precision table's
// text; NAN where it gives none. False with the reason and line in *error.
bool read_precision(const std::string& text, double lsc[FQ_COUNT], std::string* error);

// ---- Change ---------------------------------------------------------------------------------
// A change between two measurements against its least significant change:
// the precision's LSC where one is given (finite), otherwise 1.96 times the
// standard error of the difference of the two measurements' own ±.
struct FOLLOW_CHANGE {
    bool ok = false;      // both values are held
    double change = 0;    // later minus earlier
    bool judged = false;  // an LSC could be had
    double lsc = 0;
    bool beyond = false;  // |change| > lsc
    bool from_precision = false;
};
FOLLOW_CHANGE follow_change(double earlier, double se_earlier, double later, double se_later, double lsc);

// ---- Trend ------------------------------------------------------------------------------------
// One quantity of one measurement of a subject, with its change from the
// subject's first measurement of it and from the previous one.
struct TREND_ROW {
    size_t subject = 0;  // index into TREND::ids
    size_t set = 0;      // index into TREND::sets
    int q = 0;
    FOLLOW_CHANGE first, prev;
};
struct TREND {
    std::vector<std::string> ids;            // the subjects followed, in the table's order
    std::vector<FOLLOW_SET> sets;            // their measurements
    std::vector<std::vector<size_t>> of_id;  // per subject, its sets in time order
    bool shown[FQ_COUNT] = {};               // the quantities in the tables
    double lsc[FQ_COUNT];                    // from a precision table, NAN where none
    std::vector<TREND_ROW> rows;
    TREND() {
        for (double& v : lsc) v = NAN;
    }
};
// The rows of every subject's measurements and shown quantities.
void trend_changes(TREND& t);
// The rows as CSV (one header row, CR LF) or as a JSON array of objects.
std::string trend_csv(const TREND& t);
std::string trend_json(const TREND& t);
// The page: per subject one plot per quantity against time, the first
// measurement's value as the baseline with its LSC band around it.
std::string trend_page(const TREND& t, const std::string& title);

// ---- Commands ----------------------------------------------------------------------------------
int precision_batch(int argc, char** argv);
int trend_batch(int argc, char** argv);
