// Cole-Cole modelling, operator's side: the data-set index of a measurement
// file and its list screen, the modeller's line reader, the fitting run with
// its result files, and the batch command "imputil model FILE".
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "imputil/core/globals.h"
#include "imputil/model/model2_sizes.h"

// One data set of a measurement file.
struct MODEL_RECORD {
    // Line (from 1) of the header; 0 ends the index, -1 unused. 32 bits: a
    // continuous series of sweeps under one case header can take a file past
    // 32767 lines, and a wrapped count would load another set's points.
    int32_t first_line = 0;
    int16_t num_points = 0;    // data lines of the set
    char case_text[80] = {};   // header line, at most 79 characters
    float freq_min = 2000.0f;  // kHz; 2000.0 while the set has no point
    float freq_max = 0.0f;     // kHz; 0.0 while the set has no point
    float recf = 0.0f;         // ohm, last completed fit
    float ricf = 0.0f;         // ohm, last completed fit
    int16_t status = 0;        // fit status 0-4 of that fit
    // Byte position just after the header line, where loading the set goes
    // on reading; valid while the file is as the scan found it (scan_file).
    long offset = -1;
};

// The five values of one data line.
struct _data_point {
    float frequency;   // kHz
    float resistance;  // ohm
    float reactance;   // ohm
    float impedance;   // ohm
    float phase;       // degrees
};

constexpr int MAX_DATA_SETS = 256;     // sets the index can hold
constexpr int MIN_FIT_POINTS = 6;      // fittable set: at least this many points
constexpr int MAX_FIT_POINTS = 549;    // ... and at most this many
constexpr int MODEL_LINE_SIZE = 100;   // line buffer of the modeller

// ---- State of a modelling run ---------------------------------------------
extern FILE* fptr;                       // the open measurement file
// Name given to model_main. Room for a host path of the batch command, not
// only a DOS one.
extern char file_name[260];
extern char temp_string[MODEL_LINE_SIZE];  // line buffer shared by the readers
extern int16_t auto_mode;                // 1 = save each fit without asking
extern int16_t number_entries;           // index entries before the terminator
extern int16_t current_file_entry;       // selected or currently fitted set
extern int16_t new_file;                 // set by model_main for each file
extern _data_point temp_data_point;      // filled by parse_data
// The measurement file as the last scan found it: its size and time of last
// change. A set is loaded from its offset only while the file still matches.
struct SCANNED_FILE {
    long size = -1;
    int64_t seconds = 0;
    long nanoseconds = 0;
};
extern SCANNED_FILE scan_file;
// 1 when file_name is still the file the last scan read.
int file_unchanged_since_scan();
// In a batch run (imputil/core/run.h) messages go to standard error instead
// of a box that waits for a key, bad data points are skipped and summary
// lines are echoed on standard output.
// An error box on row, or in a batch run a line on standard error.
void model_error(const char* message, int row);
// "<what> <name>: <reason>" the same way, on row 10; a box takes as many rows
// as the whole name needs (run_report).
void report_file_failure(const char* what, const char* name, int err);

// ---- Line reader ---------------------------------------------------------
// Reads at most 99 characters (up to and including a line feed) into buf
// (MODEL_LINE_SIZE bytes) and cleans it: NUL and TAB before the first CR/LF
// become blanks, the text ends at that CR/LF. Returns buf, or nullptr at the
// end of the file. A longer physical line comes back in several pieces.
char* read_model_line(FILE* f, char* buf);
// The clean-up alone, on n bytes just read into buf (buf[n] must be valid).
void clean_model_line(char* buf, int n);

// ---- Data-set index ------------------------------------------------------
// temp_data_point filled from the line, or nullptr when it is no data line.
_data_point* parse_data(const char* line);
// 1 for a line that stands as a data line but cannot be read: no data line,
// yet its first five fields (separated by blanks and commas) are numbers,
// one of them beyond what a reading can be ("nan", "inf", "1e99"). It belongs
// to the set it stands in, which it neither ends nor counts in.
int unreadable_data(const char* line);
// 1 for a date or time line (third and sixth characters both '/', '-' or ':').
int istext(const char* line);
// The date and time lines that follow each set's header line, read by the
// modeller's rules so that their line numbers agree with the index:
// take(i, line) for each text line after the header on line first_lines[i]
// (ascending), until a line that is no date or time line. false when the file
// cannot be opened.
bool each_set_text_line(const char* name, const std::vector<int32_t>& first_lines,
                        const std::function<void(size_t, const char*)>& take);
// Scans fptr from its start and fills file_header_data.
void fetch_file_headers();
// The sets beyond the 256th that the last fetch_file_headers found (the
// index could not take them): the file was only partly fitted.
extern int16_t sets_left_out;
// Lines the last fetch_file_headers found in sets' data that cannot be read
// (unreadable_data), each left out of its set and told: in a batch run each
// with its file, line and set, on the screen in one box with the first.
extern int32_t unreadable_lines;
// Sets number_entries to the entries before the index's terminator and
// returns it.
int count_index_entries();
// 1 when set is fittable; with show, also writes the prompt on row 24.
int valid_data_check(int set, int show);
// Why set cannot be fitted ("UNFITABLE DATA - ..."), nullptr when it can;
// the one text the list, the batch messages and the report all give.
const char* unfit_reason(int set);
const char* unfit_reason_of(const MODEL_RECORD& r);
// mode 0: the list screen until ESC, returns -1; else fits every fittable set
// and returns the number of fits completed. -1 after an error message.
int fetch_file_entry(int mode);

