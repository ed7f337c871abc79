// The coefficient editor: editing, saving with numbered backups, viewing
// and replacing coefficient files.
#include "imputil/volume/display.h"

#include "console/dos_bios.h"
#include "imputil/volume/coeff.h"
#include "imputil/core/globals.h"
#include "platform/dosfs.h"
#include "platform/keyboard.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

// Runs the form on which an operator types eight coefficients, saves them, views coefficient files
// or copies one over "coeff.dat". EditCoeffData loads the file through input_coeff into coeff_edit
// and lets the form call CoeffDeftHandler for the chosen item. Typed values stay in coeff_edit
// until SavingCoeffData moves them into regress_coeff, from which Make_Coeff_New writes the file.
// Before an existing file is overwritten, Make_Backup must have copied it to a numbered name.
// Viewing and replacing share one window over a linked list, which their callers build and free
// again.
float coeff_edit[8];
// Set to 1 when a typed value is accepted and cleared once the form has loaded; EditCoeffData asks
// about saving on Quit while it is 1.
int16_t coeff_changed = 0;

namespace {

constexpr int ITEMS = 12;
constexpr int QUIT = 11;
// The order is fixed: items 0 to 7 share their index with coeff_edit, and CoeffDeftHandler tests
// for 8, 9 and 10 as literal numbers. Moving or inserting an entry means changing the handler,
// ITEMS and QUIT too. The buttons have no value, hence their value column of -1.
const FORM_FIELD kItems[ITEMS] = {
    {"pECF Male :", 9, 12, 24, 0},  {"pECF Female :", 9, 39, 53, 2},
    {"pICF Male :", 11, 12, 24, 1}, {"pICF Female :", 11, 39, 53, 3},
    {"dECF Male :", 13, 12, 24, 5}, {"dECF Female :", 13, 39, 53, 6},
    {"dICF Male :", 15, 12, 24, 6}, {"dICF Female :", 15, 39, 53, 9},
    {"View", 18, 12, -1, 0},        {"Replace", 18, 23, -1, 0},
    {"Save", 18, 37, -1, 0},        {"Quit", 18, 49, -1, 0},
};
const FORM kForm = {kItems, ITEMS, QUIT,
                    {ATTR_LCYAN, ATTR_LRED, ATTR_CYAN_ON_BLUE, ATTR_BROWN_ON_BLUE}, true, true};

// The window of file names shared by the viewer and the replacer: up to
// eleven names from row 8, the current one highlighted, scrolled one row at
// a time at its edges.
struct NameWindow {
    // Borrowed pointers: the list must not be freed while the window is in use.
    std::vector<const list*> names;  // in the order shown
    SCROLL_WINDOW win;

