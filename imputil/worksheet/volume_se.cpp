#include "imputil/worksheet/volume_se.h"

#include "console/dos_bios.h"
#include "imputil/model/quality.h"
#include "imputil/volume/coeff_see.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/volume.h"

#include <cstdio>
#include <cstring>

namespace {

// The subject's predictions with other resistances, through the same
// equations as the worksheet's own values.
bool predict_subject(double recf, double ricf, double* out, void* ctx) {
    RECORD r = *static_cast<const RECORD*>(ctx);
    r.id = nullptr;  // a borrowed copy: the identifier stays the worksheet's
    r.recf = recf;
    r.ricf = ricf;
    Recal_Record(&r);
    out[0] = r.vecf;
    out[1] = r.vtbw;
    out[2] = r.ffm;
    // A prediction that could not be computed is 0.
    return r.vecf != 0.0 && r.vtbw != 0.0;
}

// The columns: the measurement's ± from 32, the total from 38, five cells
// each under their headings, clear of the values' own cells (to column 31)
// and of the quality panel (from 45).
constexpr int MEASCOL = 32, MEASWIDTH = 5, TOTALCOL = 38, TOTALWIDTH = 5;

// "±v" in `width` cells, with fewer decimals where a larger value needs them.
std::string pm_text(double v, int width) {
    char text[40];
    for (int decimals = 2; decimals >= 0; decimals--) {
        snprintf(text, sizeof text, "\361%.*f", decimals, v);
        if (strlen(text) <= size_t(width)) return text;
    }
    return "\361>999";
}

}  // namespace

bool volume_se(const QUALITY& q, const RECORD& rec, double se[3]) {
    if (floadcoeff != 1) return false;
    return propagate_se(q, 3, predict_subject, const_cast<RECORD*>(&rec), se);
}

std::string show_volume_pm(const QUALITY& q, const RECORD& rec, const COEFF_SEE* see, bool ffm) {
    double se[3];
    if (!volume_se(q, rec, se)) return q.se_ok ? "no uncertainty: no prediction" : q.se_note;
    putstr(14, MEASCOL, "meas.", ATTR_LCYAN);
    putstr(14, TOTALCOL, "total", ATTR_LCYAN);
    bool unknown = false;
    for (int k = 0; k < (ffm ? 3 : 2); k++) {
        putstr(15 + k, MEASCOL, pm_text(se[k], MEASWIDTH).c_str(), ATTR_WHITE);
        double total;
        if (see && Coeff_See_Total(*see, k, rec.gender, se[k], &total)) {
            putstr(15 + k, TOTALCOL, pm_text(total, TOTALWIDTH).c_str(), ATTR_WHITE);
        } else {
            putstr(15 + k, TOTALCOL, "\361?", ATTR_WHITE);
            unknown = true;
        }
    }
    return unknown ? "(\361?: equation error unknown)" : "(total: 1 SD for a new subject)";
}
