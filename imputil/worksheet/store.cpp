// The work files of the complete computation, its one-line input sheet and
// the case spreadsheet the analysed cases are saved to.
#include "imputil/worksheet/store.h"

#include "console/dos_bios.h"
#include "imputil/collect/collect.h"
#include "imputil/core/config.h"
#include "imputil/volume/caseform.h"
#include "imputil/volume/predict.h"
#include "imputil/volume/volume_output.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"
#include "platform/teletype.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

// Save_Model_Data holds pointers to the elements while its screen is open, so the list must not
// lose cases during that time.
std::list<CASE_INFO> Clist;

namespace {

// Opening with "w" does the emptying, and a file that is not there is created. A failure to open
// passes silently here. Notices the open queues are left for the caller to show.
void empty_file(const char* name) {
    if (FILE* f = dos_open_work_file(name, "w")) fclose(f);
}

// The identifier as a spreadsheet writes it.
std::string quoted_id(const char* id) {
    // An empty identifier keeps its column, so the line still reads.
    if (!id || !*id) return "\"\"";
    std::string text = id;
    // Room for each character doubled, two enclosing quotes and the final NUL: a three-character
    // identifier gets 9 bytes.
    std::vector<char> buffer(text.size() * 2 + 3);
    return insertquote(text.data(), buffer.data());
}

// Each column brings its delimiter in front of it, because the identifier is put before the text
// as the first column. The three zero columns between ffm and fat are fixed text, which keeps the
// later columns in their places.
std::string case_line(const CASE_INFO& c) {
    char d = delimiter_char(Deft_Conf.delimiter);
    char text[256];
    float fat = c.weight - c.ffm;
    // A weight of 0 would divide by zero, so it gives 0 percent. With weight 80 and ffm 60, fat is
    // 20 and pct 25.0.
    float pct = c.weight == 0 ? 0.0f : fat / c.weight * 100;
    snprintf(text, sizeof text,
             "%c%3d%c%5.1f%c%5.1f%c%6.1f%c%7.1f"
             "%c%5.2f%c%6.2f%c%5.1f"
             "%c 0.00%c  0.00%c  0.0"
             "%c%5.1f%c%5.1f\n",
             d, c.gender, d, c.height, d, c.weight, d, c.recf, d, c.ricf, d, c.vecf, d, c.vtbw, d, c.ffm,
             d, d, d, d, fat, d, pct);
    return quoted_id(c.case_id.c_str()) + text;
}

// Each case takes two rows from row 4 on, so nine cases fill rows 4 to 21 and end just above the
// note row.
constexpr int kWindowCases = 9;
// The row between the cases and the keys that tells of a save.
constexpr int kNoteRow = 22, kNoteCol = 3, kNoteWidth = 75;

// The slot is the position in the window, 0 to 8, and not the index in the list: slot 2 is drawn
// on rows 8 and 9. Both rows are cleared first, so a shorter identifier leaves nothing of the
// previous one.
void draw_case(const CASE_INFO& c, int slot, bool tagged) {
    int row = 4 + 2 * slot;
    lineclr(row, 1, 78);
    lineclr(row + 1, 1, 78);
    putstr(row, 4, c.case_id.c_str(), ATTR_NORMAL);
    char text[120];
    snprintf(text, sizeof text, "%6s    %6.2f  %6.2f        %2d       %5.1f  %5.1f", c.gender == 0 ? "MALE" : "FEMALE",
             c.height, c.weight, c.fit_status, c.recf, c.ricf);
    putstr(row + 1, 15, text, ATTR_NORMAL);
    putcolchr(row, 2, tagged ? 0xFB : ' ', tagged ? ATTR_LGREEN : ATTR_NORMAL);
}

}  // namespace

void Remove_Model_Data() { Clist.clear(); }

void clean_model_files() {
    empty_file("7300.mod");
    empty_file("7300.mdl");
    PutWorkFileNotices();
}

void clean_data_file() {
    empty_file("7300.DAT");
    empty_file("7300.TMP");
    PutWorkFileNotices();
}

void claim_model_files() {
    std::vector<std::string> told;
    for (const char* name : {"7300.mod", "7300.mdl"}) {
        // Append mode creates a missing file and keeps the content of an existing one.
        if (FILE* f = dos_open_work_file(name, "ab")) fclose(f);
        // Taking the notices empties the queue, which is why they are kept in a list and shown
        // further down by this function itself.
        for (std::string n; !(n = dos_take_work_file_notice()).empty();) told.push_back(n);
    }
    // The two hold the same fits: one made anew empties the other, whose
    // fits would otherwise read as the remains of an interrupted save.
    if (!told.empty()) {
        empty_file("7300.mod");
        empty_file("7300.mdl");
    }
    for (const std::string& n : told) PutError(n.c_str(), 10);
    // Tells of anything queued while the two files were being emptied.
    PutWorkFileNotices();
}

int Store_Single_Record(const char* path, const RECORD* r) {
    char d = delimiter_char(Deft_Conf.delimiter);
    char text[256];
    snprintf(text, sizeof text, "%c%d%c%6.2f%c%6.2f%c%8.2f%c%8.2f%c%8.2f%c%8.2f%c%8.2f\n", d, r->gender, d,
             r->height, d, r->weight, d, r->recf, d, r->ricf, d, r->vecf, d, r->vtbw, d, r->ffm);
    std::string line = quoted_id(r->id) + text;
    errno = 0;
    if (FILE* f = dos_open_work_file(path, "w")) {
        bool ok = fputs(line.c_str(), f) >= 0;
        // The close comes first in the test so that the file is closed even after a failed write.
        // Buffered text may reach the disk only at the close, so both results must be good.
        if (fclose(f) == 0 && ok) {
            PutWorkFileNotices();
            return 1;
        }
    }
    PutWorkFileNotices();
    std::string message = std::string("Can't write the work file ") + path + "!";
    PutError(message.c_str(), 10);
    return 0;
}

