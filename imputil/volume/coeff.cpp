// The coefficient set, the coefficient file and the error reporter of the
// volume estimation.
#include "imputil/volume/coeff.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/dos_bios.h"
#include "imputil/core/run.h"
#include "platform/dosfs.h"
#include "platform/teletype.h"

COEFFS input_coeff = {};
COEFFS regress_coeff = {};
// Before any line was read a set is written with commas, which every
// reader accepts.
char Coeff_Deli = ',';

const char coeff_file[] = "coeff.dat";
const char coeff_new_file[] = "coeff.new";

namespace {

// Reads one piece of a line: up to max characters, the line end dropped.
// A line longer than max comes back in several pieces. False at the end of
// the file when nothing was read.
bool read_piece(FILE* f, std::string& out, size_t max) {
    out.clear();
    int c = EOF;
    while (out.size() < max && (c = fgetc(f)) != EOF && c != '\n') out.push_back(char(c));
    if (c == '\n') return true;
    if (c == EOF) return !out.empty();
    // A full piece: its line end belongs to it when it follows at once.
    int next = fgetc(f);
    if (next != '\n' && next != EOF) ungetc(next, f);
    return true;
}

bool is_white(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// A coefficient converts to a number that the editor's 32-bit fields hold:
// an infinity, or a value beyond a float's range, is no coefficient.
bool fits_coeff(const std::string& field) {
    return Fits_Float(std::strtod(field.c_str(), nullptr));
}

// The two fields of a coefficient line; false when the line has no
// delimiter or a field is not numeric. Sets Coeff_Deli.
bool split_coeff_line(const char* line, std::string& first, std::string& second) {
    while (*line && is_white(*line)) ++line;
    char deli;
    if (std::strchr(line, ','))
        deli = ',';
    else if (std::strchr(line, '\t'))
        deli = '\t';
    else if (std::strchr(line, ' '))
        deli = ' ';
    else
        return false;
    Coeff_Deli = deli;
    const char* cut = std::strchr(line, deli);
    first.assign(line, cut);
    const char* rest = cut + 1;
    while (*rest && is_white(*rest)) ++rest;
    second = rest;
    return Is_Valid_Numeric(first.c_str()) && Is_Valid_Numeric(second.c_str()) &&
           fits_coeff(first) && fits_coeff(second);
}

}  // namespace

bool Is_Valid_Numeric(const char* text) {
    while (*text && is_white(*text)) ++text;
    bool dot = false, exp = false, exp_sign = false, first = true;
    for (; *text && !is_white(*text); ++text, first = false) {
        char c = *text;
        if (c >= '0' && c <= '9') continue;
        if (c == '.') {
            if (dot) return false;
            dot = true;
        } else if (c == 'E' || c == 'e') {
            if (exp) return false;
            exp = true;
        } else if (c == '+' || c == '-') {
            if (first) continue;
            if (!exp || exp_sign) return false;
            exp_sign = true;
        } else {
            return false;
        }
    }
    return true;
}

int16_t Convert_Coeff_String(const char* line, PAIR* out) {
    std::string first, second;
    if (!split_coeff_line(line, first, second)) {
        Error_Handler(VOL_ERR_COEFF_FILE, coeff_file);
        return 0;
    }
    out->male = std::strtod(first.c_str(), nullptr);
    out->female = std::strtod(second.c_str(), nullptr);
    return 1;
}

int16_t Check_Coeff_String(const char* line) {
    std::string first, second;
    return split_coeff_line(line, first, second) ? 1 : 0;
}

bool Fits_Float(double v) { return std::isfinite(v) && std::fabs(v) <= FLT_MAX; }

std::string Field_Number(double v) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    if (std::strlen(buf) > 11) std::snprintf(buf, sizeof buf, "%.4e", v);
    return buf;
}

double get_float_field(int row, int col, int* status) {
    for (;;) {
        double v = get_float(row, col, status);
        if (*status <= 0 || Fits_Float(v)) return v;
        lineclr(row, col, 12);
        tty_putc('\a');
    }
}

