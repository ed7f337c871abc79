// The data-set index of a measurement file: the modeller's line reader, the
// data-line and date/time-line tests and the scan that fills the index.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/dos_bios.h"
#include "imputil/core/run.h"
#include "imputil/model/model.h"
#include "imputil/model/model2.h"
#include "platform/dosfs.h"

FILE* fptr = nullptr;
char file_name[260];
char temp_string[MODEL_LINE_SIZE];
int16_t auto_mode = 0;
int16_t number_entries = 0;
int16_t sets_left_out = 0;
int32_t unreadable_lines = 0;
int16_t current_file_entry = 0;
int16_t new_file = 0;
_data_point temp_data_point;
SCANNED_FILE scan_file;

// Size and time of the file under file_name now; size -1 when missing.
static SCANNED_FILE file_state() {
    SCANNED_FILE s;
    s.size = dos_filesize(file_name);
    if (!dos_filetime(file_name, &s.seconds, &s.nanoseconds)) s.size = -1;
    return s;
}

int file_unchanged_since_scan() {
    SCANNED_FILE now = file_state();
    return now.size >= 0 && now.size == scan_file.size && now.seconds == scan_file.seconds &&
           now.nanoseconds == scan_file.nanoseconds;
}

// The model's messages name files, which a box shows whole.
void model_error(const char* message, int row) {
    if (screen_run())
        PutError(box_text(message, row).c_str(), row);
    else
        run_report(message, row);
}

void report_file_failure(const char* what, const char* name, int err) {
    std::string text = std::string(what) + " " + name + ": " + strerror(err);
    model_error(text.c_str(), 10);
}

void clean_model_line(char* buf, int n) {
    int i = 0;
    for (; i < n; i++) {
        if (buf[i] == '\r' || buf[i] == '\n') break;
        if (buf[i] == '\0' || buf[i] == '\t') buf[i] = ' ';
    }
    buf[i] = '\0';
}

// Reads like a DOS text-mode fgets of MODEL_LINE_SIZE bytes: a CR that stands
// before a LF is dropped before characters are counted, so files opened in
// binary mode (where file positions are plain byte offsets) read as they do
// in text mode.
char* read_model_line(FILE* f, char* buf) {
    int n = 0;
    while (n < MODEL_LINE_SIZE - 1) {
        int c = getc(f);
        if (c == EOF) break;
        if (c == '\r') {
            int d = getc(f);
            if (d == '\n') {
                c = '\n';
            } else if (d != EOF) {
                ungetc(d, f);
            }
        }
        buf[n++] = char(c);
        if (c == '\n') break;
    }
    if (n == 0) return nullptr;
    buf[n] = '\0';
    clean_model_line(buf, n);
    return buf;
}

static bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// One "%f" conversion at p: optional sign, digits with an optional decimal
// point, optional exponent. A value outside the float range does not count as
// converted: it would carry an infinity into the fit.
static const char* read_number(const char* p, float* value) {
    const char* start = p;
    if (*p == '+' || *p == '-') p++;
    int digits = 0;
    while (*p >= '0' && *p <= '9') p++, digits++;
    if (*p == '.') {
        p++;
        while (*p >= '0' && *p <= '9') p++, digits++;
    }
    if (digits == 0) return nullptr;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') q++;
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9') q++;
            p = q;
        }
    }
    char text[MODEL_LINE_SIZE];
    size_t len = size_t(p - start);
    if (len >= sizeof text) return nullptr;
    memcpy(text, start, len);
    text[len] = '\0';
    float v = strtof(text, nullptr);
    if (!std::isfinite(v)) return nullptr;
    *value = v;
    return p;
}

// The blanks between two values, and a comma among them: the data collection
// writes a blank and the delimiter before each value ("5 ,579.2 ,-28.9"),
// whichever of blank, TAB or comma was set up.
static const char* skip_separator(const char* p) {
    while (is_space(*p)) p++;
    if (*p == ',') {
        p++;
        while (is_space(*p)) p++;
    }
    return p;
}

