// The input sheet of a multiple-case computation: the names of the
// computation's files, the reader of subject lines and the derived name of
// the output spreadsheet (volume_sheet.cpp owns the globals named here).
#pragma once
#include <cstdint>
#include <string>

#include "imputil/volume/predict.h"

extern char* Inp_File;             // input sheet of the current computation
extern char* Outp_File;            // output spreadsheet
extern uint8_t Produce_New_Coeff;  // 1 for a run with regression
extern const char Data_Deli;       // column delimiter of the spreadsheet: TAB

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
// Subject records of the last sheet read whose height or weight no person
// has (Body_Size_Fault): each told with its line and not computed.
extern int32_t Size_Refused_Count;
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