// ---- Fitting run ---------------------------------------------------------
struct FIT_RESULT;  // imputil/model/model2.h
int model_main(int16_t mode, const char* name);  // returns 0
// Opens a measurement file for reading; nullptr when it cannot be opened or
// is a directory, which DOS would refuse to open.
FILE* open_measurement_file(const char* name);
void display_title();
int do_fitting(int set);  // 0 when the operator aborted the fit, 1 otherwise
void display_fit_list();
struct FIT_RESULT;  // imputil/model/model2.h
// The fit's Cole plot over the whole screen until ESC, with its verdict.
void show_fit_plot(const FIT_RESULT& fit, const char* case_text);
void show_fit_precision();
// The fit of the set do_fitting completed last, taken from the engine once
// when it completed: the listing, the result files and the worksheet read it
// from here. nullptr from the start of each model_main until a fit completes
// (an aborted fit is none).
const FIT_RESULT* model_run_fit();
// A fit of the current set through format_fit_data and append_fit_data; 1
// saved, 0 not.
int save_fit_data(const FIT_RESULT& fit);
// Loads data set `set` and fits it (the fitting run's engine, fit_set)
// without drawing or asking anything beyond what the engine shows: 1 when the
// fit was aborted with ESC (fit untouched), 0 when done, with the fit in fit.
int fit_data_set(int set, FIT_RESULT& fit);
// The fitting screen's progress for fit_set (model_progress.cpp): rows 7
// and 8 and the fit lines drawn, ESC read; and ESC alone, for a fit that
// draws nothing but may still be stopped (the sweep's fit).
struct FIT_PROGRESS;  // imputil/model/model2.h
extern const FIT_PROGRESS fit_screen_progress;
extern const FIT_PROGRESS fit_escape_only;
struct FIT_ENGINE;    // imputil/model/model2.h
void show_active_range(const FIT_ENGINE& e);  // row 7, at the start of every search
void show_fit_progress(const FIT_ENGINE& e);  // row 8 and the fit line on row line_number
void clear_fit_line(const FIT_ENGINE& e);     // takes a rejected test line off row line_number
bool fit_escape_pressed(const FIT_ENGINE& e); // a key waits, and it is ESC
// A fit as the result files get it: the ".mod" summary line and the ".mdl"
// report block, with "\n" line ends.
struct FIT_TEXT {
    std::string summary, report;
};
void format_fit_data(const FIT_RESULT& fit, const char* case_text, FIT_TEXT& text);
// A completed fit's status, Recf and Ricf into its index entry.
void record_fit(MODEL_RECORD& entry, const FIT_RESULT& fit);
// The points of one data set as the file holds them.
struct SET_POINTS {
    int16_t n;  // points read: at most MAX_POINTS - 1
    float freq[MAX_POINTS], impedance[MAX_POINTS], phase[MAX_POINTS];  // kHz, ohm, degrees
};
// Reads the data set of index entry r from fptr into points: passes its
// header line, then takes data lines until the set's count is reached or the
// file ends.
void load_data_set(const MODEL_RECORD& r, SET_POINTS& points);
// Appends both to the result files beside file_name, the report before its
// summary line, to both files or to neither (the report is cut back when the
// line cannot follow); a file that cannot take it is told (name and reason).
// In a batch run echoes the summary on standard output, saved or not; shows
// the status text. 1 saved to both, 0 otherwise.
int append_fit_data(const FIT_TEXT& text);
// At the start of a run that saves fits of file_name, under its lock: a save
// cut off (the program killed) leaves a report without its line, or a part
// of one, and its note in the lock (lock_result_files). Just what that save
// had added is removed, and the removal told, so that the two files hold
// the same fits again. Files that differ otherwise (a line deleted or added
// by hand, a file removed) are told and left as they are.
void check_result_files();
// Takes the lock on file_name's result files for the run that saves fits to
// them (who names it to another run that finds it held), waiting while
// another run holds it: in a batch run after a line on standard error, on
// the screen with the holder shown until it lets go or ESC gives up; then
// check_result_files. 0 when the run may go on, -1 when the operator gave
// up waiting. Where no lock can be made (a directory that takes no new
// file) the run goes on without it.
int lock_result_files(const char* who);
// Lets go of it, at the end of the run's last save.
void unlock_result_files();
// Fits of this run that could not be saved whole; the batch command's exit
// status counts them.
extern int16_t fits_not_saved;
// file_name with the extension of its last path component replaced by ext
// (".mod", ".mdl"; appended when it has none), cut to size.
void result_file_name(char* out, size_t size, const char* ext);

// ---- Batch command ---------------------------------------------------------
// "imputil model [-j N] FILE": the arguments after "model". Checks, indexes
// and fits every fittable set of FILE without waiting for a key, appending to
// FILE's .mod and .mdl files in the order of the sets; each summary line also
// goes to standard output, bad points, each set that cannot be fitted (with
// its case text and the reason) and errors to standard error. The sets are
// fitted by N worker processes side by side (default: one per processor); the
// files come out the same for every N. Returns the exit status: 0 when
// every set was fitted and saved (model_batch_did_all).
int model_batch(int argc, char** argv);
// The same run for the batch commands that want its fits rather than its
// result files: model_file_batch of imputil/model/model_batch.h.
// The "-j N" (or "-jN") option of the batch commands when argv[*a] is one:
// *a is moved past it and N returned (1 up); 0 for a bad or missing N.
// Without the option: one per processor, *a unchanged.
int batch_jobs_option(int argc, char** argv, int* a);
// After a model_file_batch that returned 0: true when it did all the file
// asks, every set fitted (none passed over as unfittable) and no set beyond
// the 256 the index holds. The exit rule of every batch command that fits.
bool model_batch_did_all();
