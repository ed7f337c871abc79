// One multiple-case computation: predictions of the whole sheet (with or
// without regression of new coefficients) and the output spreadsheet.
#include "imputil/volume/volume_output.h"

#include "console/dos_bios.h"
#include "imputil/core/globals.h"
#include "imputil/core/run.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/coeff_see.h"
#include "imputil/volume/regress.h"
#include "imputil/volume/volume_sheet.h"
#include "platform/dosfs.h"
#include "platform/teletype.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Carries one multiple-case computation from the loaded sheet to the finished spreadsheet.
// MultipleCase drives it: it loads the sheet, copies the input coefficients into regress_coeff and
// makes a first prediction, then either computes the statistics directly or runs the regressions,
// and last has the rows formatted and written. The stages pass their data through globals, chiefly
// input_sheet, predict, regress_coeff and Stat_Result, so their order matters.
void vol_printf(int row, int col, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    run_show(row, col, buf);
}

// Each mask bit runs its own chain of criteria sums, prediction, count and statistics, so 7 runs
// all three and 5 leaves out Vtbw. The coefficients are read through a reference to regress_coeff,
// so the values it holds at the call are the ones used.
void Calculate_Predictions(int16_t mask) {
    const COEFFS& c = regress_coeff;
    if (mask & 1) {
        Sum_ECF_Criteria();
        Predict_V_ECF(c.male.pECF, c.female.pECF);
        Vecf_values = Count_Vecf();
        // Below three values no statistic is set and the Stat_Result row keeps what it held;
        // MultipleCase clears those rows before it gets here.
        if (Vecf_values >= 3) Set_Statistic(0, Vecf_values);
    }
    if (mask & 2) {
        Sum_TBW_Criteria();
        Predict_V_TBW(c.male.pECF, c.female.pECF, c.male.pICF, c.female.pICF);
        Vtbw_values = Count_Vtbw();
        if (Vtbw_values >= 3) Set_Statistic(1, Vtbw_values);
    }
    if (mask & 4) {
        Sum_LBM_Criteria();
        Predict_LBM(c.male.dECF, c.female.dECF, c.male.dICF, c.female.dICF);
        FFM_values = Count_FFM();
        if (FFM_values >= 3) Set_Statistic(2, FFM_values);
    }
}

bool Output_Pm_Unknown = false;