// Tags are matched to cases by position in Clist: tags 1, 0, 1 write the first and third case.
// Deft_Conf.volume_file is put back before the return, whether the save succeeded, failed or was
// cancelled.
int Saving_Model_Data(const char* /*name*/, const uint8_t* tags, int count) {
    char kept[sizeof Deft_Conf.volume_file];
    memcpy(kept, Deft_Conf.volume_file, sizeof kept);
    char mode[3] = "";
    int result = 0;
    if (SaveModelPrompt(mode) == 1) {
        std::string text;
        int i = 0;
        for (const CASE_INFO& c : Clist) {
            if (i < count && tags[i]) text += case_line(c);
            i++;
        }
        // The spreadsheet is complete or as it was.
        errno = 0;
        // The whole text is built beforehand and handed over in one call. Since errno was cleared,
        // a failure that sets no code is reported as EIO and not with a leftover one.
        if (Write_Text_File(Deft_Conf.volume_file, text, mode[0] == 'a'))
            result = 1;
        else
            file_error("Can't open the output file", Deft_Conf.volume_file, errno ? errno : EIO);
    }
    memcpy(Deft_Conf.volume_file, kept, sizeof kept);
    return result;
}

void Save_Model_Data() {
    if (Clist.empty()) {
        tty_putc(7);
        return;
    }
    save_scrn(3, 1, 21, 78);
    Vertical_Scroll(0, 3, 1, 21, 78, 0, ATTR_NORMAL);
    putstr(3, 3, "Case Number   Gender   Height   Weight   Fit Status   Recf   Ricf", ATTR_GREEN);
    // Pointers give the list access by index for the cursor and the window.
    std::vector<const CASE_INFO*> cases;
    for (const CASE_INFO& c : Clist) cases.push_back(&c);
    const int n = int(cases.size());
    std::vector<uint8_t> tags(size_t(n), 0);
    // The loop keeps first <= current < first + kWindowCases, so the cursor row stays inside the
    // window.
    int first = 0, current = 0;
    for (int i = 0; i < n && i < kWindowCases; i++) draw_case(*cases[size_t(i)], i, false);
    putstr(23, 1, "Enter A to save all cases,", ATTR_NORMAL);
    putstr(24, 13, "to tag/untag a case, T to save all tagged cases...", ATTR_NORMAL);
    putstr(24, 7, "SPACE", ATTR_LGREEN);
    putcolchr(23, 7, 'A', ATTR_LGREEN);
    putcolchr(24, 34, 'T', ATTR_LGREEN);
    // The row is worked out from current and first, so the mark must be taken off before either
    // changes and put on again afterwards.
    auto mark = [&](bool on) { putcolchr(4 + 2 * (current - first), 1, on ? '>' : ' ', ATTR_WHITE); };
    mark(true);
    bool saved = false;
    for (;;) {
        int key = readkey();
        PutNote(kNoteRow, kNoteCol, kNoteWidth, "");  // the last save's note is out of date
        if (key == ' ') {
            tags[size_t(current)] ^= 1;
            int row = 4 + 2 * (current - first);
            putcolchr(row, 2, tags[size_t(current)] ? 0xFB : ' ', tags[size_t(current)] ? ATTR_LGREEN : ATTR_NORMAL);
        } else if (key == 'T' || key == 't' || key == 'A' || key == 'a') {
            if (key == 'A' || key == 'a') std::fill(tags.begin(), tags.end(), 1);
            // The list is given up on leaving only once its cases are in a
            // file: a save that failed or was cancelled keeps them.
            if (Saving_Model_Data(Deft_Conf.volume_file, tags.data(), n) == 1) {
                saved = true;
                int count = int(std::count(tags.begin(), tags.end(), uint8_t(1)));
                char note[160];
                snprintf(note, sizeof note, "%d case%s saved in %s", count, count == 1 ? "" : "s",
                         Deft_Conf.volume_file);
                PutNote(kNoteRow, kNoteCol, kNoteWidth, note);
            }
        } else if (key == KEY_CODE_UP && current > 0) {
            mark(false);
            current--;
            // The cursor left the window at the top: the window moves by one case, and only the
            // case that came into view is drawn, in slot 0.
            if (current < first) {
                first--;
                Vertical_Scroll(2, 4, 1, 2 * kWindowCases - 1, 78, 1, ATTR_NORMAL);
                draw_case(*cases[size_t(current)], 0, tags[size_t(current)]);
            }
            mark(true);
        } else if (key == KEY_CODE_DOWN && current < n - 1) {
            mark(false);
            current++;
            // With first at 0, moving down to index 9 makes first 1 and draws case 9 in slot 8, on
            // rows 20 and 21.
            if (current - first >= kWindowCases) {
                first++;
                Vertical_Scroll(2, 4, 1, 2 * kWindowCases - 1, 78, 0, ATTR_NORMAL);
                draw_case(*cases[size_t(current)], kWindowCases - 1, tags[size_t(current)]);
            }
            mark(true);
        } else if (key == KEY_CODE_ESC) {
            rest_scrn();
            // The pointers in cases dangle once the list is emptied, so this comes just before
            // leaving.
            if (saved) Remove_Model_Data();
            return;
        }
    }
}
