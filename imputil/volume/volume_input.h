// The input-file dialog of a multiple-case computation (volume_input.cpp).
#pragma once
#include <cstdint>

// The input and output file dialog: 1 when a computation is to start (the
// names are in Inp_File and Outp_File), -1 on ESC.
int16_t GetInputFile();
