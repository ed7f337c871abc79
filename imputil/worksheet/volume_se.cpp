#include "imputil/worksheet/volume_se.h"

#include "imputil/model/quality.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/volume.h"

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

}  // namespace

bool volume_se(const QUALITY& q, const RECORD& rec, double se[3]) {
    if (floadcoeff != 1) return false;
    return propagate_se(q, 3, predict_subject, const_cast<RECORD*>(&rec), se);
}
