// Checking and editing the data points of a measurement file before it is
// modelled. The file is only ever rewritten through the work file, and only
// replaced once the work file has been written completely, so an interrupted
// rewrite leaves the measurement file as it was.
#include "imputil/model/impclean.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "console/dos_bios.h"
#include "imputil/core/run.h"
#include "console/ptrsarr.h"
#include "imputil/model/model.h"
#include "platform/dosfs.h"

const char imp_work_file[] = "7300.tmp";

namespace {

constexpr int CHECK_PIECE = MODEL_LINE_SIZE - 1;  // characters per line read by the checker
constexpr int EDIT_PIECE = 79;                    // characters per line read by the editor
constexpr int EDIT_ROWS = 23;                     // editor rows 0-22
constexpr size_t MAX_BOX_TEXT = 76;               // message inside a framed box of 80 columns

// One read of at most max characters, up to and including a line feed, with
// a CR before a LF dropped before counting as in a DOS text-mode read. raw
// receives the bytes as they stand in the file, text the characters as read.
bool read_piece(FILE* f, int max, std::string& raw, std::string& text) {
    raw.clear();
    text.clear();
    while (int(text.size()) < max) {
        int c = getc(f);
        if (c == EOF) break;
        raw.push_back(char(c));
        if (c == '\r') {
            int d = getc(f);
            if (d == '\n') {
                raw.push_back('\n');
                c = '\n';
            } else if (d != EOF) {
                ungetc(d, f);
            }
        }
        text.push_back(char(c));
        if (c == '\n') break;
    }
    return !raw.empty();
}

bool is_bad_point(const _data_point* d) { return d->frequency == 0.0f || d->impedance == 0.0f; }

// Copies bytes [from, to) of f (to < 0: to the end) into w.
bool copy_bytes(FILE* f, long from, long to, FILE* w) {
    if (fseek(f, from, SEEK_SET) != 0) return false;
    char buf[4096];
    long left = to < 0 ? -1 : to - from;
    while (left != 0) {
        size_t want = sizeof buf;
        if (left > 0 && size_t(left) < want) want = size_t(left);
        size_t got = fread(buf, 1, want, f);
        if (got == 0) break;
        if (fwrite(buf, 1, got, w) != got) return false;
        if (left > 0) left -= long(got);
    }
    return !ferror(f) && left <= 0;
}

// Closes the work file; it counts as written only when every write and the
// close succeeded. An incomplete work file is removed.
bool close_work_file(FILE* w, bool ok) {
    int err = errno;
    if (ferror(w)) ok = false;
    if (fclose(w) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        dos_remove(imp_work_file);
        errno = err ? err : EIO;
    }
    return ok;
}

// Replaces the contents of the measurement file by the work file's and
// deletes the work file. The replacement itself is atomic.
// On failure the measurement file is as it was, and the failure is told:
// what was not saved, the file and the reason.
bool replace_with_work_file(const char* name, const char* what) {
    bool ok = false;
    int err = EIO;
    if (FILE* w = dos_fopen(imp_work_file, "rb")) {
        std::vector<char> data;
        char buf[4096];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, w)) > 0) data.insert(data.end(), buf, buf + got);
        bool read_ok = !ferror(w);
        fclose(w);
        if (read_ok) {
            ok = dos_write_file_atomic(name, data.data(), data.size()) == 0;
            if (!ok) err = errno;
        }
    } else {
        err = errno;
    }
    dos_remove(imp_work_file);
    if (!ok) report_file_failure(what, name, err);
    return ok;
}

// Writes the work file without the lines whose numbers are listed.
bool write_without_lines(FILE* f, const std::vector<int>& deletions) {
    FILE* w = dos_open_work_file(imp_work_file, "wb");
    if (!w) return false;
    PutWorkFileNotices();
    rewind(f);
    std::string raw, text;
    bool ok = true;
    for (int line = 0; ok && read_piece(f, CHECK_PIECE, raw, text); line++) {
        if (std::find(deletions.begin(), deletions.end(), line) != deletions.end()) continue;
        ok = fwrite(raw.data(), 1, raw.size(), w) == raw.size();
    }
    if (ferror(f)) ok = false;
    return close_work_file(w, ok);
}

struct EDIT_LINE {
    int16_t bad;
    char* text;
};

EDIT_LINE* edit_line(const PtrsArray& list, int i) { return static_cast<EDIT_LINE*>(list[i]); }

// Gives the line a new text of its own size (an edited line may be shorter
// than the "." that deletes it). false when there is no memory for it.
bool set_text(EDIT_LINE* l, const char* text) {
    char* copy = new (std::nothrow) char[strlen(text) + 1];
    if (!copy) return false;
    strcpy(copy, text);
    delete[] l->text;
    l->text = copy;
    return true;
}

void free_list(PtrsArray& list) {
    for (int i = 0; i < list.count; i++) {
        EDIT_LINE* l = edit_line(list, i);
        delete[] l->text;
        delete l;
    }
}

