// The list screen of the data-set index: tagging data sets and starting their
// fits, or fitting every fittable set at once in the automatic entry.
#include <cstdio>
#include <cstring>
#include <new>

#include "console/dos_bios.h"
#include "imputil/model/model.h"
#include "platform/teletype.h"

namespace {

constexpr int LIST_TOP = 9;     // first row of the list window
constexpr int LIST_ROWS = 11;   // data sets the window holds
constexpr uint8_t TAG_MARK = 0xFB;
// The row below the list that tells where the fits of A went.
constexpr int NOTE_ROW = 20, NOTE_COL = 1, NOTE_WIDTH = 78;

struct ListState {
    uint8_t* tags;
    int tagged;
    SCROLL_WINDOW win;  // first: the first set in the window; cur: the selected set
};

// The name of a path without its directories.
const char* last_part(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    return base;
}

void draw_tag(const ListState& s, int set) {
    int row = scroll_window_row(s.win, set);
    if (s.tags[set])
        putcolchr(row, 2, TAG_MARK, ATTR_LGREEN);
    else
        putcolchr(row, 2, ' ', ATTR_NORMAL);
}

void draw_set(const ListState& s, int set) {
    int row = scroll_window_row(s.win, set);
    bool selected = set == s.win.cur;
    const MODEL_RECORD& r = file_header_data[set];
    char text[160];
    snprintf(text, sizeof text, "%3u %-43s %4.0f  %4.0f   %3u", unsigned(set), r.case_text,
             double(r.freq_min), double(r.freq_max), unsigned(r.num_points));
    // A long case text is cut at column 78, the last one a row of text reaches
    // without running on into the next row's tag mark.
    text[76] = '\0';
    if (selected)
        putcolchr(row, 1, '>', ATTR_WHITE);
    else
        putcolchr(row, 1, ' ', ATTR_NORMAL);
    draw_tag(s, set);
    lineclr(row, 3, 77);
    putstr(row, 3, text, selected ? ATTR_WHITE : ATTR_NORMAL);
}

void draw_window(const ListState& s) {
    for (int k = 0; k < LIST_ROWS; k++) {
        int set = s.win.first + k;
        if (set < number_entries)
            draw_set(s, set);
        else
            lineclr(LIST_TOP + k, 1, 79);
    }
}

void draw_frame() {
    putstr(3, 1, "Active File Name :", ATTR_NORMAL);
    putstr(3, 20, file_name, ATTR_WHITE);
    char count[16];
    snprintf(count, sizeof count, "%3u", unsigned(number_entries));
    putstr(4, 1, "Number of Data Sets in file :", ATTR_NORMAL);
    putstr(4, 31, count, ATTR_WHITE);
    putstr(6, 1, "  Set                  Case Number                 Frequency    #  of",
           ATTR_NORMAL);
    putstr(7, 1, "   #  |------------------------------------------| Min   Max    Freqs",
           ATTR_NORMAL);
    putstr(22, 1, "Use arrow keys, PgUp, PgDn to scroll data, SPACE to tag/untag data",
           ATTR_NORMAL);
    putstr(22, 5, "arrow keys", ATTR_LGREEN);
    putstr(22, 17, "PgUp", ATTR_LGREEN);
    putstr(22, 23, "PgDn", ATTR_LGREEN);
    putstr(22, 44, "SPACE", ATTR_LGREEN);
    putstr(23, 8, "to tag all, Ctrl-U to untag all, ESC to open other file", ATTR_NORMAL);
    putstr(23, 1, "Ctrl-T", ATTR_LGREEN);
    putstr(23, 20, "Ctrl-U", ATTR_LGREEN);
    putstr(23, 41, "ESC", ATTR_LGREEN);
}

// Fits the sets for which want(set) holds, in index order, each made
// current_file_entry during its fit; stops at the first aborted fit.
// Returns the number of fits completed. The selection is restored.
template <class Want>
int fit_sets(Want want) {
    int saved = current_file_entry;
    int done = 0;
    for (int set = 0; set < number_entries; set++) {
        if (!want(set)) continue;
        current_file_entry = int16_t(set);
        if (do_fitting(set) == 0) break;
        done++;
    }
    current_file_entry = int16_t(saved);
    return done;
}

void move_selection(ListState& s, int to) {
    int old = scroll_window_to(&s.win, to);
    if (scroll_window_shows(s.win, old)) draw_set(s, old);
    draw_set(s, to);
    current_file_entry = int16_t(to);
    valid_data_check(to, 1);
}

void jump_window(ListState& s, int top) {
    s.win.first = top;
    s.win.cur = top;
    current_file_entry = int16_t(top);
    draw_window(s);
    valid_data_check(top, 1);
}

void set_tags_from_selection(ListState& s, uint8_t value) {
    for (int set = s.win.cur; set < number_entries; set++) {
        if (!valid_data_check(set, 0)) continue;
        if (s.tags[set] != value) {
            s.tags[set] = value;
            s.tagged += value ? 1 : -1;
        }
        if (set < s.win.first + LIST_ROWS) draw_tag(s, set);
    }
}

int run_list() {
    ListState s{};
    s.win = {LIST_TOP, 2, 71, LIST_ROWS, 0, 0};
    s.tags = new (std::nothrow) uint8_t[number_entries ? number_entries : 1]();
    if (!s.tags) {
        model_error("Out of memory!", 10);
        return -1;
    }
    draw_frame();
    draw_window(s);
    valid_data_check(0, 1);
    for (;;) {
        int key = readkey();
        PutNote(NOTE_ROW, NOTE_COL, NOTE_WIDTH, "");  // the last note is out of date
        switch (key) {
        case KEY_CODE_UP:
            if (s.win.cur > 0) move_selection(s, s.win.cur - 1);
            break;
        case KEY_CODE_DOWN:
            if (s.win.cur + 1 < number_entries) move_selection(s, s.win.cur + 1);
            break;
        case KEY_CODE_PGUP:
            if (s.win.first != 0)
                jump_window(s, s.win.first > LIST_ROWS ? s.win.first - LIST_ROWS : 0);
            break;
        case KEY_CODE_PGDN: {
            int last = number_entries - 1;
            if (s.win.first + LIST_ROWS - 1 < last) {
                int top = s.win.first + LIST_ROWS;
                if (top + LIST_ROWS - 1 > last) top = last - LIST_ROWS + 1;
                jump_window(s, top);
            }
            break;
        }
        case ' ':
            if (s.tags[s.win.cur]) {
                s.tags[s.win.cur] = 0;
                s.tagged--;
            } else if (valid_data_check(s.win.cur, 0)) {
                s.tags[s.win.cur] = 1;
                s.tagged++;
            } else {
                tty_putc('\a');
            }
            draw_tag(s, s.win.cur);
            break;
        case KEY_CODE_CTRL_T:
            set_tags_from_selection(s, 1);
            break;
        case KEY_CODE_CTRL_U:
            set_tags_from_selection(s, 0);
            break;
        case KEY_CODE_ENTER: {
            auto_mode = s.tagged > 1 ? 1 : 0;
            // The selected set stands in when no tagged set was fitted to the
            // end: nothing tagged, or the first tagged fit was aborted.
            int done = fit_sets([&](int set) { return s.tags[set] != 0; });
            if (done == 0 && valid_data_check(s.win.cur, 0)) {
                current_file_entry = int16_t(s.win.cur);
                do_fitting(s.win.cur);
            }
            current_file_entry = int16_t(s.win.cur);
            break;
        }
        case 'A':
        case 'a': {
            auto_mode = 1;
            int unsaved = fits_not_saved;
            int done = fit_sets([](int set) { return valid_data_check(set, 0) != 0; });
            unsaved = fits_not_saved - unsaved;
            char mod_name[sizeof file_name + 8], mdl_name[sizeof file_name + 8];
            result_file_name(mod_name, sizeof mod_name, ".mod");
            result_file_name(mdl_name, sizeof mdl_name, ".mdl");
            char note[2 * sizeof file_name + 80];
            snprintf(note, sizeof note, "%d set%s fitted, %d saved in %s and %s", done, done == 1 ? "" : "s",
                     done - unsaved, last_part(mod_name), last_part(mdl_name));
            PutNote(NOTE_ROW, NOTE_COL, NOTE_WIDTH, note);
            break;
        }
        case KEY_CODE_ESC:
            delete[] s.tags;
            return -1;
        default:
            break;
        }
    }
}

}  // namespace

int fetch_file_entry(int mode) {
    auto_mode = int16_t(mode);
    current_file_entry = 0;
    if (count_index_entries() == 0) {
        model_error("INVALID FILE - NO DATA", 10);
        return -1;
    }
    Vertical_Scroll(0, 3, 0, 20, 79, 0, ATTR_NORMAL);
    if (mode) return fit_sets([](int set) { return valid_data_check(set, 0) != 0; });
    return run_list();
}
