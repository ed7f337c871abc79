// The fitting run: opening a measurement file for modelling, loading one data
// set into the engine, the fitting screen and the fit listing.
#include <cstdio>
#include <cstring>

#include "console/dos_bios.h"
#include "imputil/core/run.h"
#include "imputil/model/fit_plot.h"
#include "imputil/model/impclean.h"
#include "imputil/model/model.h"
#include "imputil/model/model2.h"
#include "imputil/model/quality.h"
#include "platform/dosfs.h"

void display_title() {
    putcstr(0, 0, 79, "Impedance/Phase Spectrum Cole-Cole Modelling Software", ATTR_YELLOW);
    // The maker's notice of the other screens, shortened by its "Copyright" so
    // that the version fits beside it on the row.
    putstr(1, 8, "Version 1.21E  (c) Kavren Technologies, Inc.  All rights reserved.",
           ATTR_WHITE);
}

FILE* open_measurement_file(const char* name) {
    if (dos_is_directory(name)) return nullptr;
    // Binary mode: the modeller's reader handles the line ends itself.
    return dos_fopen(name, "rb");
}

namespace {
FIT_RESULT run_fit;
bool run_fit_done = false;
// The fitting run's engine: one for the program run (its power table keeps
// the rows of the set fitted before). Too large for the stack.
FIT_ENGINE run_engine;
}  // namespace

const FIT_RESULT* model_run_fit() { return run_fit_done ? &run_fit : nullptr; }

int model_main(int16_t mode, const char* name) {
    run_fit_done = false;
    clear_screen();
    display_title();
    // A name cut to fit would open some other file.
    if (strlen(name) >= sizeof file_name) {
        model_error("INVALID FILENAME", 10);
        return 0;
    }
    strcpy(file_name, name);
    check_imp_data(file_name);
    fptr = open_measurement_file(file_name);
    if (!fptr) {
        model_error("INVALID FILENAME", 10);
        return 0;
    }
    if (lock_result_files(mode ? "imputil Complete Computation" : "imputil Data Modeling") != 0) {
        fclose(fptr);
        fptr = nullptr;
        return 0;
    }
    new_file = 1;
    number_entries = 0;
    fetch_file_headers();
    fetch_file_entry(mode);
    unlock_result_files();
    fclose(fptr);
    fptr = nullptr;
    return 0;
}

// While the file is as the scan found it, the set's offset saves reading the
// lines before it again.
void load_data_set(const MODEL_RECORD& r, SET_POINTS& points) {
    if (!(r.offset >= 0 && file_unchanged_since_scan() && fseek(fptr, r.offset, SEEK_SET) == 0)) {
        rewind(fptr);
        for (int n = 0; n < r.first_line; n++)
            if (!read_model_line(fptr, temp_string)) break;
    }
    int n = 0;
    while (n < r.num_points && n < MAX_POINTS - 1 && read_model_line(fptr, temp_string)) {
        _data_point* d = parse_data(temp_string);
        if (!d) continue;
        points.freq[n] = d->frequency;
        points.impedance[n] = d->impedance;
        points.phase[n] = d->phase;
        n++;
    }
    points.n = int16_t(n);
}

int fit_data_set(int set, FIT_RESULT& fit) {
    const MODEL_RECORD& r = file_header_data[set];
    static SET_POINTS points;  // some 7 kB, read anew for every set
    load_data_set(r, points);

    lineclr(12, 0, 79);
    putstr(9, 1, "Deleted   Fit(r)    Recf     Ricf      Cm       Td    alpha      Fc      DA",
           ATTR_WHITE);
    putstr(24, 1, "Press ESC to abort fit", ATTR_BROWN);
    putstr(24, 29, auto_mode ? "(AUTO multi-data mode)" : "(SINGLE data mode)", ATTR_WHITE);

    return fit_set(run_engine, points.n, points.freq, points.impedance, points.phase, fit,
                   screen_run() ? &fit_screen_progress : nullptr);
}

namespace {

// The name without its drive and directories.
const char* base_name(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    return base;
}

// S on the fitting screen: the fit appended to the result files, said on the
// status row until the next key; a fit saved already is appended again only
// when the operator says so. Returns whether it was appended now.
bool save_shown_fit(int set, bool saved) {
    if (saved && GetPopupYN(10, 14, "This fit is saved already: append it again ?(y/n) ") != 'Y') return false;
    if (!save_fit_data(run_fit)) return false;
    char mod_name[sizeof file_name + 8], mdl_name[sizeof file_name + 8], text[2 * sizeof file_name + 64];
    result_file_name(mod_name, sizeof mod_name, ".mod");
    result_file_name(mdl_name, sizeof mdl_name, ".mdl");
    snprintf(text, sizeof text, "Fit of set %d saved in %s and %s", set, base_name(mod_name), base_name(mdl_name));
    PutNote(23, 1, 78, text);
    return true;
}

}  // namespace

void record_fit(MODEL_RECORD& entry, const FIT_RESULT& fit) {
    entry.status = fit.status;
    entry.recf = fit.recf;
    entry.ricf = fit.ricf;
}

