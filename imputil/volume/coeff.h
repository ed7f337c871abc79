// The coefficient set of the fluid volume estimation and its file.
//
// Eight coefficients, four per gender: pECF and pICF enter the Vecf and
// Vtbw equations, dECF and dICF turn the volumes into fat-free mass. The
// coefficient file ("coeff.dat", "coeff.new", files saved by the editor) is
// a text file of exactly four lines, pECF, pICF, dECF, dICF, each holding
// the male and the female value separated by a comma, a TAB or a blank.
//
// Error_Handler is the error reporter of the whole volume estimation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The four coefficients of one gender, in file order.
struct GENDER_COEFFS {
    double pECF;
    double pICF;
    double dECF;
    double dICF;
};

// One coefficient set: male first, then female.
struct COEFFS {
    GENDER_COEFFS male;
    GENDER_COEFFS female;
};

// The two values of one coefficient-file line.
struct PAIR {
    double male;
    double female;
};

extern COEFFS input_coeff;    // as last loaded from "coeff.dat"
extern COEFFS regress_coeff;  // the working set of a multiple-case run
extern char Coeff_Deli;       // delimiter of the last line converted or checked

extern const char coeff_file[];      // "coeff.dat"
extern const char coeff_new_file[];  // "coeff.new"

// Loads "coeff.dat" of the current directory into input_coeff: 1 loaded.
// A file that cannot be opened (304) or is not a valid coefficient file
// (305, naming the first bad line) is reported, leaves input_coeff as it
// was and gives 0: nothing may then be predicted with it. A coefficient of
// 0 or less is a bad line, except for the editor (editing), which shows the
// file as it stands so that it can be corrected.
int16_t Load_Coeff(bool editing = false);

// True when v is a finite number within a 32-bit float's range, as every
// coefficient and every typed value of the volume estimation must be.
bool Fits_Float(double v);

// get_float for a 32-bit field of the volume estimation: a number that does
// not fit it (1e39, 1e999) is refused like any invalid text, with a bell,
// and asked for again. The value and status as get_float gives them.
double get_float_field(int row, int col, int* status);

// A value as the forms of the volume estimation show it, two decimals,
// within the 11 columns of a typing field: a wider value is written with an
// exponent, so that it neither runs over the next label nor outlives the
// redraw of its field.
std::string Field_Number(double v);

// Converts one coefficient line into out and sets Coeff_Deli. An invalid
// line is reported (305) and leaves out unchanged. 1 converted, 0 rejected.
int16_t Convert_Coeff_String(const char* line, PAIR* out);

// The numeric-field check shared with the input-sheet reader: digits, one
// '.', one exponent letter, a sign first or after the exponent letter; the
// scan stops at the first white space. Empty text is valid.
bool Is_Valid_Numeric(const char* text);

// The rules of Convert_Coeff_String without converting or reporting; sets
// Coeff_Deli. 1 valid, 0 invalid.
int16_t Check_Coeff_String(const char* line);

// 1 when the file is a valid coefficient file, else 0.
int16_t Check_Coeff_File(const char* name);

// Writes regress_coeff as a coefficient file, "%6.2f%c%6.2f" per line with
// Coeff_Deli between the values. The file is written completely or not at
// all; a failure is reported (306, or 309 for a value that is no number)
// and leaves an old file as it was. 1 written, 0 failed.
int16_t Make_Coeff_New(const char* name);

// Error codes of the volume estimation.
enum {
    VOL_ERR_OPEN = 304,         // "Can't Open File %s"
    VOL_ERR_COEFF_FILE = 305,   // "Invalid Coefficient Data File %s"
    VOL_ERR_WRITE = 306,        // "Can't Write File %s"
    VOL_ERR_DIV_ZERO = 307,     // "Divide by zero"
    VOL_ERR_SUBJECTS = 308,     // "Number of subjects exceeds the limit of %d."
    VOL_ERR_DOMAIN = 309,       // "Invalid domain in %s"
    VOL_ERR_BALANCE = 1000,     // "No Picf multiplication factor balances the Vtbw criteria"
};

// Warnings of the regression (Warning_Handler, "WARNING %d: ").
enum {
    VOL_WARN_PECF_ORIGINAL = 400,  // a pECF more than 50 % from the original
    VOL_WARN_PECF_FEMALE = 401,    // the female pECF more than 20 % from the male
    VOL_WARN_PICF_ORIGINAL = 402,  // a pICF more than 50 % from the original
    VOL_WARN_PICF_PECF = 403,      // a pICF below 2 or above 6 times its pECF
    VOL_WARN_PICF_FEMALE = 404,    // the female pICF more than 20 % from the male
    VOL_WARN_LBM_ORIGINAL = 405,   // a dECF or dICF more than 50 % from the original
    VOL_WARN_DICF_RANGE = 406,     // a dICF below 1.0 or above 2.0
};

// Reports an error: "Error %d: " with the code and its message, in a box at
// row 10 that waits for a key; in a batch run one line on standard error.
// err, when not 0, is the system's reason (an errno value), told after the
// message ("Error 306: Can't Write File X: No space left on device"); the
// screen's box shows it where its 75 columns have room.
void Error_Handler(int16_t code, const char* name = nullptr, int err = 0);
// How many errors Error_Handler has told in this run, so a caller can see
// whether a computation it made told one.
extern int Vol_Errors_Told;
// The text Error_Handler shows, into text of size bytes (without a reason).
void Error_Text(int16_t code, const char* name, char* text, size_t size);
