// The data-collection menu and its measurement modes: one frequency, two
// frequencies and the log spectra, once or continuously.
#include "imputil/collect/collect.h"

#include "console/dos_bios.h"
#include "imputil/core/config.h"
#include "imputil/core/globals.h"
#include "imputil/files/fileman.h"
#include "platform/keyboard.h"

#include <cstdio>
#include <cstring>

namespace {

// The kLog tables hold spectrum frequencies in KHz, spaced roughly evenly on a log scale; rounding
// makes the low end step by 1 to 3. sweep_mode hands a list to run_driver as it stands, without a
// pass through in_resolution.
const int16_t kLog25To500[25] = {5,  6,  7,  9,  11, 13,  16,  19,  23,  28,  34,  41, 50,
                                 61, 73, 89, 108, 131, 158, 192, 232, 280, 342, 412, 500};
const int16_t kLog25To1000[25] = {5,  6,   8,   10,  12,  15,  19,  23,  29,  36,  45,  57,  71,
                                  88, 110, 137, 171, 214, 266, 332, 412, 516, 644, 808, 1000};
const int16_t kLog50To500[50] = {5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  16,  17,  19,
                                 20,  23,  25,  27,  29,  32,  35,  38,  42,  46,  50,  55,  60,
                                 65,  71,  78,  85,  93,  102, 111, 121, 133, 145, 158, 173, 189,
                                 206, 226, 246, 270, 294, 322, 352, 384, 420, 460, 500};
const int16_t kLog50To1000[50] = {5,   6,   7,   9,   10,  12,  14,  15,  17,  18,  20,  22,  25,
                                  27,  30,  33,  37,  41,  45,  50,  55,  61,  67,  74,  82,  91,
                                  100, 111, 123, 135, 150, 165, 183, 202, 224, 248, 274, 302, 334,
                                  368, 408, 448, 496, 548, 608, 672, 740, 820, 904, 1000};

// The position of a row is the item number PC7300_Menu switches on, so rows and cases must be
// moved together.
const _MENU_ITEM_ kCollectMenu[] = {
    {" Single Frequency", 2, 1},
    {" Single Frequency (continuous)", 4, 1},
    {" Dual Frequencies", 1, 1},
    {" Dual Frequencies (continuous)", 3, 1},
    {" Selected Spectrum", 1, 1},
    {" Selected Spectrum (continuous)", 2, 1},
    {" Log Spectrum", 1, 1},
    {" Log Spectrum (continuous)", 2, 1},
    {" Data File Manager", 6, 1},
    {" Quit (back to Main Menu)", 1, 1},
};
constexpr int kCollectItems = sizeof kCollectMenu / sizeof kCollectMenu[0];

void blank_work_area() { Vertical_Scroll(0, 5, 0, 19, 79, 0, ATTR_NORMAL); }

// Rows 5-24 belong to the mode while it runs.
void open_work_area() {
    // The saved screen is put back by rest_scrn, so each way out of a mode after this call has to
    // reach one.
    save_scrn(5, 0, 19, 79);
    blank_work_area();
}

// Asks again until in_resolution accepts the value, which also reports the reason for a refusal.
// Fractions are cut off, so 150.7 is measured as 150. Returns -1 when the entry is aborted; a
// valid frequency is at least 1, so callers can test for a negative.
int read_frequency(const char* prompt, int col) {
    putcstr(5, 0, 79, prompt, ATTR_WHITE);
    for (;;) {
        int status;
        double v = get_float(5, col, &status);
        if (status == -1) return -1;
        // Clamped before the cast, as converting a double that does not fit an int is undefined.
        // An entry of 1e12 becomes 32767 and is then refused as out of range.
        int f = v > 32767 ? 32767 : v < -32768 ? -32768 : int(v);
        if (in_resolution(f)) return f;
        lineclr(5, col, 12);
    }
}

void show_case_line(int row) {
    putstr(row, 13, "Case ", ATTR_LGREEN);
    putstr(row, 18, Deft_Conf.case_number, ATTR_WHITE);
}

// One save of a mode run; from the first on, later saves append.
void save_results(char* mode, int header) {
    // A first "w" replaces the old file; without the switch to "a" the next case would wipe this
    // one. After a failed save the mode is left alone.
    if (SavingDataFile(Deft_Conf.data_file, mode, header)) strcpy(mode, "a");
}

// The single- and dual-frequency modes: frequencies asked before each
// measurement, the driver shows and waits itself.
void frequency_mode(int dual, int continuous) {
    open_work_area();
    // An empty mode means that nothing is saved, and so no case number is asked for either. With
    // measure_mode set the prompt is skipped and the mode stays empty.
    char mode[3] = "";
    if (!measure_mode && SaveOutputPrompt(mode) == -1) {
        rest_scrn();
        return;
    }
    for (;;) {
        if (*mode && case_prompt() < 0) break;
        int first, second = 0;
        if (dual) {
            first = read_frequency("Enter your First Frequency (in KHz.)? ", 58);
            if (first < 0) break;
            lineclr(5, 0, 80);
            second = read_frequency("Enter your Second Frequency (in KHz.)? ", 59);
            if (second < 0) break;
        } else {
            first = read_frequency("Enter your Desired Frequency (in KHz.)? ", 60);
            if (first < 0) break;
        }
        if (*mode) show_case_line(12);
        PlaceHeader(dual);
        // The date is taken before the run: data_lines prints DATE but itself refreshes only the
        // time.
        GetDate();
        char cmd[80];
        if (dual)
            snprintf(cmd, sizeof cmd, "7300drv %s %d %d %d %d 0 %d", continuous ? "DUALC" : "DUAL", first,
                     second, Deft_Conf.host_port, Deft_Conf.baud_index, Deft_Conf.model);
        else
            snprintf(cmd, sizeof cmd, "7300drv %s %d %d %d 0 %d", continuous ? "CONTINUE" : "SINGLE", first,
                     Deft_Conf.host_port, Deft_Conf.baud_index, Deft_Conf.model);
        // A failed or stopped run saves nothing, yet the loop goes on to the next prompt; aborting
        // a prompt is what leaves it.
        if (run_driver(cmd, nullptr, 0) > 0 && *mode) save_results(mode, 1);
        blank_work_area();
    }
    rest_scrn();
}

}  // namespace

