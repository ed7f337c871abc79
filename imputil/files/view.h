// The file viewer of the file manager, and file print-outs with a page
// label every 58 lines.
#pragma once
#include "console/ptrsarr.h"

// Shows dir + name in a scrolling window until ESC. Returns 0.
int ViewingFile(const char* dir, const char* name);
// Draws the 18 window rows from line top on, from column offset of each line.
void file_new_screen(const PtrsArray& lines, int top, int offset);
// The window moved up (down) by n lines to the new top: scrolls and draws the
// lines that came into view.
void move_up(const PtrsArray& lines, int offset, int top, int n);
void move_down(const PtrsArray& lines, int offset, int top, int n);

// Prints dir + name on the configured printer; 1 when the whole print-out
// was handed to it.
int print_file(const char* dir, const char* name);
// Ends a page: the label "%s  - Pg %d", centred, then a form feed.
void Page_Label(int page, const char* name);
