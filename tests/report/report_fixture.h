// Shared pieces of the report tests: running the command in this process
// with its output captured, and a measurement file with every kind of set.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imputil/report/report.h"
#include "tests/support/model_fixture.h"
#include "tests/support/command.h"

inline CommandResult run_report(std::vector<std::string> args) {
    return run_command(report_batch, std::move(args));
}

// Four sets: a clean fit, one that cannot be fitted, one with corrupted
// frequencies that the fit removes, and one no fit can make sense of
// (status 4). Case texts that would break a page unescaped.
inline std::string mixed_file() {
    ColeCole m2;
    m2.rinf = 300, m2.rp = 150, m2.tor = 0.01, m2.alpha = 0.7, m2.td = 0.005;
    std::string corrupted = cole_set("0003 <b>bold</b> & \"more\"", freqs_log(50), m2);
    // Two readings 5 % off in magnitude and 3 degrees in phase.
    for (int f : {15, 128}) {
        std::string line = model_line(m2, f) + "\r\n";
        size_t at = corrupted.find("\r\n" + line);
        if (at == std::string::npos) continue;
        ColeCole bad = m2;
        bad.rinf *= 1.05, bad.rp *= 1.05, bad.td += 3 / (0.36 * f);
        corrupted.replace(at + 2, line.size(), model_line(bad, f) + "\r\n");
    }
    std::string hopeless = "]]> hopeless \x01\xff\xe2\x82\r\n";
    for (int f : freqs_log(12)) hopeless += data_line(f, 0.0, 0.0, 0.1, 0.1) + "\r\n";
    return cole_set("0001 <script>alert(1)</script>", freqs_log(25)) +
           cole_set("narrow range", {25, 50, 100, 200, 400, 800, 1000}) + corrupted + hopeless;
}
