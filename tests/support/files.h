// Whole files as bytes, for tests that set up input files and compare what
// a program wrote: no line-end translation either way.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The file's bytes; empty when it cannot be read.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file with exactly these bytes.
inline void spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The same for files of binary records, byte by byte.
inline std::vector<uint8_t> slurp_bytes(const std::string& path) {
    std::string s = slurp(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}
inline void spit_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    spit(path, std::string(bytes.begin(), bytes.end()));
}
