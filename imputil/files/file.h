// Copying and renaming a file of the file manager, with the checks on the
// target name and the question before an existing file is overwritten.
#pragma once

#include <string>

// 1 when the name starts with a backslash or has ':' as its second character.
int IncludePath(const char* name);
// Copies dir + name to target (upper-cased in place; a target without its own
// location goes to dir, a drive or directory gets the source's name). 1 when
// a new file was made, -1 when nothing was done or an existing file was
// overwritten. copied_to, when given, gets the copy's path when one was made
// (also over an existing file).
int CopyFile(const char* dir, const char* name, char* target, std::string* copied_to = nullptr);
// Renames dir + name to newname (upper-cased in place; a plain name in the
// same directory). 1 when done, -1 otherwise.
int RenAFile(const char* dir, const char* name, char* newname);
// Deletes dir + name. 1 when done; -1 after telling the operator why not.
int DelAFile(const char* dir, const char* name);
// The question before a file that exists is written: path is upper-cased in
// place when it exists. Kind 7 (data file): 1 append, 2 write new or
// overwrite, 3 cancel. Kind 6 (frequency file): 1 write, 2 cancel.
int CheckFile(char* path, int kind);
