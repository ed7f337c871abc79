// The result screens of the measurement modes, the choice of the data file
// and the measurement data file itself.
#include "imputil/collect/collect.h"

#include "console/dos_bios.h"
#include "imputil/core/config.h"
#include "imputil/core/globals.h"
#include "imputil/files/file.h"
#include "imputil/files/util.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"
#include "platform/teletype.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void blank_from_12(int row) { lineclr(row, 12, 68); }

void upper(char* s) {
    // The cast matters for letters above 127: toupper has no defined result for a negative char
    // other than EOF.
    for (; *s; s++) *s = char(toupper((unsigned char)*s));
}

// Steps 2-7 of the output prompt: the data file's name and what to do with
// an existing one.
int output_name_prompt(char mode[2]) {
    putcstr(5, 0, 79, "The present output data file is named", ATTR_WHITE);
    // The editing is done on a copy, so ESC at the name prompt leaves the configured name as it
    // was.
    char name[sizeof Deft_Conf.data_file];
    snprintf(name, sizeof name, "%s", Deft_Conf.data_file);
    int c = putcstr(8, 0, 79, name, ATTR_WHITE);
    putcstr(11, 0, 79, "Press return to accept, or enter your new output file name.", ATTR_WHITE);
    int result = -1;
    for (;;) {
        if (get_prompt_string(8, c, name, 78 - c) == -1) goto done;
        if (isfilename(name, 0)) break;
        tty_putc(7);
    }
    upper(name);
    // From here on the new name is the configured one, even when a later step ends the prompt with
    // -1.
    snprintf(Deft_Conf.data_file, sizeof Deft_Conf.data_file, "%s", name);
    if (fileioerror(name) == -1) goto done;
    // Answer 3 cancels, 2 replaces the file, and any other result appends, so an unexpected value
    // does not cost the file its contents.
    switch (CheckFile(name, 7)) {
    case 3:
        goto done;
    case 2:
        strcpy(mode, "w");
        break;
    default:
        strcpy(mode, "a");
        break;
    }
    result = 0;
done:
    lineclr(5, 0, 80);
    lineclr(8, 0, 80);
    lineclr(11, 0, 80);
    return result;
}

// A file that does not exist counts as empty and ok; any other failure to open or read clears ok.
std::string file_bytes(const char* name, bool* ok) {
    std::string s;
    *ok = true;
    FILE* f = dos_fopen(name, "rb");
    if (!f) {
        *ok = errno == ENOENT;
        return s;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    // fread returns 0 both at the end and on an error. Without this test a partly read file would
    // be written back shortened.
    if (ferror(f)) *ok = false;
    fclose(f);
    return s;
}

// The lines one save adds to the data file, each whole whatever its values.
std::string data_lines(int header) {
    std::string text;
    if (header) {
        // The time is taken at the save, while the date is the one the mode fetched with GetDate
        // before its run.
        GetTime();
        appendf(&text, "%s\r\n%2d-%02d-%d\r\n%2d:%02d:%02d\r\n", Deft_Conf.case_number, DATE.month,
                DATE.day, DATE.year, TIME.hour, TIME.minute, TIME.second);
    }
    char d = delimiter_char(Deft_Conf.delimiter);
    // With a comma as delimiter, a reading of 50, 512.3, 45, 514.3 and 5 gives "50 ,512.3 , 45.0
    // ,514.3 ,  5.0". The width 5 is a minimum, so larger values widen the line and are not cut.
    for (const RECORD1& r : exchange_records())
        appendf(&text, "%d %c%5.1f %c%5.1f %c%5.1f %c%5.1f\r\n", r.frequency, d, r.resistance, d, r.reactance,
                d, r.impedance, d, r.phase);
    return text;
}

// Writes the save whole: the file keeps what it held unless the new text
// is in place with it. 0, or the reason as an errno value.
int write_data_file(const char* name, const char* mode, const std::string& lines) {
    std::string text;
    // The worksheet's "7300.DAT" is a work file, opened only now that it is
    // written: a link planted while the driver ran is not followed.
    if (Is_Work_File(name)) return dos_write_work_file(name, lines, mode[0] == 'a') == 0 ? 0 : errno ? errno : EIO;
    // A device or a pipe takes the new lines as they come: there is nothing
    // to read back, and it is never replaced by a file.
    if (dos_is_device(name)) return dos_write_file_atomic(name, lines.data(), lines.size()) == 0 ? 0 : errno ? errno : EIO;
    if (dos_exists(name)) {
        // Opening for appending tells a file that may not be written from
        // one that the rename below would replace regardless.
        FILE* f = dos_fopen(name, "ab");
        if (!f) return errno;
        fclose(f);
        if (mode[0] == 'a') {
            bool ok;
            text = file_bytes(name, &ok);
            if (!ok) return errno ? errno : EIO;
        }
    }
    text += lines;
    errno = 0;
    if (dos_write_file_atomic(name, text.data(), text.size()) != 0) return errno ? errno : EIO;
    return 0;
}

}  // namespace

void file_error(const char* what, const char* name, int err) {
    std::string text = std::string(what) + " " + name + ": " + strerror(err);
    // 71 characters and three dots make the limit of 74. The end of the reason is what gets lost
    // with a long name.
    if (text.size() > 74) text = text.substr(0, 71) + "...";
    PutError(text.c_str(), 10);
}

