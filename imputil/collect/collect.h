// Data collection: the measurement menus, the frequency check and tables,
// the runs of 7300drv, the result screens, the measurement data file, the
// selected spectrum with its frequency files and the frequency-file chooser.
#pragma once
#include "driver/exchange.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- Menus and modes (measure.cpp) -----------------------------------------
// The data-collection menu as the main menu opens it (measure_mode 0).
void Data_Collection();
// Handler of the data-collection menu: runs the item; 1 when measure_mode is
// set, else 0.
int PC7300_Menu(int item);
void OneSubjMeasurement(int continuous);
void DualSweep(int continuous);
// Handlers of the log-spectrum menu (table 0-3): 1 closes the menu.
int Log_Sweep_Menu(int table);
int Log_Sweep_Cont_Menu(int table);
// The " Log Spectrum " menu with one of the two handlers; menu()'s result.
int Log_Spectrum(int continuous);
// The case prompt before a saved measurement: 1, or -1 on ESC.
int case_prompt();
// The case loop of the sweep modes over one list (mode as SaveOutputPrompt
// left it): 1 when it ended after a sweep or on ESC after one, 0 on ESC at
// the case prompt.
int sweep_mode(const int16_t* list, int n, int continuous, char* mode);
// 1 when the frequency (kHz) can be measured, else 0 after the message.
int in_resolution(int kHz);

constexpr int LOG_TABLES = 4;
struct LOG_TABLE {
    const char* text;  // the menu item
    int count;
    const int16_t* freqs;
};
extern const LOG_TABLE log_tables[LOG_TABLES];

// ---- Driver runs (driver_run.cpp) ------------------------------------------
// How 7300drv is started; tests put a stand-in here. The result is the
// child's exit status, or -1 when it could not be started.
extern int (*driver_program)(const char* command_line);
// Runs one measurement: the sweep list (when `list` is given) is written to
// the exchange file, otherwise the file's earlier records are removed. The
// number of records the driver left, 0 after telling the operator why there
// are none, or RUN_STOPPED when the operator stopped the run with ESC in the
// driver (nothing to tell, nothing to save: the mode ends as on an ESC).
constexpr int RUN_STOPPED = -1;
int run_driver(const char* command_line, const int16_t* list, int n);
// The sweep command line with the configured port, rate and model.
std::string sweep_command();

// ---- The quality of a sweep (sweep_quality.cpp) ----------------------------
// The readings fitted on the spot and the verdict on `row` and the next, in
// the blank work area under the prompt for the next case.
void show_sweep_quality(const std::vector<RECORD1>& records, int row);
// Clears the verdict's two rows before the next sweep's screen takes them.
void clear_sweep_quality(int row);
// While a judged sweep's verdict stands there: its Cole plot over the whole
// screen until ESC (the next case's prompt offers it with F2).
bool sweep_plot_shown();
void show_sweep_plot();

// ---- Results and the data file (results.cpp) -------------------------------
void PlaceHeader(int layout);
// 0 to go on (mode "w", "a" or empty for no saving), -1 to abandon the run.
int SaveOutputPrompt(char mode[2]);
// Appends the exchange file's records to the configured data file, with the
// case header when `header` is set. 1 when saved; 0 when the operator gave up
// after being told why the file could not be written (mode may then have
// been changed for another file).
int SavingDataFile(char* name, char* mode, int header);
void Display_Raw_Data();
// The error box for a file: what failed, the file's name and the reason,
// shortened to the box's width.
void file_error(const char* what, const char* name, int err);
// The records the exchange file holds.
std::vector<RECORD1> exchange_records();

// ---- Selected spectrum (selected.cpp) --------------------------------------
void RandomSweep();
void RandomSweepCont();
// Writes name (its extension made ".FRQ") with one line per value: 1 written,
// 0 cancelled, -1 after telling why it could not be written.
int SaveFreqFile(char* name, const int16_t* values, int count);

// A frequency file line's value as the readers take it: its leading number,
// held within an int's range.
int freq_line_value(const std::string& line);
// The list of a frequency file's lines: 1 with every value in 1-1000 kHz;
// 0 with the reason in message (no line, or the first value out of range,
// named with its line).
int freq_list_of(const char* name, const std::vector<std::string>& lines, std::vector<int16_t>& list,
                 char* message, size_t size);
// A frequency file's lines as read: the first line_chars characters of each
// (19, what a reader of frequencies takes).
std::vector<std::string> read_freq_lines(const char* name, int max_lines, bool* opened, size_t line_chars = 19);

// ---- Frequency-file chooser (filedlg.cpp) ----------------------------------
typedef int (*FILE_KEY_HANDLER)(const char* name, int key);
// What FileDialog returns when no file matches: not a real name.
extern char* const NO_FILE_FOUND;
char* FileDialog(int row, int col, const char* pattern, int save, FILE_KEY_HANDLER handler);
int FileHandler(const char* name, int key);
char* EditFileDialog(const char* pattern);
