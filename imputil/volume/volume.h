// The entries of the volume estimation: the volume menu and the batch
// command that runs a sheet without a screen. Its callers get the
// multiple-case computation with it: the input-file dialog, the input sheet
// reader, the predictions of a whole sheet and the output spreadsheet
// (".VOL"), each with a header of its own.
#pragma once
#include <cstdint>

#include "imputil/volume/volume_input.h"
#include "imputil/volume/volume_output.h"
#include "imputil/volume/volume_sheet.h"

// The entry of the volume estimation. mode < 1: the volume menu; mode >= 1:
// one multiple-case computation, mode 1 writing a fresh spreadsheet, any
// other mode appending rows. The first subject's results are left in
// inpsheet. 1 done, 0 out of memory.
int16_t volume_main(int16_t mode, const char* input, const char* output, int16_t regress);

void title3();
int Volume_Menu(int item);

// imputil volume INPUT [OUTPUT] [--regress]: the multiple-case computation
// without interaction on "coeff.dat" of the current directory. argv[0] is
// the first argument after "volume". 0 done; non-zero for a usage error, a
// sheet that cannot be read or holds too many subjects, or an output file
// that cannot be written.
int volume_batch(int argc, char** argv);