// Each count must equal the length of its array, since sweep_mode passes both on to the driver
// run. Log_Spectrum lists these in the same order, so its row number serves as the index here.
const LOG_TABLE log_tables[LOG_TABLES] = {
    {" 25 Frequencies from 5KHz to 500KHz", 25, kLog25To500},
    {" 25 Frequencies from 5KHz to 1MHz", 25, kLog25To1000},
    {" 50 Frequencies from 5KHz to 500KHz", 50, kLog50To500},
    {" 50 Frequencies from 5KHz to 1MHz", 50, kLog50To1000},
};

// Returns 1 for a frequency on the allowed grid, otherwise shows the reason and returns 0. Whole
// KHz pass up to 200, then steps of 2 up to 400, 4 up to 800 and 8 up to 1000: 342 passes, 343
// does not, and 410 is refused where 412 is accepted.
int in_resolution(int f) {
    if (f < 1 || f > 1000) {
        PutError("Input Frequency is out of range (1 - 1000)!", 10);
        return 0;
    }
    if (f <= 200) return 1;
    int step = f <= 400 ? 2 : f <= 800 ? 4 : 8;
    if (f % step == 0) return 1;
    char message[64];
    snprintf(message, sizeof message, "Invalid frequency! ( must be multiples of %d )", step);
    PutError(message, 10);
    return 0;
}

namespace {

// The case number offered; F2 shows the Cole plot of the last sweep first
// while its verdict stands under the prompt.
int case_number_prompt() {
    if (!sweep_plot_shown()) return get_prompt_string(5, 29, Deft_Conf.case_number, 12);
    putstr(8, 30, "F2", ATTR_LMAGENTA);
    putstr(8, 32, " Cole plot of the last sweep", ATTR_NORMAL);
    int r;
    while ((r = get_prompt_string(5, 29, Deft_Conf.case_number, 12, KEY_CODE_F1 + 1)) == PROMPT_ASIDE)
        show_sweep_plot();
    return r;
}

}  // namespace

int case_prompt() {
    putstr(5, 5, "Default case number is: ", ATTR_NORMAL);
    putstr(5, 29, Deft_Conf.case_number, ATTR_WHITE_ON_BLUE);
    putstr(7, 8, "Press Enter to accept or type in the new case number...", ATTR_NORMAL);
    putstr(8, 14, "ESC to abort", ATTR_BROWN);
    int r = case_number_prompt();
    lineclr(7, 8, 60);
    lineclr(8, 14, 40);
    lineclr(5, 0, 80);
    return r == -1 ? -1 : 1;
}

