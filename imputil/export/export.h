// Results out of the program: the fits of measurement files as one table
// (CSV or JSON) for a spreadsheet or a statistics program, and the input
// sheet of the volume estimation made from a table of subjects and fits.
//
// "imputil export [-j N] [--format csv|json] [-o OUTPUT] FILE..." fits every
// set exactly as "imputil model" does and writes one record per set;
// "imputil sheet SUBJECTS FITS... [-o INPUT.TXT]" joins subjects and fits on
// the case identifier.
#pragma once
#include <cmath>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// ---- One record per data set -------------------------------------------------
struct EXPORT_RECORD {
    std::string file;       // the measurement file as it was named
    int set = 0;            // number of the set in the file, from 0
    std::string case_text;  // its header line, in UTF-8
    std::string date;       // YYYY-MM-DD from the set's date line, or ""
    std::string time;       // HH:MM:SS from its time line, or ""
    int points = 0;         // data lines of the set
    bool fitted = false;    // the values below hold a completed fit
    int points_used = 0;    // of the points, those the final fit kept
    std::vector<float> removed;  // kHz of the frequencies removed, in order
    // The engine's values (floats, taken exactly as doubles), in the units
    // of the field names.
    double r0_ohm = 0, rinf_ohm = 0, recf_ohm = 0, ricf_ohm = 0, alpha = 0, fc_khz = 0,
           td_ns = 0, cm_nf = 0, da_deg = 0, fit_r = 0, fit_error = 0;
    int status = 0;           // fit status 0-4 when fitted
    std::string status_text;  // its text, or why the set was not fitted
    // The fit's quality (imputil/model/quality.h) when fitted: standard
    // errors from the measurement (none without se_ok), the lin-KK test's
    // residuals (none without kk_done), the fit's, the verdict and its reasons.
    bool se_ok = false;
    double se_r0_ohm = 0, se_rinf_ohm = 0, se_recf_ohm = 0, se_ricf_ohm = 0, se_alpha = 0,
           se_fc_khz = 0, se_td_ns = 0;
    bool kk_done = false;
    double kk_rms_pct = 0, kk_max_pct = 0, fit_rms_pct = 0;
    int quality = -1;             // QUALITY_GOOD .. QUALITY_REPEAT
    std::string quality_reasons;  // joined by "; "
    // The body indices of the model (imputil/model/body_index.h): none
    // without index_ok, their standard errors none without index_se_ok.
    bool index_ok = false, index_se_ok = false;
    double phase50_deg = 0, z200_z5 = 0, r0_rinf = 0, se_phase50_deg = 0, se_z200_z5 = 0, se_r0_rinf = 0;
    // The covariance of Recf and Ricf (ohm^2, with se_ok), for the volumes'
    // standard errors of a subject followed over time; no column of its own.
    double cov_recf_ricf = 0;
    // The capacitance across the leads fitted beside the fit (none without
    // stray_done), the body's Recf and Ricf without it; the correlation of
    // Recf and Ricf from the measurement (with the standard errors).
    bool stray_done = false;
    double stray_pf = 0, se_stray_pf = 0, recf_no_stray_ohm = 0, ricf_no_stray_ohm = 0;
    double corr_recf_ricf = 0;
    // The set's frequency range over all its points, kHz (with fitted), and
    // the number of the model's parameters the fit adjusted.
    double f_min_khz = 0, f_max_khz = 0;
    int n_params = 0;
    std::vector<std::string> reasons;  // the quality's reasons, one by one
};

// A field's value as the writers take it.
struct EXPORT_CELL {
    // A list is one field joined by `joiner` in CSV, an array in JSON: texts
    // (TEXT_LIST, in items) or numbers (NUMBER_LIST, in numbers).
    enum KIND { EMPTY, TEXT, INTEGER, NUMBER, TEXT_LIST, NUMBER_LIST } kind = EMPTY;
    std::string text;
    std::vector<std::string> items;
    std::vector<double> numbers;
    const char* joiner = "";
    long long integer = 0;
    double number = 0;
};

