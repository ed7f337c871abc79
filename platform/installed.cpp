/*
 * Finds installed documents relative to the running executable's directory; when that is unknown,
 * the path is empty and opening gives nullptr.
 */
#include "platform/installed.h"

#include "platform/process.h"

std::string installed_doc_path(const char* name) {
    std::string dir = program_dir();
    if (dir.empty()) return "";
    return dir + "/../share/doc/kavren7300/" + name;
}

FILE* installed_doc_open(const char* name) {
    std::string path = installed_doc_path(name);
    return path.empty() ? nullptr : fopen(path.c_str(), "rb");
}
