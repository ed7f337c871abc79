// The selected spectrum: a list of the operator's own frequencies, typed in
// or taken from a frequency file, and the frequency files themselves.
#include "imputil/collect/collect.h"

#include "console/dos_bios.h"
#include "imputil/core/globals.h"
#include "imputil/files/file.h"
#include "platform/dosfs.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The operator's count and values; 1 with the list, 0 to end the mode.
int type_list(std::vector<int16_t>& list) {
    // A count of 0 leaves without a list. Any other count outside the range brings the question
    // back.
    int n;
    for (;;) {
        int status;
        n = IntDialogBox(10, 20, "How many frequencies?", &status);
        if (n == 0) return 0;
        if (n >= 1 && n <= MAX_FREQS) break;
        PutError("The analyzer takes 1 to 512 frequencies!", 10);
    }
    // The box below writes straight into this storage, so it must hold n entries first. After a
    // refused list the loop comes back with the entered values still in it, so one entry can be
    // corrected.
    list.assign(size_t(n), 0);
    for (;;) {
        if (get_int_combo("Frequencies ( KHz )", list.data(), n, in_resolution) != 1) return 0;
        // An entry left at 0 would end the analyzer's list early.
        int i = 0;
        while (i < n && list[size_t(i)] >= 1 && list[size_t(i)] <= 1000) i++;
        // i stops at the first bad entry: with 50, 0, 100 it is 1, and the message names frequency
        // 2 with value 0.
        if (i == n) return 1;
        char message[64];
        snprintf(message, sizeof message, "Frequency %d of the list is %d: not in 1 - 1000!", i + 1,
                 list[size_t(i)]);
        PutError(message, 10);
    }
}

// A frequency file chosen in the file menu; 1 with the list, 0 to end.
int import_list(std::vector<int16_t>& list) {
    // The name is owned here and freed once the messages that print it are done.
    char* name = EditFileDialog("*.frq");
    if (!name) return 0;
    bool opened;
    // Lines past MAX_FREQS are not read, so a longer file is cut rather than refused.
    std::vector<std::string> lines = read_freq_lines(name, MAX_FREQS, &opened);
    char message[80] = "";
    int result = 0;
    if (!opened)
        file_error("Can't open the frequency file", name, errno);
    else
        result = freq_list_of(name, lines, list, message, sizeof message);
    // Still empty when the file did not open, so that failure is not told twice.
    if (*message) PutError(message, 10);
    delete[] name;
    return result;
}

// Offers to keep a typed list as a frequency file; 0 after ESC.
void offer_freq_file(const std::vector<int16_t>& list) {
    putstr(7, 8, "Would you like these frequencies saved as an input file (y/n)? ", ATTR_WHITE);
    int answer = GetYN();
    lineclr(7, 8, 71);
    if (answer != 'Y') return;
    putstr(7, 8, "Enter file name (with no extension)? ", ATTR_WHITE);
    char name[16] = "KAVREN";
    do {
        if (get_prompt_string(7, 45, name, 12) == -1) return;
    } while (!isfilename(name, 0));
    lineclr(7, 8, 71);
    // The extension is added in there, which is why the prompt asks for a name without one.
    SaveFreqFile(name, list.data(), int(list.size()));
}

void selected_spectrum(int continuous) {
    // Paired with rest_scrn at the end: a cancelled menu, an empty list or a refused output prompt
    // must all still reach it.
    save_scrn(5, 0, 19, 79);
    Vertical_Scroll(0, 5, 0, 19, 79, 0, ATTR_NORMAL);
    char c1[] = "1. Enter frequencies";
    char c2[] = "2. Import frequencies from data file";
    char c3[] = "3. Cancel operation";
    char* choices[] = {c1, c2, c3};
    int key = ChoicesDialogBox("Do you want to:", choices, 3);
    std::vector<int16_t> list;
    // An imported list already has its file, so only a typed one is offered for saving.
    bool typed = key == '1';
    int got = key == '1' ? type_list(list) : key == '2' ? import_list(list) : 0;
    char mode[3] = "";
    if (got && SaveOutputPrompt(mode) == 0) {
        sweep_mode(list.data(), int(list.size()), continuous, mode);
        Vertical_Scroll(0, 5, 0, 19, 79, 0, ATTR_NORMAL);
        if (typed) offer_freq_file(list);
    }
    rest_scrn();
}

}  // namespace

// Text after the digits is ignored, so "12.7" gives 12. A line without a leading number gives 0,
// which the range check in freq_list_of refuses.
int freq_line_value(const std::string& line) {
    // As atoi reads it, but a number beyond an int is held at the int's end
    // instead of overflowing.
    long v = strtol(line.c_str(), nullptr, 10);
    // A plain cast could wrap into the valid range: with a 64-bit long, 4294967346 would become 50
    // and be accepted.
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v);
}

// All or nothing: one bad line empties the list, so a caller never gets part of a file. A blank
// line reads as 0 and is refused too.
int freq_list_of(const char* name, const std::vector<std::string>& lines, std::vector<int16_t>& list,
                 char* message, size_t size) {
    *message = '\0';
    list.clear();
    if (lines.empty()) {
        snprintf(message, size, "%.30s holds no frequency!", name);
        return 0;
    }
    for (size_t i = 0; i < lines.size(); i++) {
        int f = freq_line_value(lines[i]);
        if (f < 1 || f > 1000) {
            snprintf(message, size, "%.20s line %d: frequency %d is not in 1 - 1000!", name, int(i) + 1, f);
            list.clear();
            return 0;
        }
        // The range check above makes this narrowing lossless.
        list.push_back(int16_t(f));
    }
    return 1;
}

std::vector<std::string> read_freq_lines(const char* name, int max_lines, bool* opened, size_t line_chars) {
    std::vector<std::string> lines;
    FILE* f = dos_fopen(name, "r");
    *opened = f != nullptr;
    if (!f) return lines;
    std::string line;
    int c;
    // True while characters have been read since the last newline. "50\n100" therefore gives two
    // lines, and a final newline adds no empty third one.
    bool any = false;
    while ((int)lines.size() < max_lines && (c = fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') {
            lines.push_back(line.substr(0, line_chars));
            line.clear();
            any = false;
        } else {
            line += char(c);
        }
    }
    if (any && (int)lines.size() < max_lines) lines.push_back(line.substr(0, line_chars));
    fclose(f);
    return lines;
}

int SaveFreqFile(char* name, const int16_t* values, int count) {
    char path[96];
    snprintf(path, sizeof path, "%s", name);
    // An extension in the name is replaced, so "LIST.TXT" becomes "LIST.FRQ".
    if (char* dot = strrchr(path, '.')) *dot = 0;
    strncat(path, ".FRQ", sizeof path - strlen(path) - 1);
    if (CheckFile(path, 6) == 2) return 0;
    std::string text;
    for (int i = 0; i < count; i++) text += std::to_string(values[i]) + "\r\n";
    // Cleared so that an older error is not reported for this write; EIO stands in when the
    // failure sets none.
    errno = 0;
    if (dos_write_file_atomic(path, text.data(), text.size()) != 0) {
        file_error("Can't create the frequency file", path, errno ? errno : EIO);
        return -1;
    }
    return 1;
}

void RandomSweep() { selected_spectrum(0); }

void RandomSweepCont() { selected_spectrum(1); }
