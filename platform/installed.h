// The files an installed suite keeps beside its programs: the documentation
// directory of a `make install` or the Debian package.
#pragma once
#include <cstdio>
#include <string>

// PROGRAM_DIR/../share/doc/kavren7300/NAME, where the install puts README,
// the example coefficient set and the example warning text.
std::string installed_doc_path(const char* name);
// That file opened for reading in binary, or nullptr when the programs are
// not installed (run from a build tree) or it is not there.
FILE* installed_doc_open(const char* name);