std::string Output_File_Text(int16_t mode) {
    const char d = Data_Deli;
    std::string out;
    // The predictions are made with regress_coeff: the coefficients in use,
    // or after a regression the new ones, whose "coeff.see" is not yet there.
    COEFF_SEE see;
    Load_Coeff_See(regress_coeff, &see);
    Output_Pm_Unknown = false;
    if (mode == 1) {
        DateTime();
        appendf(&out, "Generated as of %d-%d-%d   at  %d:%02d:%d\n", DATE.month, DATE.day, DATE.year,
                TIME.hour, TIME.minute, TIME.second);
        out += "                                                         --- Predicted ---\n";
        out += "  ID  Gen  Ht     Wt   Recf   Ricf    Vecf   Vtbw   FFM  Vecf  Vtbw   FFM   Fat   %Fat"
               "  +-Vecf +-Vtbw  +-FFM\n";
    }
    for (int16_t i = 0; i < subject_count; i++) {
        const RECORD& r = input_sheet[i];
        PREDICT& p = predict[i];
        if (!Subject_Computed(i)) {
            // Not computed (told when it was tried): 0.00 throughout.
            p = PREDICT{};
        } else {
            p.fat = or_zero(r.weight - p.ffm);
            p.pct_fat = r.weight == 0.0 ? 0.0 : or_zero(p.fat / r.weight * 100);
        }
        appendf(&out, "%5s%c%3d%c%5.1f%c%5.1f%c%6.1f%c%7.1f", r.id ? r.id : "", d, r.gender, d,
                r.height, d, r.weight, d, r.recf, d, r.ricf);
        appendf(&out, "%c%5.2f%c%6.2f%c%5.1f", d, r.vecf, d, r.vtbw, d, r.ffm);
        appendf(&out, "%c%5.2f%c%6.2f%c%5.1f", d, or_zero(p.vecf), d, or_zero(p.vtbw), d,
                or_zero(p.ffm));
        appendf(&out, "%c%5.1f%c%5.1f", d, p.fat, d, p.pct_fat);
        for (int q = 0; q < 3; q++) {
            double pm;
            // The sheet's resistances carry no error: the equation's is the ±.
            if (Subject_Computed(i) && Coeff_See_Total(see, q, r.gender, 0.0, &pm)) {
                appendf(&out, "%c%5.2f", d, pm);
            } else {
                out += d;
                Output_Pm_Unknown = Output_Pm_Unknown || Subject_Computed(i);
            }
        }
        out += '\n';
    }
    if (mode == 1) {
        out += "\n\n\n";
        static const char* const labels[3] = {"r", "SEE", "OFFSET"};
        for (int k = 0; k < 3; k++) {
            appendf(&out, "%s%c0%c0.0%c0.0%c0.0%c0.0%c0.0%c0.0%c0.0", labels[k], d, d, d, d, d, d, d,
                    d);
            double v[3];
            for (int q = 0; q < 3; q++) {
                const STATISTIC& s = Stat_Result[q];
                v[q] = or_zero(k == 0 ? s.pearson : k == 1 ? s.see : s.offset);
            }
            appendf(&out, "%c%f%c%f%c%f\n", d, v[0], d, v[1], d, v[2]);
        }
    }
    return out;
}

int16_t Write_Text_File(const char* name, const std::string& text, bool append) {
    // The worksheet's "7300.OUT" is a work file: opened as it is written,
    // never through a link.
    if (Is_Work_File(name)) {
        int r = dos_write_work_file(name, dos_text_bytes(text), append);
        PutWorkFileNotices();
        return r == 0 ? 1 : 0;
    }
    std::string data;
    // A device or a pipe is written into, with nothing to read back.
    if (append && dos_exists(name) && !dos_is_device(name)) {
        FILE* f = dos_fopen(name, "rb");
        if (!f) return 0;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
        int err = ferror(f) ? (errno ? errno : EIO) : 0;
        fclose(f);
        if (err) {
            errno = err;
            return 0;
        }
    }
    data += dos_text_bytes(text);
    return dos_write_file_atomic(name, data.data(), data.size()) == 0 ? 1 : 0;
}

int16_t Make_Output_File(int16_t mode) {
    const char* name = Outp_File ? Outp_File : "";
    errno = 0;
    // An empty name stops the test before any text is built, and is then reported with error code
    // 0 instead of errno.
    if (!*name || !Write_Text_File(name, Output_File_Text(mode), mode != 1)) {
        Error_Handler(VOL_ERR_WRITE, name, *name ? errno : 0);
        return 0;
    }
    return 1;
}

// The bits add up: too few FFM criteria and an unwritable coefficient file give 4 + 8 = 12. A run
// that stops before the regressions leaves 0.
int16_t Regress_Failed = 0;

namespace {

// A batch run's status says a regression gave no new coefficients; its
// standard error says why. The screen has the regression's own lines.
void tell_not_derived(const char* what, const char* why) {
    if (run_context.batch)
        std::fprintf(stderr, "imputil volume: no new %s coefficients: %s\n", what,
                     why ? why : "it did not end as asked");
}

void tell_too_few(const char* what, const char* criterion, int16_t n) {
    char why[96];
    std::snprintf(why, sizeof why, "%d subject%s with %s criterion, at least 3 needed", n,
                  n == 1 ? "" : "s", criterion);
    tell_not_derived(what, why);
}

}  // namespace

