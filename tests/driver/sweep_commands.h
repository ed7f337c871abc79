// What a sweep sends for its list, batch by batch, in each dialect.
#pragma once
#include <string>
#include <vector>

inline std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// 7300B: batches of 48, each list opened with "A3", one request more than
// the last batch holds for the end record.
inline std::string b_sweep_commands(const std::vector<int>& f) {
    std::string s = "B110E\nB35E\n";
    size_t done = 0;
    for (size_t i = 0; i < f.size(); i++) {
        s += (i == done ? "A3" : "") + std::to_string(f[i]) + "E\n";
        if (i - done == 47) {
            s += "0E\nD@\n" + repeat("I@\n", 47);
            done += 48;
        }
    }
    if (done < f.size()) s += "0E\nD@\n" + repeat("I@\n", int(f.size() - done));
    return s;
}

// 7300: batches of 22, "A" after each, "E" at the end.
inline std::string sweep_commands_7300(const std::vector<int>& f) {
    std::string s = "A";
    size_t done = 0;
    for (size_t i = 0; i < f.size(); i++) {
        s += std::to_string(f[i]) + "E";
        if (i - done == 21) {
            s += "0EY@" + repeat("N", 21) + "A";
            done += 22;
        }
    }
    if (done < f.size()) s += "0EY@" + repeat("N", int(f.size() - done));
    return s + "E";
}
