// The volume estimation's input sheet, on any bytes, read as a multiple-case
// run reads it.
#include "fuzz/fuzz_support.h"
#include "imputil/core/run.h"
#include "imputil/volume/coeff.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/volume.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_workdir();
    run_context.batch = true;  // errors on standard error, no box waiting for a key
    static char name[] = "SHEET.TXT";
    fuzz_write_file(name, data, size);
    if (!Alloc_Input_Sheet()) return 0;
    Inp_File = name;
    Load_Input_Memory();
    if (subject_count < 0 || subject_count > MAX_SUBJECTS) abort();
    for (int i = 0; i < subject_count; i++)
        if (input_sheet[i].gender != 0 && input_sheet[i].gender != 1) abort();
    // Each piece of the input as one line, and as a title test.
    std::string line;
    for (size_t i = 0; i <= size; i++) {
        if (i == size || data[i] == '\n') {
            RECORD rec;
            Convert_Data_String(line.c_str(), &rec);
            delete[] rec.id;
            is_titles(line.c_str());
            line.clear();
        } else if (data[i]) {
            line.push_back(char(data[i]));
        }
    }
    Inp_File = nullptr;
    Free_Input_Sheet();
    return 0;
}