// The first five fields of a line, separated by blanks and commas, when
// each is a number as strtof reads it whole; finite tells whether all five
// are readings (not "nan", "inf", or beyond the float range as "1e99").
static bool five_number_fields(const char* line, float v[5], bool* finite) {
    const char* p = line;
    *finite = true;
    for (int k = 0; k < 5; k++) {
        p = k > 0 ? skip_separator(p) : p;
        while (is_space(*p)) p++;
        const char* q = p;
        while (*q && !is_space(*q) && *q != ',') q++;
        if (q == p) return false;
        std::string field(p, q);
        char* stop;
        v[k] = strtof(field.c_str(), &stop);
        if (*stop != '\0') return false;
        if (!std::isfinite(v[k])) *finite = false;
        p = q;
    }
    return true;
}

// The data line's own rule: five leading numbers of tokens, each token's
// rest ignored.
static bool five_leading_numbers(const char* line, float v[5]) {
    const char* p = line;
    while (is_space(*p)) p++;
    p = read_number(p, &v[0]);
    if (!p) return false;
    for (int k = 1; k < 5; k++) {
        while (*p && !is_space(*p)) p++;
        p = skip_separator(p);
        p = read_number(p, &v[k]);
        if (!p) return false;
    }
    return true;
}

int unreadable_data(const char* line) {
    float v[5];
    bool finite;
    return !five_leading_numbers(line, v) && five_number_fields(line, v, &finite) && !finite;
}

_data_point* parse_data(const char* line) {
    float v[5];
    bool finite;
    // Values separated by commas alone ("5,579.2,-28.9,...") are read too.
    if (!five_leading_numbers(line, v) && !(five_number_fields(line, v, &finite) && finite))
        return nullptr;
    temp_data_point.frequency = v[0];
    temp_data_point.resistance = v[1];
    temp_data_point.reactance = v[2];
    temp_data_point.impedance = v[3];
    temp_data_point.phase = v[4];
    return &temp_data_point;
}

int istext(const char* line) {
    if (strlen(line) < 6) return 0;
    char a = line[2], b = line[5];
    if (a != b) return 0;
    return a == '/' || a == '-' || a == ':';
}

void fetch_file_headers() {
    putcstr(10, 0, 79, "Reading File", ATTR_BLINK_LGREEN);
    MODEL_RECORD* idx = file_header_data;
    for (int i = 0; i < MAX_DATA_SETS; i++) {
        idx[i].freq_min = 2000.0f;
        idx[i].freq_max = 0.0f;
        idx[i].first_line = -1;
        idx[i].num_points = 0;
        idx[i].case_text[0] = '\0';
        idx[i].offset = -1;
    }
    scan_file = file_state();
    rewind(fptr);
    int32_t lines = 0;  // wider than the engine's screen-row counter: see first_line
    int n = 0;
    // A 257th header is only an overflow once a point follows it: a header
    // or blank line after the 256th set alone ends no data and loses nothing.
    bool overflow = false, overflow_header = false;
    sets_left_out = 0;
    unreadable_lines = 0;
    int32_t first_unreadable = 0;
    // Set n-1 has data lines, read or not: a set whose lines all failed is
    // still a set, never a header run that the next set's case text joins.
    bool open_has_lines = false;
    while (read_model_line(fptr, temp_string)) {
        lines++;
        _data_point* d = parse_data(temp_string);
        bool unread = !d && unreadable_data(temp_string);
        if (d || unread) {
            // Beyond the index the rest is read only to count the sets left out.
            if (overflow) {
                if (overflow_header && sets_left_out < INT16_MAX) sets_left_out++;
                overflow_header = false;
                continue;
            }
            if (n == 0) continue;  // before the first header: no set's
            open_has_lines = true;
            if (unread) {
                if (unreadable_lines++ == 0) first_unreadable = lines;
                if (!screen_run()) {
                    std::string text = std::string(file_name) + " line " + std::to_string(lines) +
                                       ": data line cannot be read, left out of " +
                                       idx[n - 1].case_text + ": " + temp_string;
                    model_error(text.c_str(), 10);
                }
                continue;
            }
            MODEL_RECORD& r = idx[n - 1];
            if (d->frequency < r.freq_min) r.freq_min = d->frequency;
            if (d->frequency > r.freq_max) r.freq_max = d->frequency;
            if (r.num_points < INT16_MAX) r.num_points++;
        } else if (istext(temp_string)) {
            continue;
        } else {
            if (n > 0 && idx[n - 1].num_points == 0 && !open_has_lines) n--;
            open_has_lines = false;
            if (n >= MAX_DATA_SETS) {
                overflow = overflow_header = true;
                continue;
            }
            MODEL_RECORD& r = idx[n];
            r.freq_min = 2000.0f;
            r.freq_max = 0.0f;
            r.first_line = lines;
            r.offset = ftell(fptr);
            r.num_points = 0;
            if (r.case_text[0] == '\0') {
                strncpy(r.case_text, temp_string, sizeof r.case_text - 1);
                r.case_text[sizeof r.case_text - 1] = '\0';
            }
            n++;
        }
    }
    if (n > 0 && idx[n - 1].num_points == 0 && !open_has_lines) n--;
    idx[n].first_line = 0;
    if (sets_left_out) {
        std::string text = "Error, number of data sets exceeds 256. " + std::string(file_name) + ": " +
                           std::to_string(sets_left_out) + " data set" + (sets_left_out == 1 ? "" : "s") +
                           " left out";
        model_error(text.c_str(), 10);
    }
    lineclr(10, 0, 79);
    // On the screen one box for them all, which names the first.
    if (unreadable_lines > 0 && screen_run()) {
        std::string text = std::string(file_name) + ": ";
        if (unreadable_lines == 1)
            text += "data line " + std::to_string(first_unreadable) + " cannot be read, left out";
        else
            text += std::to_string(unreadable_lines) + " data lines cannot be read, left out (the first: line " +
                    std::to_string(first_unreadable) + ")";
        model_error(text.c_str(), 10);
    }
}

