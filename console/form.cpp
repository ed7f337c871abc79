// Field-list forms: the setup screen, the coefficient editor and the
// single-case form move their highlight and take their hot letters here.
#include "console/dos_bios.h"

#include <cctype>

// Draws form labels and runs the key loop that moves between them. form_run draws nothing until
// the highlight moves, so the fields have to be on the screen first. Fields with an index of
// form.exits or more end the form and hand back their index, while lower ones call choose and the
// loop goes on.
void form_draw_field(const FORM& form, int field, bool current) {
    const FORM_FIELD& f = form.fields[field];
    putstr(f.row, f.col, f.label, current ? form.look.current : form.look.label);
    putcolchr(f.row, f.col + f.hot, (unsigned char)f.label[f.hot],
              current ? form.look.current_hot : form.look.hot);
}

namespace {

// The field whose hot letter the key is, or -1.
int hot_field(const FORM& form, int key) {
    if (key <= 0 || key >= 128) return -1;
    int k = tolower(key);
    for (int i = 0; i < form.n; i++)
        if (tolower((unsigned char)form.fields[i].label[form.fields[i].hot]) == k) return i;
    return -1;
}

}  // namespace

int form_run(const FORM& form, int current, void (*choose)(int field)) {
    auto move_to = [&](int field) {
        form_draw_field(form, current, false);
        current = field;
        form_draw_field(form, current, true);
    };
    for (;;) {
        int key = readkey();
        bool next = key == KEY_CODE_DOWN;
        bool prev = key == KEY_CODE_UP;
        if (form.sideways) {
            next = next || key == KEY_CODE_RIGHT || key == KEY_CODE_TAB;
            prev = prev || key == KEY_CODE_LEFT || key == KEY_CODE_SHIFT_TAB;
        }
        if (next) {
            move_to((current + 1) % form.n);
        } else if (prev) {
            // Adding n before the modulo keeps the index from going negative: with 5 fields, up
            // from 0 gives 4 % 5 = 4.
            move_to((current + form.n - 1) % form.n);
        } else if (key == KEY_CODE_ENTER) {
            if (current >= form.exits) return current;
            choose(current);
        } else if (key == KEY_CODE_ESC) {
            if (form.esc_leaves) return -1;
        } else {
            int field = hot_field(form, key);
            // An exit letter returns at once and leaves the highlight where it was; -1, for no
            // match, falls through both tests.
            if (field >= form.exits) return field;
            if (field >= 0) {
                move_to(field);
                choose(field);
            }
        }
    }
}
