// Code page 437, the PC character set, to and from Unicode.
#pragma once
#include <cstdint>

// UTF-8 text of a CP437 code (0 gives a blank).
const char* cp437_to_utf8(uint8_t ch);
char32_t cp437_to_unicode(uint8_t ch);
// The CP437 code of a Unicode character, or -1 when it has none.
int unicode_to_cp437(char32_t u);