int do_fitting(int set) {
    MODEL_RECORD& r = file_header_data[set];
    save_scrn(3, 0, 21, 79);
    Vertical_Scroll(0, 3, 0, 21, 79, 0, ATTR_NORMAL);
    putstr(3, 1, "Active File Name : ", ATTR_NORMAL);
    putstr(3, 20, file_name, ATTR_WHITE);
    putstr(4, 1, "Active Data Set  : ", ATTR_NORMAL);
    putstr(4, 20, r.case_text, ATTR_WHITE);
    char text[100];
    snprintf(text, sizeof text, "Frequency Range : File - %4.0f to %4.0f KHz in %u points",
             double(r.freq_min), double(r.freq_max), unsigned(r.num_points));
    putstr(5, 1, text, ATTR_NORMAL);
    putcstr(12, 0, 79, "Reading Data from file", ATTR_BLINK_LGREEN);

    if (fit_data_set(set, run_fit) != 0) {  // aborted: nothing is recorded or saved
        rest_scrn();
        return 0;
    }
    run_fit_done = true;
    fit_status = run_fit.status;  // the run-wide status the screens show
    record_fit(r, run_fit);

    if (auto_mode) {
        save_fit_data(run_fit);
    } else {
        lineclr(8, 28, 40);
        putstr(8, 28, "Completed", ATTR_BLINK_LGREEN);
        show_fit_precision();
        // Above the screen's own rows, where it splits no pair of them.
        show_fit_quality(run_fit, 2);
        putstr(24, 1, "Press       to view,   to save results,     to select next case",
               ATTR_NORMAL);
        putstr(24, 7, "SPACE", ATTR_LMAGENTA);
        putstr(24, 22, "S", ATTR_LMAGENTA);
        putstr(24, 41, "ESC", ATTR_LMAGENTA);
        putstr(24, 66, "C", ATTR_LMAGENTA);
        putstr(24, 67, " Cole plot", ATTR_NORMAL);
        bool saved = false, note = false;
        for (;;) {
            int key = readkey();
            if (note) show_fit_precision();  // the note of a save is out of date
            note = false;
            if (key == KEY_CODE_ESC) break;
            if (key == ' ') {
                display_fit_list();
            } else if (key == 'S' || key == 's') {
                note = save_shown_fit(set, saved);
                saved = saved || note;
            } else if (key == 'C' || key == 'c') {
                show_fit_plot(run_fit, r.case_text);
            }
        }
        lineclr(24, 1, 78);
        lineclr(2, 0, 80);
    }
    rest_scrn();
    return 1;
}

void show_fit_plot(const FIT_RESULT& fit, const char* case_text) {
    QUALITY q = assess_fit(fit);
    show_cole_plot(cole_plot_of_fit(fit, case_text, &q));
}

void show_fit_precision() {
    lineclr(23, 0, 79);
    if (fit_status_known(fit_status)) putstr(23, 1, fit_status_text(fit_status), ATTR_WHITE);
}

static void wait_any_key() {
    flushkey();
    putstr(24, 1, "Press any key to continue", ATTR_BLINK_CYAN);
    readkey();
}

void display_fit_list() {
    const MODEL_RECORD& r = file_header_data[current_file_entry];
    if (!run_fit_done) return;
    const FIT_RESULT& fit = run_fit;
    save_scrn(3, 0, 21, 79);
    Vertical_Scroll(0, 3, 0, 21, 79, 0, ATTR_NORMAL);
    putstr(3, 1, "Active File Name :", ATTR_NORMAL);
    putstr(3, 20, file_name, ATTR_WHITE);
    putstr(4, 2, "Active Data Set :", ATTR_NORMAL);
    putstr(4, 20, r.case_text, ATTR_WHITE);
    char text[128];
    snprintf(text, sizeof text,
             "Recf=%6.1f\352    Ricf=%6.1f\352   Cm=%6.2fnF   Td=%5.1fns   alpha=%5.3f", double(fit.recf),
             double(fit.ricf), double(fit.cm) * 1e9, double(fit.td) * 1000, double(fit.alpha));
    putstr(5, 1, text, ATTR_NORMAL);
    snprintf(text, sizeof text,
             "Rinf=%6.1f\352    R0=%6.1f\352     Fc=%6.1fKHz  DA=%6.1f\370    Fit(r)=%6.4f",
             double(fit.rinf), double(fit.r0), double(fit.fc), double(fit.da), double(fit.fit_r));
    putstr(6, 1, text, ATTR_NORMAL);
    putstr(8, 1, "Frequency        Impedance              Phase", ATTR_NORMAL);
    putstr(9, 4, "KHz       Measured Calculated  Measured Calculated", ATTR_NORMAL);
    int row = 10;
    for (int i = 0; i < fit.points; i++) {
        const FIT_POINT& p = fit.point[i];
        if (row > 21) {
            wait_any_key();
            Vertical_Scroll(0, 10, 1, 14, 78, 0, ATTR_NORMAL);
            row = 10;
        }
        snprintf(text, sizeof text, "%4.0f        %5.1f     %5.1f       %4.1f      %4.1f",
                 double(p.freq), double(p.impedance), double(p.calc_z), double(p.phase),
                 double(p.calc_phase));
        putstr(row, 3, text, ATTR_NORMAL);
        if (!p.in_use) putstr(row, 52, "-- DELETED", ATTR_WHITE);
        row++;
    }
    putstr(23, 1, "Listing Completed", ATTR_LGREEN);
    wait_any_key();
    rest_scrn();
}
