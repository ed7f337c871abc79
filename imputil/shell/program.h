// imputil's start-up, main menu and shut-down.
#pragma once

void title();
void warning_message();
void clean_intermediate_files();
void clean_temp_files();
int Main_Menu(int item);

// The whole interactive run, from the title to the good-bye text. argv0 is
// the program's own path in DOS form (PathStr is derived from it).
int imputil_run(const char* argv0);