// Returns 0 when the case prompt is aborted and 1 when the sweeping ends otherwise. With an empty
// mode a single sweep returns after one run; when saving outside measure_mode it comes back to the
// case prompt for another.
int sweep_mode(const int16_t* list, int n, int continuous, char* mode) {
    for (;;) {
        if (!measure_mode && *mode && case_prompt() < 0) return 0;
        // The last sweep's verdict, under the prompt, is not of this case.
        if (!measure_mode && *mode) clear_sweep_quality(10);
        if (!measure_mode && *mode) show_case_line(9);
        PlaceHeader(continuous ? 3 : 2);
        GetDate();
        if (!continuous) {
            std::vector<RECORD1> swept;
            int records = run_driver(sweep_command().c_str(), list, n);
            // Saved before the keyboard is looked at, so an ESC pressed during a finished sweep
            // does not lose its readings. They are copied to swept now because the verdict can be
            // drawn only after the work area is blanked.
            if (records > 0 && *mode) {
                save_results(mode, 1);
                if (!measure_mode) swept = exchange_records();
            }
            if (records == RUN_STOPPED || (bufready() && readkey() == KEY_CODE_ESC)) {
                flushkey();
                return 1;
            }
            flushkey();
            blank_work_area();
            if (measure_mode || !*mode) return 1;
            // Under the next case's prompt until the next sweep's header.
            if (!swept.empty()) show_sweep_quality(swept, 10);
            continue;
        }
        // The case number, date and time are written with the first successful save of a case;
        // later sweeps add only their readings.
        int header = 1;
        for (;;) {
            // sweep_command puts measure_mode on the driver's command line, so it is 1 just for
            // this run. It is restored at once because the prompts above depend on the caller's
            // value.
            int16_t saved_mode = measure_mode;
            measure_mode = 1;
            putcstr(24, 0, 79, "ESC to abort", ATTR_CYAN);
            int records = run_driver(sweep_command().c_str(), list, n);
            measure_mode = saved_mode;
            if (records > 0) {
                if (*mode && SavingDataFile(Deft_Conf.data_file, mode, header)) {
                    header = 0;
                    strcpy(mode, "a");
                }
                Display_Raw_Data();
            }
            // A run that measured nothing would only fail again: this
            // case's sweeping ends as if a key had been pressed. A run the
            // operator stopped in the driver took the ESC there: it ends the
            // sweeping as the ESC would have here.
            if (records > 0 && !bufready()) continue;
            // When saving, whichever key was pressed ends this case and leads back to the top of
            // the outer loop. The flush keeps that key from answering the next prompt.
            if (*mode) {
                flushkey();
                blank_work_area();
                break;
            }
            if (records <= 0) {
                flushkey();
                return 1;
            }
            // Without saving only ESC ends the sweeping; other keys are discarded and the next
            // sweep starts.
            while (bufready()) {
                if (readkey() == KEY_CODE_ESC) {
                    flushkey();
                    return 1;
                }
            }
        }
    }
}

namespace {

int log_sweep(int table, int continuous) {
    if (table < 0 || table >= LOG_TABLES) return 0;
    open_work_area();
    char mode[3] = "";
    // In measure_mode the operator is not asked: the readings are added to the current data file.
    if (measure_mode) strcpy(mode, "a");
    else if (SaveOutputPrompt(mode) == -1) {
        rest_scrn();
        return 0;
    }
    int result = sweep_mode(log_tables[table].freqs, log_tables[table].count, continuous, mode);
    rest_scrn();
    return result;
}

}  // namespace

// The menu callback receives only the row number, so single and continuous sweeps need a function
// each.
int Log_Sweep_Menu(int table) { return log_sweep(table, 0); }

int Log_Sweep_Cont_Menu(int table) { return log_sweep(table, 1); }

int Log_Spectrum(int continuous) {
    static const _MENU_ITEM_ items[] = {
        {log_tables[0].text, 5, 1}, {log_tables[1].text, 4, 1}, {log_tables[2].text, 8, 1},
        {log_tables[3].text, 6, 1}, {" Quit", 1, 1},
    };
    return menu(items, " Log Spectrum ", 5, continuous ? Log_Sweep_Cont_Menu : Log_Sweep_Menu);
}

void OneSubjMeasurement(int continuous) { frequency_mode(0, continuous); }

void DualSweep(int continuous) { frequency_mode(1, continuous); }

// In each pair of measurement rows the odd item is the continuous one. Quit has no case and goes
// straight to the return value.
int PC7300_Menu(int item) {
    switch (item) {
    case 0:
    case 1:
        OneSubjMeasurement(item == 1);
        break;
    case 2:
    case 3:
        DualSweep(item == 3);
        break;
    case 4:
        RandomSweep();
        break;
    case 5:
        RandomSweepCont();
        break;
    case 6:
    case 7:
        Log_Spectrum(item == 7);
        break;
    case 8:
        manage_files(FM_MANAGE);
        break;
    }
    return measure_mode != 0;
}

void Data_Collection() {
    // With the mode cleared, the measurements chosen here ask about saving and case numbers.
    measure_mode = 0;
    menu(kCollectMenu, " Data Collection ", kCollectItems, PC7300_Menu);
}
