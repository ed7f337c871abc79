// The small file chooser of one wildcard pattern, and the frequency-file
// menu built on it: Enter takes a file, E edits its frequencies, V views them.
#include "imputil/collect/collect.h"

#include "console/dos_bios.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Address 1 is a marker to compare with: it must not be read through or given to delete[].
// EditFileDialog turns it into nullptr, but a direct caller of FileDialog has to test for it.
char* const NO_FILE_FOUND = reinterpret_cast<char*>(1);

namespace {

constexpr int kShownFreqs = 50;  // what the menu reads, shows and edits

// The array comes from new[], terminator included, and belongs to whoever receives it.
char* copy_of(const std::string& s) {
    char* p = new char[s.size() + 1];
    memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

// Rewrites the file with the edited values in place of its first lines;
// lines beyond those the menu read are kept as they were.
void save_edit(const char* name, const int16_t* values, int count) {
    bool opened;
    // The lines kept are copied whole, however long.
    std::vector<std::string> all = read_freq_lines(name, 1 << 30, &opened, std::string::npos);
    std::string text;
    for (int i = 0; i < count; i++) text += std::to_string(values[i]) + "\r\n";
    for (size_t i = size_t(count); i < all.size(); i++) text += all[i] + "\r\n";
    // When the second reading could not open the file nothing is written, since text would then
    // lack the lines past count.
    if (!opened || dos_write_file_atomic(name, text.data(), text.size()) != 0) {
        char message[80];
        snprintf(message, sizeof message, "Can't write the frequency file %.30s!", name);
        PutError(message, 10);
    }
}

}  // namespace

// Lists the matches in the order found. ESC gives nullptr, Enter a copy of the name that the
// caller must delete[], and no match gives NO_FILE_FOUND before the screen is touched. Other keys
// go to handler, whose result is ignored.
char* FileDialog(int row, int col, const char* pattern, int save, FILE_KEY_HANDLER handler) {
    std::vector<std::string> names;
    DosFindData fd;
    for (int r = dos_findfirst(pattern, 0, &fd); r == 0; r = dos_findnext(&fd))
        if (!(fd.attrib & DOS_ATTR_DIRECTORY)) names.push_back(fd.name);
    if (names.empty()) return NO_FILE_FOUND;

    if (save) {
        save_scrn(row, col, 11, 13);
        Vertical_Scroll(0, row, col, 11, 13, 0, ATTR_NORMAL);
    }
    box1(row, col, 11, 13, ATTR_WHITE);
    const int n = int(names.size());
    int current = 0, first = 0;
    // The row depends on first at the moment of the call: with row 6 and first 3, name 5 is drawn
    // on row 6 + 1 + 5 - 3 = 9.
    auto draw = [&](int i, int attr) { putbstr(row + 1 + i - first, col + 1, 12, names[size_t(i)].c_str(), attr); };
    for (int i = 0; i < n && i < 10; i++) draw(i, ATTR_GREEN);
    draw(0, ATTR_HIGHLIGHT);
    for (;;) {
        int key = readkey();
        if (key == KEY_CODE_ESC || key == KEY_CODE_ENTER) {
            if (save) rest_scrn();
            return key == KEY_CODE_ESC ? nullptr : copy_of(names[size_t(current)]);
        }
        if (key == KEY_CODE_UP || key == KEY_CODE_DOWN) {
            // The highlight comes off before any scroll, while first still matches the screen; the
            // scroll then carries the name along in its plain colour.
            draw(current, ATTR_GREEN);
            if (key == KEY_CODE_UP && current > 0) {
                current--;
                if (current < first) {
                    // The list moves one name at a time, so a one-line scroll keeps current within
                    // first to first + 9. The last number before the colour is the direction: 1
                    // frees the top row here, 0 the bottom row below.
                    Vertical_Scroll(1, row + 1, col + 1, 9, 11, 1, ATTR_NORMAL);
                    first--;
                }
            } else if (key == KEY_CODE_DOWN && current < n - 1) {
                current++;
                if (current - first > 9) {
                    Vertical_Scroll(1, row + 1, col + 1, 9, 11, 0, ATTR_NORMAL);
                    first++;
                }
            }
            draw(current, ATTR_HIGHLIGHT);
        } else if (handler) {
            handler(names[size_t(current)].c_str(), key);
        }
    }
}

int FileHandler(const char* name, int key) {
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    if (key != 'E' && key != 'V') return 1;
    bool opened;
    std::vector<std::string> lines = read_freq_lines(name, kShownFreqs, &opened);
    if (!opened) {
        PutError("File open error...", 10);
        return 0;
    }
    int16_t values[kShownFreqs];
    int count = int(lines.size());
    for (int i = 0; i < count; i++) {
        int v = freq_line_value(lines[size_t(i)]);
        // Clamped before narrowing, as 65636 would otherwise wrap to 100 and pass for a real
        // frequency; it becomes 32767 instead.
        values[i] = int16_t(v > INT16_MAX ? INT16_MAX : v < INT16_MIN ? INT16_MIN : v);
    }
    if (key == 'V') {
        char text[40];
        snprintf(text, sizeof text, "%d frequencies (in KHz)", count);
        putstr(6, 31, text, ATTR_NORMAL);
        IntList(7, 29, values, count);
        // The 23 columns are the title at its longest, "50 frequencies (in KHz)".
        lineclr(6, 31, 23);
    } else if (get_int_combo("Frequencies ( KHz )", values, count, in_resolution) == 1) {
        char prompt[80];
        snprintf(prompt, sizeof prompt, "Save changes to %.40s? ", name);
        if (GetPopupYN(10, 20, prompt) == 'Y') save_edit(name, values, count);
    }
    return 1;
}

char* EditFileDialog(const char* pattern) {
    save_scrn(4, 10, 16, 44);
    Vertical_Scroll(0, 4, 10, 16, 44, 0, ATTR_NORMAL);
    box1(4, 10, 16, 44, ATTR_WHITE);
    putcstr(4, 10, 54, " File Menu ", ATTR_YELLOW);
    putstr(19, 30, "Edit      View", ATTR_YELLOW);
    putcolchr(19, 30, 'E', ATTR_LCYAN);
    putcolchr(19, 40, 'V', ATTR_LCYAN);
    // No screen save is asked for: the chooser's box lies inside the area saved above and goes
    // away with it.
    char* name = FileDialog(6, 14, pattern, 0, FileHandler);
    if (name == NO_FILE_FOUND) {
        putstr(7, 12, "No input frequency file present!", ATTR_LCYAN);
        flushkey();
        putstr(9, 12, "Press any key to continue...", ATTR_BLINK_CYAN);
        readkey();
        name = nullptr;
    }
    rest_scrn();
    return name;
}
