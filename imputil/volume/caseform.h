// What the single-case form and the complete-computation worksheet share:
// the captions of the value area, the quoting of a case identifier for a
// spreadsheet line, and the prompt for the spreadsheet file a case is
// written to.
#pragma once
#include <cstdint>

// The answer to "Compute FFM and %fat ?(y/n) ": 'Y' when fat-free mass, fat
// weight and percent fat are computed and shown.
extern int16_t fFFMcal;

void AddDescText();

// The identifier as it is written into a spreadsheet line: the text itself
// when it holds no white space, comma or double quote, otherwise the text in
// double quotes, its own quotes doubled, written into buffer (at least
// 2 * strlen(text) + 3 bytes), which is returned.
char* insertquote(char* text, char* buffer);

// Asks for the volume output file name of the configuration record (a new
// name replaces it there) and, for an existing file, whether to append or
// overwrite. 1 with mode "w" or "a", -1 when the operator cancels.
int16_t SaveModelPrompt(char mode[2]);
