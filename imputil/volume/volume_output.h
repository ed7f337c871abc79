// One multiple-case computation: predictions of the whole sheet, the
// regression run and the output spreadsheet (volume_output.cpp).
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

// A value the equations could not give a number for is shown and written as
// 0.0 (the equations report it).
inline double or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

// One multiple-case computation on Inp_File into Outp_File. 1 done, -1 when
// the sheet could not be loaded (nothing written), 0 when the spreadsheet
// could not be written.
int16_t MultipleCase(int16_t mode);

// After a run with regression: bits 1 pECF, 2 pICF, 4 dECF/dICF for a
// regression that did not end as asked (too few criteria, a warning, an
// error), 8 when "coeff.new" could not be written; 0 on success.
extern int16_t Regress_Failed;

// The start of a computation on the loaded sheet: regress_coeff from
// input_coeff, the statistics cleared, and a first prediction that marks
// the subjects that cannot be computed.
void Start_Predictions();
// The three regressions in their order, each where at least 3 subjects
// carry its criterion (the predictions of the others made with the
// coefficients held): the bits of Regress_Failed but 8.
int16_t Regress_Sheet();

// Predictions and statistics with regress_coeff; mask bits 1 Vecf, 2 Vtbw,
// 4 FFM.
void Calculate_Predictions(int16_t mask);

// Writes the spreadsheet: mode 1 a fresh file with heading and statistics,
// otherwise the subject rows appended. 1 written, 0 failed (the old file is
// left as it was).
int16_t Make_Output_File(int16_t mode);

// The spreadsheet text of Make_Output_File (without writing it); fat and
// percent fat are stored into predict as they are computed. After the
// fourteen columns each row has the ± of its Vecf, Vtbw and FFM for a new
// subject, the equations' error of the coefficients used (coeff_see.h),
// empty where it is unknown or the subject was not computed.
std::string Output_File_Text(int16_t mode);
// The last text had a computed subject with an empty ± column.
extern bool Output_Pm_Unknown;

// Writes text (LF line ends, written as CR LF) as the whole file, or after
// what the file already holds when append is set, through a temporary file,
// so that the file is complete or as it was. 1 written, 0 failed.
int16_t Write_Text_File(const char* name, const std::string& text, bool append);

// A progress line of a computation: through the console output from (row,
// col), at the cursor when row < 0, or in batch mode on standard output.
void vol_printf(int row, int col, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