// The columns of the export, in their order: its name and its value in a
// record. A further column is one more entry.
struct EXPORT_FIELD {
    const char* name;
    EXPORT_CELL (*value)(const EXPORT_RECORD&);
};
extern const EXPORT_FIELD export_fields[];
extern const int export_field_count;

// ---- Texts ------------------------------------------------------------------------
// A number exactly, shortest form that reads back as the same double, with
// "." whatever the locale.
std::string export_number(double v);
// A DOS text (a case text) in UTF-8: every byte outside printable ASCII
// taken as code page 437, as the DOS screen shows it.
std::string cp437_text(const std::string& text);
// A host text (a file name) in UTF-8: kept where it is UTF-8 already, other
// bytes taken as code page 437.
std::string host_text(const std::string& text);

// ---- CSV and JSON -------------------------------------------------------------------
// One field of a CSV row: the text itself, or in double quotes (its quotes
// doubled) when it holds the delimiter, a quote, a CR or a LF.
std::string csv_field(const std::string& text, char delimiter = ',');
// A text of the export as a CSV cell keeps it: one that begins with '=', '+',
// '-' or '@' and is not a number gets a leading "'" so that a spreadsheet
// shows it instead of evaluating it; csv_unguard takes that "'" off again.
std::string csv_guard(const std::string& text);
std::string csv_unguard(const std::string& text);
// Rows of RFC 4180 text with the delimiter (',' or TAB), LF or CR LF line
// ends; a blank line is no row. line_of[r] is the line row r starts on.
// False, with the reason and line in *error, for a quoted field that does
// not end or text after a closing quote. first_line is the number of the
// text's first line (a piece of a longer text; only line 1 may begin with a
// byte order mark).
bool csv_rows(const std::string& text, char delimiter, std::vector<std::vector<std::string>>* rows,
              std::vector<int>* line_of, std::string* error, int first_line = 1);
// The records as a CSV table with one header row (CR LF line ends), or as a
// JSON array of objects.
std::string export_csv(const std::vector<EXPORT_RECORD>& records);
// One cell as the CSV and the JSON writers put it: a text guarded against a
// spreadsheet's formulas and quoted as needed, a list joined; in JSON the
// value it is (null when empty). Every table written from EXPORT_CELLs goes
// through these, so that each table guards its texts alike.
std::string export_csv_cell(const EXPORT_CELL& c);
void export_json_cell(const EXPORT_CELL& c, nlohmann::ordered_json& v);
std::string export_json(const std::vector<EXPORT_RECORD>& records);

// ---- Fitting ------------------------------------------------------------------------
// Checks, indexes and fits one measurement file as "imputil model" does (bad
// points told on standard error and left in place, `jobs` worker processes,
// each assessing the sets it fits), writes no result file, and appends one
// record per set to records. The
// exit status of that run: 0 when done, 1 after an error or a set that could
// not be fitted (told on standard error).
int export_collect(const char* name, int jobs, std::vector<EXPORT_RECORD>* records);

// ---- Reading an export back ---------------------------------------------------------------
// What the sheet takes of a fit.
struct FIT_ROW {
    std::string file;
    int set = 0;
    std::string case_text;  // UTF-8
    std::string date, time;
    bool fitted = false;  // a status and the two resistances are held
    int status = 0;
    double recf = 0, ricf = 0;
    int quality = -1;  // QUALITY_GOOD .. QUALITY_REPEAT; -1 when the export has none
    int order = 0;  // place among all fits read, from 0
    // Further figures of the fit where the export holds them, NAN where it
    // does not (an older export, a value not computed): the standard errors
    // of Recf and Ricf and their correlation, and the body indices with
    // theirs (imputil/model/body_index.h).
    double se_recf = NAN, se_ricf = NAN, corr_recf_ricf = NAN;
    double phase50 = NAN, se_phase50 = NAN, z200_z5 = NAN, se_z200_z5 = NAN, r0_rinf = NAN, se_r0_rinf = NAN;
};
// 1 when text is an export (a JSON array, or CSV whose header row begins
// with the export's first fields, quoted or not), 0 when it is something
// else (a measurement file).
bool looks_like_export(const std::string& text);
// The fits of an export's text; false with the reason in *error (naming the
// line of a CSV) for a text that is no export or a field that is not valid.
bool read_export(const std::string& text, std::vector<FIT_ROW>* fits, std::string* error);
// The same for an export read from a stream whose first bytes, head, have
// been read already (to tell an export by them), in bounded memory: a block
// of rows or one record at a time, each fit handed to take in order (its
// order counted from 0). A CSV row longer than 1 MiB is refused. False with
// the reason in *error; the fits handed over before it stand.
bool read_export_stream(const std::string& head, FILE* rest, const std::function<void(FIT_ROW&)>& take,
                        std::string* error);
