// The batch modelling run of one measurement file for the batch commands that
// want its fits rather than its result files (the export, the report): what
// the run hands back for each set, and the byte form in which a worker
// process hands it to the run.
#pragma once
#include <string>
#include <vector>

#include "imputil/model/body_index.h"
#include "imputil/model/model2.h"
#include "imputil/model/quality.h"

// One set of the file after the run.
struct BATCH_SET {
    bool fitted = false;    // fit holds a completed fit (of any status 0-4)
    FIT_RESULT fit{};
    bool assessed = false;  // quality and index hold the fit's assessment
    QUALITY quality;        // assess_fit(fit)
    BODY_INDEX index;       // body_index_of(fit, quality)
    std::string made;       // with fitted: what the caller's BATCH_MAKE made of it
};

// A caller's own product of a fitted set (the report's plots of it), made
// from the set alone in the process that fitted it, so that it is made side
// by side as the fits are; at most 16 MiB.
using BATCH_MAKE = std::string (*)(const BATCH_SET& r);

// What the caller asks besides the fits: the assessment costs several times
// a fit, so it is made only for a caller that shows it.
enum { BATCH_FITS = 0, BATCH_ASSESSED = 1 };

// Checks, indexes and fits the file as "imputil model" does (bad points
// reported and left in place, every fittable set fitted in automatic mode by
// `jobs` worker processes), each set assessed in the process that fitted it
// when `asked` is BATCH_ASSESSED, and given to make (when not nullptr) there
// after its assessment. With sets nullptr every fit is saved to
// the result files; otherwise nothing is saved and *sets receives one entry
// per set of the index (number_entries), by set, each index entry already
// holding its fit's status, Recf and Ricf. The results are the same bytes
// for every number of workers. Returns 0 when done, 1 after an error, a fit
// that did not complete or one that could not be saved (told on standard
// error); sets passed over as unfittable leave it 0 and are counted by
// model_batch_did_all.
int model_file_batch(const char* name, int jobs, std::vector<BATCH_SET>* sets = nullptr,
                     int asked = BATCH_FITS, BATCH_MAKE make = nullptr);

// A set's result as the bytes a worker hands back, and back again. The
// decoder takes bytes from another process: it bounds every count and
// length, and false (r left without a fit) is bytes that are no result.
std::string batch_set_bytes(const BATCH_SET& r);
bool batch_set_from_bytes(const std::string& bytes, BATCH_SET& r);