int count_index_entries() {
    number_entries = 0;
    while (number_entries < NUM_DATA_SETS - 1 && file_header_data[number_entries].first_line != 0)
        number_entries++;
    return number_entries;
}

const char* unfit_reason_of(const MODEL_RECORD& r) {
    if (r.num_points < MIN_FIT_POINTS) return "UNFITABLE DATA - TOO FEW POINTS";
    if (r.num_points > MAX_FIT_POINTS) return "UNFITABLE DATA - TOO MANY POINTS";
    if (r.freq_min > 20.0f || r.freq_max < 150.0f) return "UNFITABLE DATA - UNSUITABLE FREQUENCY RANGE";
    return nullptr;
}

const char* unfit_reason(int set) { return unfit_reason_of(file_header_data[set]); }

int valid_data_check(int set, int show) {
    const char* why = unfit_reason(set);
    int ok = why == nullptr;
    if (show) {
        if (!ok) {
            lineclr(24, 1, 77);
            putstr(24, 1, why, ATTR_RED);
        } else {
            putstr(24, 1, "Press ENTER to fit selected data, A to fit all.", ATTR_NORMAL);
            putstr(24, 7, "ENTER", ATTR_LGREEN);
            putstr(24, 35, "A", ATTR_LGREEN);
        }
    }
    return ok;
}

bool each_set_text_line(const char* name, const std::vector<int32_t>& first_lines,
                        const std::function<void(size_t, const char*)>& take) {
    FILE* f = dos_fopen(name, "rb");
    if (!f) return false;
    char line[MODEL_LINE_SIZE];
    size_t next = 0;                   // next set whose header is to come
    size_t open = first_lines.size();  // set whose text lines are being read; none
    for (int32_t n = 1; next < first_lines.size() || open < first_lines.size(); n++) {
        if (!read_model_line(f, line)) break;
        if (next < first_lines.size() && n == first_lines[next]) {
            open = next++;
            continue;
        }
        if (open == first_lines.size()) continue;
        if (!istext(line)) {
            open = first_lines.size();
            continue;
        }
        take(open, line);
    }
    fclose(f);
    return true;
}