// The fits of records made by export_collect.
FIT_ROW fit_row_of(const EXPORT_RECORD& r);

// ---- Subjects and the input sheet -----------------------------------------------------------
struct SUBJECT_ROW {
    std::string id;  // UTF-8, as in the table (blanks at its ends taken off)
    int gender = 0;  // 0 male, 1 female
    double height = 0, weight = 0;
    double vecf = 0, vtbw = 0, ffm = 0;  // criteria, 0 for none
    bool has_criteria = false;           // a criterion column is in the table
    int line = 0;                        // line of the table
    // In a table read with dates: the day (YYYY-MM-DD) from which the row's
    // height and weight apply, "" for a row without one (from the start).
    std::string date;
};
// The subjects of a table (CSV, or TAB-separated when its header row holds a
// TAB) whose header row names id, gender, height and weight, and optionally
// vecf, vtbw and ffm, in any order and case. False with every fault found in
// *error (a missing column by name, a bad value by line and column, a
// duplicate identifier by its lines), one per line of text.
// With dated, a `date` column (YYYY-MM-DD, or empty) lets a subject have a
// row for each day from which its height and weight change; two rows of one
// subject and one date are refused as a duplicate is.
bool read_subjects(const std::string& text, std::vector<SUBJECT_ROW>* subjects, std::string* error,
                   bool dated = false);
// The days from 1970-01-01 of a date YYYY-MM-DD of the calendar (years
// 1-9999); false for a text that is no such date.
bool date_days(const std::string& ymd, long* days);

// The join: for each subject in table order, its best-status fit (the
// latest on a tie). Messages (each subject without a fit, each fit without a
// subject, each choice among several fits) are appended to *notes, one per
// line; returns the number of faults (subjects or fits left unjoined).
struct SHEET_LINE {
    SUBJECT_ROW subject;
    FIT_ROW fit;
};
int join_subjects(const std::vector<SUBJECT_ROW>& subjects, const std::vector<FIT_ROW>& fits,
                  std::vector<SHEET_LINE>* lines, std::string* notes);
// Takes out the fits whose quality is worse than min_quality (QUALITY_GOOD
// keeps only GOOD, QUALITY_CHECK leaves out REPEAT); a fit of no known
// quality stays. Each one taken out is told in notes; their number.
int drop_below_quality(std::vector<FIT_ROW>* fits, int min_quality, std::string* notes);
// The input sheet of "imputil volume" for the joined lines: a title row and
// one subject per line, TAB-separated, identifiers quoted by its rules.
std::string sheet_text(const std::vector<SHEET_LINE>& lines);

// ---- Commands -------------------------------------------------------------------------------
// "imputil export ...", "imputil sheet ...": argv[0] is the first argument
// after the command's name. The exit status.
int export_batch(int argc, char** argv);
// Writes a command's output whole: to the file output through a temporary
// file (an old file stays as it was when that fails), or with no output to
// standard output. 0 written, 1 failed (told, naming the command).
int write_output(const char* command, const char* output, const std::string& text);
int sheet_batch(int argc, char** argv);
