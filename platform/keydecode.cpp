// The key sequences that a terminal description may not list: terminals send
// Home and End, and the cursor keys outside keypad-transmit mode, under names
// of their own.
#include "platform/keydecode.h"

#include "platform/keyboard.h"

#include <cstdlib>
#include <string>

int decode_key_sequence(bool csi, const KeyByteSource& next) {
    // Only the first parameters can name a key; the rest of a long list is
    // read and dropped with the sequence.
    constexpr size_t KEPT_PARAMS = 16;
    std::string params;
    bool long_list = false;
    int ch;
    for (;;) {
        ch = next();
        if (ch < 0) return -1;
        if (csi && ch >= 0x20 && ch <= 0x3F) {
            if (params.size() < KEPT_PARAMS)
                params += char(ch);
            else
                long_list = true;
            continue;
        }
        break;
    }
    if (ch < 0x40 || ch > 0x7E || long_list || params.find(';') != std::string::npos) return -1;
    switch (ch) {
    case 'A': return KEY_CODE_UP;
    case 'B': return KEY_CODE_DOWN;
    case 'C': return KEY_CODE_RIGHT;
    case 'D': return KEY_CODE_LEFT;
    case 'H': return KEY_CODE_HOME;
    case 'F': return KEY_CODE_END;
    case 'Z': return KEY_CODE_SHIFT_TAB;
    case 'M': return csi ? -1 : KEY_CODE_ENTER;
    case 'P': case 'Q': case 'R': case 'S':
        return csi ? -1 : KEY_CODE_F1 + (ch - 'P');
    case '~': break;
    default: return -1;
    }
    int n = atoi(params.c_str());
    switch (n) {
    case 1: case 7: return KEY_CODE_HOME;
    case 2: return KEY_CODE_INSERT;
    case 3: return KEY_CODE_DELETE;
    case 4: case 8: return KEY_CODE_END;
    case 5: return KEY_CODE_PGUP;
    case 6: return KEY_CODE_PGDN;
    case 11: case 12: case 13: case 14: case 15: return KEY_CODE_F1 + n - 11;  // F1-F5
    case 17: case 18: case 19: case 20: case 21: return KEY_CODE_F1 + n - 12;  // F6-F10
    default: return -1;
    }
}
