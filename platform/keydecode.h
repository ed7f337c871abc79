// Decoding what a terminal sends after ESC [ (CSI) or ESC O (SS3) into a PC
// key code, apart from the terminal itself so that it can be tested and
// fuzzed on any bytes.
#pragma once
#include <functional>

// The next character of the sequence, or -1 when none came within the
// escape delay (or what came is no character, such as a curses key code).
using KeyByteSource = std::function<int()>;

// The key of the sequence whose introducer has been read: Home, End, the
// cursor, editing and function keys. -1 for a sequence without a PC code (a
// modified key, F11), which is read to its end whatever the number of its
// parameters, so that none of it reaches the program as typed characters.
int decode_key_sequence(bool csi, const KeyByteSource& next);