    // The list is handed over by its last node and followed through prev, so the names appear in
    // the reverse of directory order.
    NameWindow(const list* last, int col) : win{8, col, 12, 11, 0, 0} {
        for (const list* n = last; n; n = n->prev) names.push_back(n);
    }
    void draw(int index, bool current) const {
        putjstr(scroll_window_row(win, index), win.left, names[index]->name,
                current ? ATTR_BLACK_ON_GREEN : ATTR_NORMAL, 12);
    }
    // Draws from index 0, so it suits a window that has not scrolled yet; after that, move
    // repaints what changes.
    void draw_all() const {
        for (int i = 0; i < int(names.size()) && i < win.rows; i++) draw(i, i == win.cur);
    }
    void move(int to) {
        if (to < 0 || to >= int(names.size())) return;
        // The window is moved first, and the index this returns is then repainted without
        // highlight. Its row is therefore worked out from the window's new position, which matters
        // when the step has scrolled it.
        draw(scroll_window_to(&win, to), false);
        draw(win.cur, true);
    }
    void down() { move(win.cur + 1); }
    void up() { move(win.cur - 1); }
    // Null for an empty list, so the key loops test it before acting on Enter.
    const char* name() const { return names.empty() ? nullptr : names[win.cur]->name; }
};

// The file's time to compare; false when it has none.
bool file_time(const std::string& path, int64_t* sec, long* nsec) {
    return dos_filetime(path.c_str(), sec, nsec);
}

// Strictly later: equal times give false, which is what lets the first of equals win in
// MostRecentFilename.
bool later(int64_t s1, long n1, int64_t s2, long n2) { return s1 > s2 || (s1 == s2 && n1 > n2); }

// A numbered backup name: base.bk and one digit.
bool is_backup_name(const std::string& name) {
    size_t dot = name.rfind('.');
    // Exactly three characters must follow the dot: "coeff.bk3" has its dot at 5 and a size of 9.
    // The pattern ".bk*" would also let through "coeff.bk10", whose last digit must not be taken
    // for a backup number.
    return dot != std::string::npos && name.size() == dot + 4 &&
           tolower((unsigned char)name[dot + 1]) == 'b' &&
           tolower((unsigned char)name[dot + 2]) == 'k' && isdigit((unsigned char)name[dot + 3]);
}

// The stem and the "bk" of the backups of a file, in the case of the file's
// own host name (coeff.dat gives coeff.bk0, COEFF.DAT COEFF.BK0), so that a
// list's upper-case DOS names do not change the case from one backup to the next.
std::string backup_stem(const char* name, const std::string& given_base) {
    std::string host = dos_host_path(name);
    size_t slash = host.rfind('/');
    std::string leaf = slash == std::string::npos ? host : host.substr(slash + 1);
    size_t given_sep = given_base.find_last_of("\\:");
    std::string stem = given_sep == std::string::npos ? given_base : given_base.substr(given_sep + 1);
    std::string ext;
    // An existing file supplies its stem and extension from the host's spelling; otherwise the
    // stem stays as the caller gave it, without its directory.
    if (dos_exists(name) && !leaf.empty()) {
        size_t dot = leaf.rfind('.');
        stem = dot == std::string::npos ? leaf : leaf.substr(0, dot);
        ext = dot == std::string::npos ? std::string() : leaf.substr(dot + 1);
    }
    // The extension decides the case, or the stem where there is no extension. Only letters that
    // are all upper case give ".BK"; mixed case, or no letters at all, gives ".bk".
    const std::string& cased = ext.empty() ? stem : ext;
    bool lower = false, upper = false;
    for (char c : cased) {
        lower |= islower((unsigned char)c) != 0;
        upper |= isupper((unsigned char)c) != 0;
    }
    return stem + (upper && !lower ? ".BK" : ".bk");
}

}  // namespace

void RefreshCoeffs() {
    // Both value columns are blanked first, because a shorter number would leave the tail of a
    // longer one standing.
    for (int row = 9; row <= 16; row++) {
        lineclr(row, 24, 12);
        lineclr(row, 53, 12);
    }
    for (int i = 0; i < 8; i++)
        putstr(kItems[i].row, kItems[i].value_col, Field_Number(coeff_edit[i]).c_str(), ATTR_WHITE);
}

void ReadCoeffFile() {
    // The result is not tested: after a reported failure input_coeff still holds its earlier
    // values, and those are what the form shows.
    Load_Coeff(true);
    const COEFFS& c = input_coeff;
    // Interleaved male and female, unlike COEFFS, which holds all of one gender first.
    // SavingCoeffData undoes the same order, so the two must change together.
    const double v[8] = {c.male.pECF, c.female.pECF, c.male.pICF, c.female.pICF,
                         c.male.dECF, c.female.dECF, c.male.dICF, c.female.dICF};
    for (int i = 0; i < 8; i++) coeff_edit[i] = float(v[i]);
}

// Names whose time cannot be read are passed over, so the result can be null even for a list that
// is not empty. The caller releases the copy with delete[].
char* MostRecentFilename(const NAME_LIST& names, const char* dir) {
    const std::string* best = nullptr;
    int64_t best_s = 0;
    long best_n = 0;
    for (const std::string& n : names) {
        int64_t s;
        long ns;
        if (!file_time(std::string(dir) + n, &s, &ns)) continue;
        if (!best || later(s, ns, best_s, best_n)) {
            best = &n;
            best_s = s;
            best_n = ns;
        }
    }
    if (!best) return nullptr;
    char* copy = new char[best->size() + 1];
    strcpy(copy, best->c_str());
    return copy;
}