// Loads the data set from position: its lines up to and including the first
// non-data line after a data line. end receives the position after the last
// line read. false when a line could not be stored.
bool load_edit_list(FILE* file, long position, PtrsArray& list, long* end) {
    fseek(file, position, SEEK_SET);
    std::string raw, text;
    bool after_data = false;
    while (read_piece(file, EDIT_PIECE, raw, text)) {
        // expandstr widens a TAB to at most 8 blanks.
        char* expanded = new (std::nothrow) char[text.size() * 8 + 1];
        EDIT_LINE* l = expanded ? new (std::nothrow) EDIT_LINE{0, expanded} : nullptr;
        if (!l || !list.Add(l)) {
            delete l;
            delete[] expanded;
            return false;
        }
        expandstr(text.c_str(), expanded);
        _data_point* d = parse_data(expanded);
        if (d) {
            l->bad = is_bad_point(d) ? 1 : 0;
            after_data = true;
        } else if (unreadable_data(expanded)) {
            l->bad = 1;  // a reading that is no number: the set goes on
        } else if (after_data) {
            break;
        }
    }
    *end = ftell(file);
    return true;
}

void draw_edit_line(int row, const EDIT_LINE* l, int attr) {
    char shown[80];
    snprintf(shown, sizeof shown, "%.79s", l->text);
    putstr(row, 1, shown, attr);
}

void draw_edit_page(const PtrsArray& list, int top) {
    Vertical_Scroll(0, 0, 0, EDIT_ROWS - 1, 79, 0, ATTR_NORMAL);
    for (int k = 0; k < EDIT_ROWS && top + k < list.count; k++) {
        const EDIT_LINE* l = edit_line(list, top + k);
        draw_edit_line(k, l, l->bad ? ATTR_WHITE : ATTR_NORMAL);
    }
}

// Asks question at column 45 of row and returns the answer.
int ask_row(int row, const char* question) {
    putstr(row, 45, question, ATTR_YELLOW);
    locate(row, 45 + int(strlen(question)));
    int answer = GetYN();
    lineclr(row, 45, 20);
    return answer;
}

bool write_edited_set(FILE* file, long position, long end, const PtrsArray& list) {
    FILE* w = dos_open_work_file(imp_work_file, "wb");
    if (!w) return false;
    PutWorkFileNotices();
    bool ok = copy_bytes(file, 0, position, w);
    for (int i = 0; ok && i < list.count; i++) {
        const char* text = edit_line(list, i)->text;
        if (text[0] == '.') continue;
        std::string buf(strlen(text) + 1, '\0');
        shrinkstr(text, buf.data());
        ok = fputs(buf.c_str(), w) >= 0 && fputs("\r\n", w) >= 0;
    }
    if (ok) ok = copy_bytes(file, end, -1, w);
    return close_work_file(w, ok);
}

// Offers each bad line of the page for deletion; a deleted line becomes ".",
// which the write leaves out. Returns whether any was deleted.
bool delete_bad_lines(PtrsArray& list, int top) {
    bool changed = false;
    for (int k = 0; k < EDIT_ROWS && top + k < list.count; k++) {
        EDIT_LINE* l = edit_line(list, top + k);
        if (!l->bad) continue;
        if (ask_row(k, "Delete this? (y/n) ") == 'Y' && set_text(l, ".")) {
            l->bad = 0;
            changed = true;
            lineclr(k, 1, 45);
            draw_edit_line(k, l, ATTR_NORMAL);
        }
    }
    return changed;
}

// Offers each bad line of the page for editing in place. Returns whether
// any was changed.
bool edit_bad_lines(PtrsArray& list, int top) {
    bool changed = false;
    for (int k = 0; k < EDIT_ROWS && top + k < list.count; k++) {
        EDIT_LINE* l = edit_line(list, top + k);
        if (!l->bad) continue;
        if (ask_row(k, "Edit this? (y/n) ") != 'Y') continue;
        char copy[64];
        snprintf(copy, sizeof copy, "%.59s", l->text);
        if (get_prompt_string(k, 1, copy, 59) == 1 && set_text(l, copy)) changed = true;
        lineclr(k, 1, 45);
        draw_edit_line(k, l, ATTR_WHITE);
    }
    return changed;
}

// The first line of the page before or after `top`; the last page ends
// with the list.
int page_up(int top) { return top > EDIT_ROWS ? top - EDIT_ROWS : 0; }
int page_down(const PtrsArray& list, int top) {
    top += EDIT_ROWS;
    return top > list.count - EDIT_ROWS ? list.count - EDIT_ROWS : top;
}

}  // namespace

char* shrinkstr(const char* text, char* buffer) {
    char* out = buffer;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            while (*p == ' ') p++;
            *out++ = '\t';
        } else {
            *out++ = *p++;
        }
    }
    *out = '\0';
    return buffer;
}