int16_t Load_Coeff() {
    // Only a file: a pipe or a device in its place would never end.
    std::string refused;
    FILE* f = dos_open_input(dos_own_file(coeff_file).c_str(), "r", false, &refused);
    if (!f) {
        Error_Handler(VOL_ERR_OPEN, refused.empty() ? coeff_file : (std::string(coeff_file) + ": " + refused).c_str());
        return 0;
    }
    PAIR work[4] = {};
    int lines = 0;
    int bad_line = 0;  // the first line that is not a coefficient pair
    std::string line;
    while (read_piece(f, line, 264)) {
        if (++lines > 4) {
            if (!bad_line) bad_line = lines;
            break;
        }
        std::string first, second;
        if (!split_coeff_line(line.c_str(), first, second)) {
            if (!bad_line) bad_line = lines;
            continue;
        }
        work[lines - 1].male = std::strtod(first.c_str(), nullptr);
        work[lines - 1].female = std::strtod(second.c_str(), nullptr);
    }
    fclose(f);
    // A file too short to hold a set is as unusable as one with a bad
    // line: the coefficients held are kept and the caller computes nothing.
    if (bad_line || lines < 4) {
        char where[64];
        if (bad_line)
            std::snprintf(where, sizeof where, "%s, line %d", coeff_file, bad_line);
        else
            std::snprintf(where, sizeof where, "%s, %d of 4 lines", coeff_file, lines);
        Error_Handler(VOL_ERR_COEFF_FILE, where);
        return 0;
    }
    input_coeff.male.pECF = work[0].male;
    input_coeff.female.pECF = work[0].female;
    input_coeff.male.pICF = work[1].male;
    input_coeff.female.pICF = work[1].female;
    input_coeff.male.dECF = work[2].male;
    input_coeff.female.dECF = work[2].female;
    input_coeff.male.dICF = work[3].male;
    input_coeff.female.dICF = work[3].female;
    return 1;
}

int16_t Check_Coeff_File(const char* name) {
    std::string refused;
    FILE* f = dos_open_input(name, "r", false, &refused);
    if (!f) return 0;
    int lines = 0;
    bool valid = true;
    std::string line;
    while (valid && read_piece(f, line, 79)) {
        if (++lines > 4 || !Check_Coeff_String(line.c_str())) valid = false;
    }
    fclose(f);
    return valid && lines == 4 ? 1 : 0;
}

int16_t Make_Coeff_New(const char* name) {
    const double values[4][2] = {
        {regress_coeff.male.pECF, regress_coeff.female.pECF},
        {regress_coeff.male.pICF, regress_coeff.female.pICF},
        {regress_coeff.male.dECF, regress_coeff.female.dECF},
        {regress_coeff.male.dICF, regress_coeff.female.dICF},
    };
    std::string text;
    for (const auto& v : values) {
        // A value that is no number is never stored, not even as 0.00; nor
        // one whose line would not read back as a coefficient line (too
        // long for the readers' 79 characters).
        char buf[96];
        int n = Fits_Float(v[0]) && Fits_Float(v[1])
                    ? std::snprintf(buf, sizeof buf, "%6.2f%c%6.2f", v[0], Coeff_Deli, v[1])
                    : -1;
        if (n < 0 || n > 79 || !Check_Coeff_String(buf)) {
            Error_Handler(VOL_ERR_DOMAIN, name);
            return 0;
        }
        text += buf;
        text += "\r\n";
    }
    if (dos_write_file_atomic(name, text.data(), text.size()) != 0) {
        Error_Handler(VOL_ERR_WRITE, name, errno);
        return 0;
    }
    return 1;
}

void Error_Text(int16_t code, const char* name, char* text, size_t size) {
    if (!name) name = "";
    int n = std::snprintf(text, size, "Error %d: ", code);
    char* msg = text + n;
    size_t room = size - n;
    switch (code) {
        case VOL_ERR_OPEN: std::snprintf(msg, room, "Can't Open File %s", name); break;
        case VOL_ERR_COEFF_FILE: std::snprintf(msg, room, "Invalid Coefficient Data File %s", name); break;
        case VOL_ERR_WRITE: std::snprintf(msg, room, "Can't Write File %s", name); break;
        case VOL_ERR_DIV_ZERO: std::snprintf(msg, room, "Divide by zero"); break;
        case VOL_ERR_SUBJECTS:
            std::snprintf(msg, room, "Number of subjects exceeds the limit of %d.", 256);
            break;
        case VOL_ERR_DOMAIN: std::snprintf(msg, room, "Invalid domain in %s", name); break;
        case VOL_ERR_BALANCE:
            std::snprintf(msg, room, "No Picf multiplication factor balances the Vtbw criteria");
            break;
        default: break;
    }
}

int Vol_Errors_Told = 0;

void Error_Handler(int16_t code, const char* name, int err) {
    Vol_Errors_Told++;
    char text[200];
    Error_Text(code, name, text, sizeof text);
    std::string told = text;
    if (err != 0) {
        std::string reason = std::string(": ") + std::strerror(err);
        // A box cut in the reason would show half of it: there it goes only
        // where it fits whole.
        if (run_context.batch || told.size() + reason.size() <= 75) told += reason;
    }
    run_report(told.c_str(), 10);
}
