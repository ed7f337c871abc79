// Building the report's text: printf-style appending to a string.
#pragma once
#include <string>

void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