int edit_imp_data(FILE* file, long position) {
    save_scrn(0, 0, 24, 79);
    clear_screen();
    PtrsArray list;
    long end = 0;
    if (!load_edit_list(file, position, list, &end)) {
        free_list(list);
        model_error("Out of memory!", 10);
        rest_scrn();
        return 0;
    }
    putcstr(24, 0, 79, " e - Edit,   d - Delete,   PgUp,PgDn to scroll data ", ATTR_BLUE_ON_WHITE);
    int top = 0;
    bool changed = false;
    draw_edit_page(list, top);
    for (;;) {
        int key = readkey();
        if (key == KEY_CODE_ESC) break;
        if (key == 'd') {
            if (delete_bad_lines(list, top)) changed = true;
        } else if (key == 'e') {
            if (edit_bad_lines(list, top)) changed = true;
        } else if (key == KEY_CODE_PGUP) {
            top = page_up(top);
            draw_edit_page(list, top);
        } else if (key == KEY_CODE_PGDN && list.count > EDIT_ROWS) {
            top = page_down(list, top);
            draw_edit_page(list, top);
        }
    }
    int written = 0;
    if (changed) {
        Vertical_Scroll(0, 10, 33, 2, 13, 0, ATTR_NORMAL);
        putstr(11, 33, "Save changes? ", ATTR_BLINK_LGREEN);
        locate(11, 47);
        if (GetYN() == 'Y') {
            written = write_edited_set(file, position, end, list) ? 1 : 0;
            if (!written) report_file_failure("Changes not saved, cannot write", imp_work_file, errno);
        }
    }
    free_list(list);
    rest_scrn();
    return written;
}

int check_imp_data(const char* name) {
    putcstr(10, 1, 79, "Checking data...", ATTR_BLINK_CYAN);
    // A batch run only reports bad points, so a read-only file is checked too.
    FILE* f = dos_fopen(name, run_context.batch ? "rb" : "rb+");
    if (!f) return -1;
    std::vector<int> deletions;
    std::string raw, text;
    char line[MODEL_LINE_SIZE];
    char case_text[MODEL_LINE_SIZE] = "";
    long header_pos = 0;
    int header_line = 0;
    bool after_data = true;  // the first line starts a data set
    int line_no = 0;
    for (;;) {
        long pos = ftell(f);
        if (!read_piece(f, CHECK_PIECE, raw, text)) break;
        int this_line = line_no++;
        memcpy(line, text.data(), text.size());
        line[text.size()] = '\0';
        clean_model_line(line, int(text.size()));
        _data_point* d = parse_data(line);
        // The scan tells a line of a set that cannot be read; it is no header.
        if (!d && unreadable_data(line)) {
            after_data = true;
            continue;
        }
        if (!d) {
            if (after_data) {
                header_pos = pos;
                header_line = this_line;
                strcpy(case_text, line);
            }
            after_data = false;
            continue;
        }
        after_data = true;
        if (!is_bad_point(d)) continue;
        char message[160];
        snprintf(message, sizeof message, "Bad data point in case %s at line %d", case_text,
                 this_line);
        if (run_context.batch) {
            fprintf(stderr, "%s\n", message);
            continue;
        }
        // The box must fit the screen: a long case text is cut.
        if (strlen(message) > MAX_BOX_TEXT) {
            char number[32];
            int tail = snprintf(number, sizeof number, " at line %d", this_line);
            snprintf(message, sizeof message, "Bad data point in case %.*s%s",
                     int(MAX_BOX_TEXT) - 23 - tail, case_text, number);
        }
        int key = ErrorPrompt(message, 10, "Skip, Delete, Edit? ", "sde", 3);
        if (key == 'd') {
            deletions.push_back(this_line);
        } else if (key == 'e') {
            long resume = ftell(f);
            if (edit_imp_data(f, header_pos) != 1) {
                fseek(f, resume, SEEK_SET);
                continue;
            }
            fclose(f);
            bool replaced = replace_with_work_file(name, "Changes not saved to");
            f = dos_fopen(name, "rb+");
            // Made read-only meanwhile: the check goes on reading, and what
            // is to be saved at its end is told as not saved.
            if (!f) f = dos_fopen(name, "rb");
            if (!f) {
                if (!deletions.empty()) report_file_failure("Deletions not saved to", name, errno);
                break;
            }
            // Deletions inside the edited set referred to its old lines; the
            // set is read again and its remaining bad points asked anew.
            if (replaced) std::erase_if(deletions, [&](int n) { return n >= header_line; });
            fseek(f, header_pos, SEEK_SET);
            line_no = header_line;
            after_data = true;
        }
    }
    if (f) {
        if (deletions.empty()) {
            fclose(f);
        } else if (write_without_lines(f, deletions)) {
            fclose(f);
            replace_with_work_file(name, "Deletions not saved to");
        } else {
            int err = errno;
            fclose(f);
            report_file_failure("Deletions not saved, cannot write", imp_work_file, err);
        }
    }
    lineclr(10, 1, 79);
    return 1;
}
