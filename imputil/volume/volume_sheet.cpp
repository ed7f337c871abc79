// The input sheet: file names of a computation, the reader of subject
// lines and the derived name of the output spreadsheet.
#include "imputil/volume/volume.h"

#include "console/dos_bios.h"
#include "imputil/core/run.h"
#include "imputil/volume/coeff.h"
#include "platform/dosfs.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

char* Inp_File = nullptr;
char* Outp_File = nullptr;
uint8_t Produce_New_Coeff = 0;
const char Data_Deli = '\t';

namespace {

// White space as the C locale's space class has it.
bool is_white(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

const char* skip_white(const char* p) {
    while (is_white(*p)) p++;
    return p;
}

// Takes the field at *pos into out and moves *pos past its delimiter. False
// when there is no field there.
bool take_field(const char** pos, std::string* out) {
    const char* start = skip_white(*pos);
    const char* end = Next_Delimiter(start);
    if (end == start) return false;
    out->assign(start, end);
    *pos = *end ? end + 1 : end;
    return true;
}

// A numeric field and its value; false when it does not pass the numeric
// check or does not convert to a finite number.
bool numeric_value(const std::string& field, double* value) {
    if (!Is_Valid_Numeric(field.c_str())) return false;
    double v = strtod(field.c_str(), nullptr);
    if (!std::isfinite(v)) return false;
    *value = v;
    return true;
}

// Integer value of the gender field, as the text-to-integer conversion
// reads it (only zero or nonzero matters).
long integer_value(const std::string& field) {
    errno = 0;
    long v = strtol(field.c_str(), nullptr, 10);
    if (errno == ERANGE) v = LONG_MAX;
    return v;
}

}  // namespace

int16_t is_titles(const char* line) {
    const char* p = skip_white(line);
    if (!strncmp(p, "Generated as of", 15) || !strncmp(p, "--- Predicted ---", 17) ||
        !strncmp(p, "ID", 2))
        return 1;
    return 0;
}

const char* Next_Delimiter(const char* text) {
    const char* p = skip_white(text);
    if (*p == '\0' || *p == ',') return text;
    p++;
    while (*p && !is_white(*p) && *p != ',') p++;
    return p;
}

bool Convert_Data_String(const char* line, RECORD* rec) {
    if (is_titles(line)) return false;
    const char* p = skip_white(line);
    if (!*p) return false;

    // Identifier: quoted (blanks and commas allowed, the quotes kept, the
    // character after the closing quote is its delimiter) or a plain field.
    std::string id;
    if (*p == '"') {
        const char* close = strchr(p + 1, '"');
        if (!close) return false;
        id.assign(p, close + 1);
        p = close[1] ? close + 2 : close + 1;
    } else if (!take_field(&p, &id)) {
        return false;
    }

    // Gender, height, weight, Recf and Ricf are required.
    std::string field;
    if (!take_field(&p, &field) || !Is_Valid_Numeric(field.c_str())) return false;
    int16_t gender = integer_value(field) == 0 ? 0 : 1;
    double v[5] = {0, 0, 0, 0, 0};
    for (int k = 0; k < 4; k++)
        if (!take_field(&p, &field) || !numeric_value(field, &v[k])) return false;

    // The criteria are optional: the first missing one ends the record.
    double crit[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < 3; k++) {
        if (!take_field(&p, &field)) break;
        uint8_t bit = gender == 0 ? 1 : 2;
        if (k == 0) Type_Vecf |= bit;
        if (k == 1) Type_Vtbw |= bit;
        if (!numeric_value(field, &crit[k])) return false;
    }

    delete[] rec->id;
    rec->id = new char[id.size() + 1];
    memcpy(rec->id, id.c_str(), id.size() + 1);
    rec->gender = gender;
    rec->height = v[0];
    rec->weight = v[1];
    rec->recf = v[2];
    rec->ricf = v[3];
    rec->vecf = crit[0];
    rec->vtbw = crit[1];
    rec->ffm = crit[2];
    rec->status = -1;
    return true;
}

int16_t Load_Input_Memory() {
    if (screen_run()) putstr(6, 0, "Loading data into memory...", ATTR_NORMAL);
    Load_Coeff();

    const char* name = Inp_File ? Inp_File : "";
    FILE* f = *name ? dos_fopen(name, "r") : nullptr;
    if (!f) {
        Error_Handler(VOL_ERR_OPEN, name);
        return -1;
    }
    subject_count = 0;
    Type_Vecf = 0;
    Type_Vtbw = 0;

    // A line is read up to 255 characters; the rest of a longer line is
    // skipped, so that a piece from the middle of a line never passes for
    // a subject. A first piece that ends inside a field is skipped too: the
    // field's value would be cut short.
    char line[256];
    RECORD extra;  // a record beyond the limit is read here, never stored
    int16_t result = 1;
    bool continued = false;
    while (fgets(line, sizeof line, f)) {
        bool rest = continued;
        continued = !strchr(line, '\n') && !feof(f);
        if (rest) continue;
        if (continued) {
            int next = fgetc(f);
            if (next != EOF) ungetc(next, f);
            char last = line[strlen(line) - 1];
            bool split = next != EOF && !is_white(char(next)) && next != ',' && !is_white(last) &&
                         last != ',';
            if (split) continue;
        }
        RECORD* rec = subject_count < MAX_SUBJECTS ? &input_sheet[subject_count] : &extra;
        if (!Convert_Data_String(line, rec)) continue;
        if (rec == &extra) {
            Error_Handler(VOL_ERR_SUBJECTS);
            result = -1;
            break;
        }
        subject_count++;
    }
    fclose(f);
    delete[] extra.id;
    return result;
}

std::string outpfile_name(const char* input) {
    std::string out(input ? input : "");
    size_t dot = out.rfind('.');
    if (dot != std::string::npos) out.erase(dot);
    return out + ".VOL";
}

void make_outpfile(const char* input, char* output) {
    std::string out = outpfile_name(input);
    if (out.size() > 79) out = out.substr(0, 75) + ".VOL";
    memcpy(output, out.c_str(), out.size() + 1);
}