int16_t Make_Backup(const char* name) {
    std::string full(name);
    size_t dot = full.rfind('.');
    std::string base = dot == std::string::npos ? full : full.substr(0, dot);
    // A name with its own directory is backed up beside it; a plain name's
    // earlier backups are looked for in the working directory.
    size_t sep = full.find_last_of("\\:");
    // The directory is used for searching and for reading file times, while the copy's own name is
    // built from prefix below, which stays empty for a plain name.
    std::string dir = sep == std::string::npos ? std::string(PathStr) : full.substr(0, sep + 1);
    std::string pattern = sep == std::string::npos ? base : base.substr(sep + 1);
    pattern += ".bk*";

    NAME_LIST found, backups;
    Get_File_List(found, dir.c_str(), pattern.c_str(), 0);
    for (const std::string& n : found)
        if (is_backup_name(n)) backups.push_back(n);

    std::string prefix = sep == std::string::npos ? std::string() : full.substr(0, sep + 1);
    std::string backup = prefix + backup_stem(name, base);
    if (backups.empty()) {
        backup += '0';
    } else {
        char* recent = MostRecentFilename(backups, dir.c_str());
        // With no readable time at all, the first backup listed serves as the starting point.
        std::string chosen = recent ? recent : backups.front();
        delete[] recent;
        // Backups made within one tick of the file clock have equal times:
        // the most recent of them is the last of the run in numbering order.
        int64_t s, s2;
        long ns, ns2;
        if (file_time(dir + chosen, &s, &ns)) {
            // Follows the numbers upward while the times are equal. If bk1, bk2 and bk3 share a
            // time and bk4 is older or missing, chosen moves from bk1 to bk3 and the new backup
            // becomes bk4. Nine steps reach every other digit once, so ten equal times cannot loop
            // for ever.
            for (int step = 0; step < 9; step++) {
                std::string next = chosen;
                next.back() = char((next.back() - '/') % 10 + '0');
                if (!file_time(dir + next, &s2, &ns2) || s2 != s || ns2 != ns) break;
                chosen = next;
            }
        }
        // '/' is the character before '0', so the subtraction gives the digit plus one: '3' gives
        // 4, while '9' gives 10, which the remainder turns into 0. The tenth backup is thus
        // followed by bk0 again, overwriting what was there.
        backup += char((chosen.back() - '/') % 10 + '0');
    }
    if (dos_copy(name, backup.c_str()) != 0) {
        Error_Handler(VOL_ERR_WRITE, backup.c_str(), errno);
        return 0;
    }
    return 1;
}

void SavingCoeffData(const char* name) {
    // Without its backup the old file is not overwritten.
    if (find_file(name) == 1 && !Make_Backup(name)) return;
    // Saving also replaces the working set regress_coeff, since that is what Make_Coeff_New
    // writes. A failed backup returns before this point and leaves the set untouched.
    COEFFS& c = regress_coeff;
    c.male.pECF = coeff_edit[0];
    c.female.pECF = coeff_edit[1];
    c.male.pICF = coeff_edit[2];
    c.female.pICF = coeff_edit[3];
    c.male.dECF = coeff_edit[4];
    c.female.dECF = coeff_edit[5];
    c.male.dICF = coeff_edit[6];
    c.female.dICF = coeff_edit[7];
    Make_Coeff_New(name);
}

void SaveCoeffFile() {
    putstr(22, 5, "Save as COEFF.DAT ?(y/n)", ATTR_WHITE);
    int yn = GetYN();
    lineclr(22, 5, 30);
    if (yn == 'Y') {
        coeff_changed = 0;
        SavingCoeffData(coeff_file);
        return;
    }
    putstr(22, 5, "Save file as? ", ATTR_WHITE);
    char name[16] = "";
    int cursor_col = 19;
    for (;;) {
        // Twelve characters are a full DOS name with its dot, such as "COEFFNEW.SEE". Keys other
        // than Esc and Enter come back here with the text and cursor kept.
        int key = getstr(22, 19, name, 12, &cursor_col, ATTR_NORMAL, 0);
        if (key == KEY_CODE_ESC) {
            lineclr(22, 5, 30);
            return;
        }
        if (key != KEY_CODE_ENTER) continue;
        if (!isfilename(name, 0)) {
            char msg[64];
            snprintf(msg, sizeof msg, "Invalid file name %s", name);
            PutError(msg, 10);
            // Puts the cursor behind the refused name so that it can be corrected rather than
            // retyped.
            cursor_col = 19 + int(strlen(name));
            continue;
        }
        break;
    }
    putstr(23, 10, "Are you sure?(y/n)", ATTR_WHITE);
    yn = GetYN();
    lineclr(22, 5, 30);
    lineclr(23, 10, 25);
    if (yn == 'Y') {
        coeff_changed = 0;
        SavingCoeffData(name);
    }
}