std::vector<RECORD1> exchange_records() {
    std::vector<RECORD1> recs;
    FILE* f = dos_fopen(EXCHANGE_FILE, "rb");
    if (!f) return recs;
    // Blocks of up to 50 records, as the analyzer's lists are measured.
    uint8_t block[50 * RECORD1_SIZE];
    size_t n;
    // fread counts whole records, so 120 of them arrive as 50, 50 and 20, and an incomplete one at
    // the end is ignored, in line with run_driver's division. A missing file gives an empty list.
    while ((n = fread(block, RECORD1_SIZE, 50, f)) > 0) {
        for (size_t i = 0; i < n; i++) {
            RECORD1 r;
            unpack_record(block + i * RECORD1_SIZE, &r);
            recs.push_back(r);
        }
    }
    fclose(f);
    return recs;
}

// Layouts 0 and 1 are the single and dual frequency screens, 2 is one sweep and 3 the continuous
// sweep. With measure_mode 1 the first three stop after "Please Wait"; layout 3 still draws its
// headings, which Display_Raw_Data fills in.
void PlaceHeader(int layout) {
    const char* heading = "Freq        Resistance  Reactance   Impedance   Phase";
    if (layout == 0 || layout == 1) {
        for (int row : {10, 13, 14, 15}) blank_from_12(row);
        putcstr(10, 0, 79, "Please Wait", ATTR_BLINK_CYAN);
        if (measure_mode == 1) return;
        putstr(13, 13, "as of", ATTR_LGREEN);
        putstr(13, 31, "at", ATTR_LGREEN);
        putstr(15, 13, heading, ATTR_LGREEN);
        putcstr(24, 0, 79, "Press any key to continue...", ATTR_NORMAL);
        if (layout == 1) {
            putcstr(19, 0, 79, "Ratios ( 1st/2nd )", ATTR_YELLOW);
            putstr(21, 13, "Freq           Resistance  Reactance   Impedance", ATTR_LGREEN);
        }
    } else if (layout == 2 || layout == 3) {
        for (int row : {7, 10, 11, 12}) blank_from_12(row);
        putcstr(7, 0, 79, "Please Wait", ATTR_BLINK_CYAN);
        if (layout == 2 && measure_mode == 1) return;
        putstr(10, 13, "as of", ATTR_LGREEN);
        putstr(10, 31, "at", ATTR_LGREEN);
        if (layout == 2) {
            putstr(12, 13, heading, ATTR_LGREEN);
        } else {
            putstr(12, 0, " Freq  Resist  React  Imped  Phase", ATTR_LGREEN);
            putstr(12, 40, " Freq  Resist  React  Imped  Phase", ATTR_LGREEN);
            putcstr(24, 0, 79, "ESC to abort", ATTR_CYAN);
        }
    }
}

// N returns 0 with mode empty, and ESC returns -1. Callers therefore test the result for leaving
// and *mode for saving.
int SaveOutputPrompt(char mode[2]) {
    mode[0] = 0;
    putcstr(5, 0, 79, "Would you like to save the results to an output file (y/n)? ", ATTR_WHITE);
    int answer = GetYN();
    lineclr(5, 0, 80);
    if (answer == KEY_CODE_ESC) return -1;
    if (answer == 'N') return 0;
    return output_name_prompt(mode);
}

int SavingDataFile(char* /*name*/, char* mode, int header) {
    std::string lines = data_lines(header);
    for (;;) {
        int err = write_data_file(Deft_Conf.data_file, mode, lines);
        PutWorkFileNotices();
        if (err == 0) return 1;
        file_error("Can't open the output file", Deft_Conf.data_file, err);
        // The readings are still at hand: another name may take them.
        save_scrn(5, 0, 7, 80);
        for (int row = 5; row <= 11; row++) lineclr(row, 0, 80);
        int again = output_name_prompt(mode);
        rest_scrn();
        if (again < 0) return 0;
    }
}

void Display_Raw_Data() {
    GetTime();
    char text[64];
    snprintf(text, sizeof text, "%d-%d-%d", DATE.month, DATE.day, DATE.year);
    putstr(10, 19, text, ATTR_WHITE);
    snprintf(text, sizeof text, "%d:%02d:%02d", TIME.hour, TIME.minute, TIME.second);
    putstr(10, 34, text, ATTR_WHITE);
    // Takes away the "Please Wait" that PlaceHeader put on row 7 for the sweep.
    lineclr(7, 0, 80);
    int row = 13, col = 0;
    for (const RECORD1& r : exchange_records()) {
        snprintf(text, sizeof text, "%4d  %7.1f  %4.1f  %7.1f  %4.1f", r.frequency, r.resistance,
                 r.reactance, r.impedance, r.phase);
        // Rows 13-22 hold two records each, 20 in all. The 21st finds row at 23, so the area moves
        // up one line and it goes on row 22; after 50 records the last 20 are in view.
        if (row > 22) {
            Vertical_Scroll(1, 13, 0, 9, 79, 0, ATTR_NORMAL);
            row = 22;
        }
        // Clears only its own half: a line of 34 characters fits in 40 columns, and the left
        // record stays when the right one is drawn.
        lineclr(row, col, 40);
        putstr(row, col, text, ATTR_WHITE);
        if (col == 40) {
            col = 0;
            row++;
        } else {
            col = 40;
        }
    }
}