void Start_Predictions() {
    regress_coeff = input_coeff;
    // The statistics rows describe this sheet only.
    for (STATISTIC& s : Stat_Result) s = STATISTIC{};
    for (bool& f : Stat_Failed) f = false;
    // A first prediction marks the subjects that cannot be computed (each
    // told once): their criteria have nothing to be compared with and stay
    // out of every sum, count and regression.
    const COEFFS& c = regress_coeff;
    Predict_V_ECF(c.male.pECF, c.female.pECF);
    Predict_V_TBW(c.male.pECF, c.female.pECF, c.male.pICF, c.female.pICF);
    Predict_LBM(c.male.dECF, c.female.dECF, c.male.dICF, c.female.dICF);
}

int16_t Regress_Sheet() {
    int16_t failed = 0;
    Vecf_values = Count_Vecf();
    if (Vecf_values >= 3) {
        if (!Pecf_Regression()) {
            failed |= 1;
            tell_not_derived("Pecf", Regress_Why);
        }
    } else {
        Calculate_Predictions(1);
        failed |= 1;
        tell_too_few("Pecf", "a Vecf", Vecf_values);
    }
    Vtbw_values = Count_Vtbw();
    if (Vtbw_values >= 3) {
        if (!Picf_Regression()) {
            failed |= 2;
            tell_not_derived("Picf", Regress_Why);
        }
    } else {
        Calculate_Predictions(2);
        failed |= 2;
        tell_too_few("Picf", "a Vtbw", Vtbw_values);
    }
    FFM_values = Count_FFM();
    if (FFM_values >= 3) {
        if (!Decf_Dicf_Regression()) {
            failed |= 4;
            tell_not_derived(Regress_What ? Regress_What : "Decf and Dicf", Regress_Why);
        }
    } else {
        Calculate_Predictions(4);
        failed |= 4;
        tell_too_few("Decf and Dicf", "an FFM", FFM_values);
    }
    return failed;
}

int16_t MultipleCase(int16_t mode) {
    Vertical_Scroll(0, 4, 0, 20, 79, 0, ATTR_NORMAL);
    Regress_Failed = 0;
    Warning_Unseen = false;
    if (Output_Is_Input(Inp_File, Outp_File)) return -1;
    Reset_Subject_States();
    if (Load_Input_Memory() == -1) return -1;
    vol_printf(6, 0, "%d Subjects found in the input file.\n", subject_count);
    std::string skipped = Skipped_Text();
    if (!skipped.empty()) vol_printf(-1, 0, "%s", skipped.c_str());

    Start_Predictions();
    int16_t failed = 0;
    if (!Produce_New_Coeff) {
        Calculate_Predictions(7);
    } else {
        failed = Regress_Sheet();
        // A coefficient file that could not be written is no success.
        if (!Make_Coeff_New(coeff_new_file)) failed |= 8;
    }
    Regress_Failed = failed;

    int16_t written = Make_Output_File(mode);
    // A warning that waited for no key stays below the outcome (rows 19-23).
    Vertical_Scroll(0, 12, 0, Warning_Unseen ? 6 : 12, 79, 0, ATTR_NORMAL);
    if (written) vol_printf(14, 0, "New Output Spreadsheet File is '%s'.\n\n", Outp_File);
    // What its ± columns hold, told where the screen has no fixed rows for it.
    if (written && !screen_run()) {
        if (Output_Pm_Unknown)
            vol_printf(-1, 0, "Its +- columns: %s (empty where unknown).\n\n", coeff_see_unknown);
        else
            vol_printf(-1, 0, "Its +- columns: the equations' error for a new subject (1 SD), from %s.\n\n",
                       coeff_see_file);
    }
    if (Produce_New_Coeff && failed == 0)
        vol_printf(written ? -1 : 14, 0,
                   "New Coefficients were Successfully Computed\nand Stored in file 'coeff.new'.\n\n");
    return written ? 1 : 0;
}