list* Coeff_File_List() {
    list* last = nullptr;
    DosFindData f;
    if (dos_findfirst("*.*", 0, &f) == 0) {
        do {
            // Longer names would overrun the 13 bytes of list::name, so they are skipped before
            // the file is checked.
            if (strlen(f.name) > 12 || !Check_Coeff_File(f.name)) continue;
            list* node = new list;
            strcpy(node->name, f.name);
            node->prev = last;
            node->next = nullptr;
            if (last) last->next = node;
            last = node;
        } while (dos_findnext(&f) == 0);
        dos_findclose(&f);
    }
    return last;
}

// Needs the last node, as it walks back through prev; prev is read before its node is deleted.
// Null is accepted.
void Free_Coeff_List(list* last) {
    while (last) {
        list* prev = last->prev;
        delete last;
        last = prev;
    }
}

int PullupCoeffFile(const char* name) {
    // Saved before the file is opened, so the failure path must restore the screen as well.
    save_scrn(12, 25, 8, 24);
    FILE* f = dos_fopen(name, "r");
    if (!f) {
        rest_scrn();
        return KEY_CODE_ESC;
    }
    Vertical_Scroll(0, 12, 25, 7, 23, 0, ATTR_NORMAL);
    box1(12, 25, 8, 24, ATTR_CYAN);

    int64_t sec = 0;
    long nsec = 0;
    dos_filetime(name, &sec, &nsec);
    time_t t = time_t(sec);
    std::tm tm{};
    if (std::tm* lt = std::localtime(&t)) tm = *lt;
    char buf[96];
    snprintf(buf, sizeof buf, "File date: %d-%d-%d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
    putstr(13, 27, buf, ATTR_WHITE);
    int hour = tm.tm_hour > 12 ? tm.tm_hour - 12 : tm.tm_hour;
    snprintf(buf, sizeof buf, "Time: %d:%d:%d%c", hour, tm.tm_min, tm.tm_sec,
             tm.tm_hour > 12 ? 'p' : 'a');
    putstr(14, 32, buf, ATTR_WHITE);

    // The lines inside the frame (pieces of at most 79 characters).
    char line[80];
    // Four rows suit the four lines of a coefficient file; a line of more than 79 characters takes
    // up a further row for each piece.
    for (int row = 16; row <= 19 && fgets(line, sizeof line, f); row++) {
        line[strcspn(line, "\r\n")] = '\0';
        putwstr(row, 28, row, 48, line, ATTR_WHITE);
    }
    fclose(f);

    int key;
    do key = readkey();
    while (key != KEY_CODE_ESC && key != KEY_CODE_UP && key != KEY_CODE_DOWN);
    rest_scrn();
    return key;
}

void Viewing(list* last) {
    save_scrn(7, 20, 13, 16);
    Vertical_Scroll(0, 7, 20, 12, 15, 0, ATTR_NORMAL);
    box2(7, 20, 13, 16, ATTR_YELLOW);
    putcstr(7, 20, 36, " Viewing ", ATTR_LCYAN);
    NameWindow w(last, 22);
    w.draw_all();
    int key = 0;
    for (;;) {
        // A key left over from the pull-up is used before a new one is read. Closing a file with
        // Down thus moves the highlight to the next name, and Enter then opens it.
        if (!key) key = readkey();
        int k = key;
        key = 0;
        if (k == KEY_CODE_DOWN) {
            w.down();
        } else if (k == KEY_CODE_UP) {
            w.up();
        } else if (k == KEY_CODE_ENTER && w.name()) {
            int closed = PullupCoeffFile(w.name());
            w.draw(w.win.cur, true);
            if (closed == KEY_CODE_UP || closed == KEY_CODE_DOWN) key = closed;
        } else if (k == KEY_CODE_ESC) {
            break;
        }
    }
    rest_scrn();
}

void View_Coeff_File() {
    putstr(23, 4, "Please wait...", ATTR_WHITE);
    list* last = Coeff_File_List();
    lineclr(23, 4, 30);
    if (last) Viewing(last);
    Free_Coeff_List(last);
}

bool ReplaceCoeffFile() {
    putstr(23, 4, "Please wait...", ATTR_WHITE);
    list* last = Coeff_File_List();
    lineclr(23, 4, 30);

    save_scrn(6, 14, 18, 38);
    Vertical_Scroll(0, 6, 14, 17, 37, 0, ATTR_NORMAL);
    box1(6, 14, 18, 38, ATTR_NORMAL);
    NameWindow w(last, 35);
    w.draw_all();
    putstr(21, 16, "Replace COEFF.DAT by:", ATTR_LCYAN);

    bool confirmed = false;
    for (;;) {
        // With no files listed the window still opens, but Enter has no name to act on and Esc is
        // the way out.
        int k = readkey();
        if (k == KEY_CODE_DOWN) {
            w.down();
        } else if (k == KEY_CODE_UP) {
            w.up();
        } else if (k == KEY_CODE_ENTER && w.name()) {
            putstr(21, 38, w.name(), ATTR_WHITE);
            putstr(22, 21, "Are you sure?(y/n) ", ATTR_LGREEN);
            if (GetYN() == 'Y') {
                confirmed = true;
                break;
            }
            lineclr(21, 38, 12);
            lineclr(22, 21, 25);
        } else if (k == KEY_CODE_ESC) {
            break;
        }
    }
    if (confirmed) {
        putstr(22, 36, "Please wait...", ATTR_WHITE);
        // A file copied onto itself is left alone, as the copy command
        // refuses it; without a backup the old file is not replaced. With
        // no "coeff.dat" yet there is nothing to back up.
        bool backed_up = find_file(coeff_file) != 1 || Make_Backup(coeff_file);
        if (backed_up && !dos_same_file(w.name(), coeff_file) &&
            dos_copy(w.name(), coeff_file) != 0)
            Error_Handler(VOL_ERR_WRITE, coeff_file, errno);
        lineclr(22, 36, 18);
    }
    rest_scrn();
    Free_Coeff_List(last);
    return confirmed;
}

void CoeffDeftHandler(int item) {
    if (item >= 0 && item < 8) {
        const FORM_FIELD& it = kItems[item];
        lineclr(it.row, it.value_col, 11);
        int status = 0;
        double v = get_float_field(it.row, it.value_col, &status);
        // The field was blanked for typing, so the redraw below follows whether or not a value was
        // accepted; without one it brings the old number back.
        if (status > 0) {
            coeff_edit[item] = float(v);
            coeff_changed = 1;
        }
        RefreshCoeffs();
    } else if (item == 8) {
        View_Coeff_File();
    } else if (item == 9) {
        if (ReplaceCoeffFile()) {
            // The form takes over the file's values, and anything typed but not saved is lost.
            ReadCoeffFile();
            RefreshCoeffs();
        }
    } else if (item == 10) {
        SaveCoeffFile();
    }
}

void EditCoeffData() {
    save_scrn(6, 10, 14, 58);
    Vertical_Scroll(0, 6, 10, 14, 58, 0, ATTR_NORMAL);
    box2(6, 10, 14, 58, ATTR_WHITE);
    putcstr(6, 10, 68, " COEFF.DAT ", ATTR_LMAGENTA);
    for (int i = 0; i < ITEMS; i++) form_draw_field(kForm, i, false);
    form_draw_field(kForm, 0, true);
    ReadCoeffFile();
    RefreshCoeffs();
    coeff_changed = 0;

    // Any other way out of the form drops the typed values without a question.
    bool quit = form_run(kForm, 0, CoeffDeftHandler) == QUIT;
    if (quit && coeff_changed == 1) {
        putstr(23, 15, "Do you want to save changes?(y/n) ", ATTR_WHITE);
        int yn = GetYN();
        lineclr(23, 15, 35);
        if (yn == 'Y') SavingCoeffData(coeff_file);
    }
    rest_scrn();
}
