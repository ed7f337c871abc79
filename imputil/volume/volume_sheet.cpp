// The input sheet: file names of a computation, the reader of subject
// lines and the derived name of the output spreadsheet.
#include "imputil/volume/volume_sheet.h"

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
    // Within the quotes a doubled quote stands for a quote of the name.
    std::string id;
    if (*p == '"') {
        const char* close = p + 1;
        for (; *close; close++) {
            if (*close != '"') continue;
            if (close[1] != '"') break;
            close++;
        }
        if (!*close) return false;
        // The character after the closing quote is its delimiter; any other
        // would be taken away from the gender and shift every field.
        if (close[1] && !is_white(close[1]) && close[1] != ',') return false;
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

int32_t Skipped_Count = 0;
int32_t Skipped_Lines[SKIPPED_SHOWN] = {};

namespace {

// One line of the sheet into line (at most 255 characters, the line end
// dropped). *cut is set when the line went on beyond them and *nul when it
// holds a NUL byte. False at the end of the file.
bool read_sheet_line(FILE* f, char line[256], bool* cut, bool* nul) {
    int n = 0, c = EOF;
    *cut = *nul = false;
    while ((c = fgetc(f)) != EOF && c != '\n') {
        if (c == '\0') *nul = true;
        if (n < 255) {
            line[n++] = char(c);
        } else if (!*cut) {
            // A line cut inside a field would give that field cut short.
            char last = line[n - 1];
            *cut = !is_white(char(c)) && c != ',' && !is_white(last) && last != ',';
            if (!*cut) {
                // The rest of the line is ignored.
                while ((c = fgetc(f)) != EOF && c != '\n') *nul = *nul || c == '\0';
                break;
            }
        }
    }
    line[n] = '\0';
    return n > 0 || c == '\n' || *nul;
}

bool blank(const char* line) { return *skip_white(line) == '\0'; }

// A title line that would read as a subject record: one whose identifier
// begins with ID. It is skipped as a title, but as a subject lost.
bool title_holds_subject(const char* line) {
    const char* p = skip_white(line);
    if (strncmp(p, "ID", 2) != 0) return false;
    std::string probe = std::string("x") + p;  // no longer a title line
    uint8_t vecf = Type_Vecf, vtbw = Type_Vtbw;
    RECORD rec;
    bool subject = Convert_Data_String(probe.c_str(), &rec);
    Type_Vecf = vecf, Type_Vtbw = vtbw;
    delete[] rec.id;
    return subject;
}

void note_skipped(int32_t line_no) {
    if (Skipped_Count < SKIPPED_SHOWN) Skipped_Lines[Skipped_Count] = line_no;
    Skipped_Count++;
}

}  // namespace

int16_t Load_Input_Memory() {
    if (screen_run()) putstr(6, 0, "Loading data into memory...", ATTR_NORMAL);
    Skipped_Count = 0;
    // Without a usable coefficient set (reported) nothing is predicted.
    if (!Load_Coeff()) return -1;

    const char* name = Inp_File ? Inp_File : "";
    // A file or a pipe that ends: a device would never end.
    std::string refused;
    FILE* f = *name ? dos_open_input(name, "r", true, &refused) : nullptr;
    if (!f) {
        Error_Handler(VOL_ERR_OPEN, refused.empty() ? name : (std::string(name) + ": " + refused).c_str());
        return -1;
    }
    subject_count = 0;
    Type_Vecf = 0;
    Type_Vtbw = 0;
    Type_Other_Vecf = 0;
    Type_Other_Vtbw = 0;

    // Blank and title lines are skipped as part of the format; any other
    // line that is no subject record is counted and its number kept.
    char line[256];
    RECORD extra;  // a record beyond the limit is read here, never stored
    int16_t result = 1;
    bool cut = false, nul = false, nul_told = false;
    for (int32_t line_no = 1; read_sheet_line(f, line, &cut, &nul); line_no++) {
        if (nul) {
            if (!nul_told) {
                char text[360];
                snprintf(text, sizeof text, "Line %ld holds a NUL byte and is skipped: %s",
                         long(line_no), name);
                run_report(text, 10);
                nul_told = true;
            }
            note_skipped(line_no);
            continue;
        }
        if (!cut && (blank(line) || is_titles(line))) {
            if (title_holds_subject(line)) note_skipped(line_no);
            continue;
        }
        RECORD* rec = subject_count < MAX_SUBJECTS ? &input_sheet[subject_count] : &extra;
        // The type bits of this line alone, kept with its subject.
        uint8_t vecf = Type_Vecf, vtbw = Type_Vtbw;
        Type_Vecf = Type_Vtbw = 0;
        bool taken = !cut && Convert_Data_String(line, rec);
        uint8_t line_vecf = Type_Vecf, line_vtbw = Type_Vtbw;
        Type_Vecf = uint8_t(vecf | line_vecf);
        Type_Vtbw = uint8_t(vtbw | line_vtbw);
        if (!taken) {
            Type_Other_Vecf |= line_vecf;
            Type_Other_Vtbw |= line_vtbw;
            note_skipped(line_no);
            continue;
        }
        if (rec == &extra) {
            Error_Handler(VOL_ERR_SUBJECTS);
            result = -1;
            break;
        }
        subject_state[subject_count].line = line_no;
        subject_state[subject_count].type_vecf = line_vecf;
        subject_state[subject_count].type_vtbw = line_vtbw;
        subject_count++;
    }
    // A sheet that could not be read to its end (a directory, a read
    // error) is not the sheet asked for.
    bool unread = ferror(f) != 0;
    fclose(f);
    delete[] extra.id;
    if (unread && result == 1) {
        Error_Handler(VOL_ERR_OPEN, name);
        return -1;
    }
    return result;
}

std::string Skipped_Text() {
    if (Skipped_Count == 0) return "";
    char text[200];
    int n = snprintf(text, sizeof text, "%ld %s skipped, not subject records: ", long(Skipped_Count),
                     Skipped_Count == 1 ? "line" : "lines");
    std::string out(text, size_t(n));
    int32_t shown = Skipped_Count < SKIPPED_SHOWN ? Skipped_Count : SKIPPED_SHOWN;
    for (int32_t k = 0; k < shown; k++) {
        snprintf(text, sizeof text, "%s%ld", k ? ", " : "", long(Skipped_Lines[k]));
        out += text;
    }
    if (Skipped_Count > shown) out += ", ...";
    return out + "\n";
}

bool Output_Is_Input(const char* input, const char* output) {
    if (!input || !output || !*input || !*output || !dos_same_target(input, output)) return false;
    char text[360];
    snprintf(text, sizeof text, "The output file is the input file; choose another name: %s",
             output);
    run_report(text, 10);
    return true;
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
