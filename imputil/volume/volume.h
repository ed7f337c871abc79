// Multiple-case processing: the volume menu, the input-file dialog, the
// input sheet reader, the predictions of a whole sheet and the output
// spreadsheet (".VOL"), and the batch command that runs a sheet without a
// screen.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

#include "imputil/volume/predict.h"

// A value the equations could not give a number for is shown and written as
// 0.0 (the equations report it).
inline double or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

extern char* Inp_File;             // input sheet of the current computation
extern char* Outp_File;            // output spreadsheet
extern uint8_t Produce_New_Coeff;  // 1 for a run with regression
extern const char Data_Deli;       // column delimiter of the spreadsheet: TAB

// The entry of the volume estimation. mode < 1: the volume menu; mode >= 1:
// one multiple-case computation, mode 1 writing a fresh spreadsheet, any
// other mode appending rows. The first subject's results are left in
// inpsheet. 1 done, 0 out of memory.
int16_t volume_main(int16_t mode, const char* input, const char* output, int16_t regress);

void title3();
int Volume_Menu(int item);

// The input and output file dialog: 1 when a computation is to start (the
// names are in Inp_File and Outp_File), -1 on ESC.
int16_t GetInputFile();

// The output name of an input sheet: the input up to its last '.', or the
// whole input without one, followed by ".VOL". out holds at least 80 bytes
// (a longer result is cut to fit).
void make_outpfile(const char* input, char* output);
// The same name without a length limit.
std::string outpfile_name(const char* input);

// Reads Inp_File into the input sheet after loading "coeff.dat". 1 loaded,
// -1 when "coeff.dat" is not usable (304, 305), the sheet cannot be opened
// (304) or holds more than MAX_SUBJECTS subjects (308). A line with a NUL
// byte is told and skipped.
int16_t Load_Input_Memory();

// Lines of the last sheet read that were neither subject records nor blank
// or title lines, and the numbers of the first SKIPPED_SHOWN of them.
constexpr int SKIPPED_SHOWN = 5;
extern int32_t Skipped_Count;
extern int32_t Skipped_Lines[SKIPPED_SHOWN];
// "N lines skipped, not subject records: 1, 4, ...\n", or "" when none were.
std::string Skipped_Text();

// True, and told, when the output spreadsheet is the input sheet itself
// (whatever the case of the names, through links): it would be overwritten.
bool Output_Is_Input(const char* input, const char* output);

// One input-sheet line into rec: true when the line is a subject record.
// rec->id is replaced by a heap copy of the identifier.
bool Convert_Data_String(const char* line, RECORD* rec);

// The end of the field that starts at text (after white space): the first
// white-space character or comma after its first character; text itself
// when there is no field (end of text, or a comma in the field's place).
const char* Next_Delimiter(const char* text);

// 1 for a title line of a spreadsheet ("Generated as of", "--- Predicted
// ---" or "ID" after leading white space), else 0.
int16_t is_titles(const char* line);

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
// percent fat are stored into predict as they are computed.
std::string Output_File_Text(int16_t mode);

// Writes text (LF line ends, written as CR LF) as the whole file, or after
// what the file already holds when append is set, through a temporary file,
// so that the file is complete or as it was. 1 written, 0 failed.
int16_t Write_Text_File(const char* name, const std::string& text, bool append);

// A progress line of a computation: through the console output from (row,
// col), at the cursor when row < 0, or in batch mode on standard output.
void vol_printf(int row, int col, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// imputil volume INPUT [OUTPUT] [--regress]: the multiple-case computation
// without interaction on "coeff.dat" of the current directory. argv[0] is
// the first argument after "volume". 0 done; non-zero for a usage error, a
// sheet that cannot be read or holds too many subjects, or an output file
// that cannot be written.
int volume_batch(int argc, char** argv);
