// The table of reasons in imputil/model/README.md against QUALITY_REASONS,
// the table the assessment writes its reasons from: every reason the code
// can give stands in the README with its verdict, the README names none the
// code lacks, and what the assessment gives is written from the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "imputil/model/quality.h"
#include "quality_spectrum.h"

namespace {

// A reason as the README writes it: its quoted text, the figures given as
// the capital letters N, P and R, and its row's verdicts.
struct README_REASON {
    std::string text;  // figures marked
    std::string shown;  // as the README writes it
    int level, worse;
};

// The figures of a format (%.1f, %d), or the README's letters, as one mark,
// so that the two are compared as texts.
std::string figures_marked(const std::string& s, bool format) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (format && s[i] == '%') {
            if (s[i + 1] == '%') {
                out += '%';
                i++;
                continue;
            }
            size_t end = s.find_first_of("fdsg", i);
            out += s[end] == 's' ? "%s" : "#";
            i = end;
        } else if (!format && (s[i] == 'N' || s[i] == 'P' || s[i] == 'R') && (i == 0 || !isalnum((unsigned char)s[i - 1])) &&
                   (i + 1 == s.size() || !isalnum((unsigned char)s[i + 1]))) {
            out += '#';
        } else {
            out += s[i];
        }
    }
    return out;
}

int level_of(const std::string& word) {
    if (word == "GOOD") return QUALITY_GOOD;
    if (word == "CHECK") return QUALITY_CHECK;
    if (word == "REPEAT") return QUALITY_REPEAT;
    return -1;
}

// The rows of the table headed "| reason | level |": each quoted text of the
// first cell, with the level the second cell begins with and the worse one
// it may name after a comma ("CHECK, REPEAT above 1.5 %").
std::vector<README_REASON> readme_reasons(const std::string& text, std::string* error) {
    std::vector<README_REASON> out;
    size_t at = text.find("\n| reason | level |");
    if (at == std::string::npos) {
        *error = "no \"| reason | level |\" table";
        return out;
    }
    at = text.find('\n', at + 1);
    at = text.find('\n', at + 1) + 1;  // past the |---| row
    while (at < text.size() && text[at] == '|') {
        size_t end = text.find('\n', at);
        std::string row = text.substr(at, end - at);
        size_t cut1 = row.find(" | "), cut2 = row.find(" | ", cut1 + 3);
        std::string first = row.substr(1, cut1 - 1), second = row.substr(cut1 + 3, cut2 - cut1 - 3);
        std::smatch m;
        if (!std::regex_match(second, m, std::regex(R"(([A-Z]+)(, ([A-Z]+) .*)?)")) || level_of(m[1]) < 0) {
            *error = "a row's level is not GOOD, CHECK or REPEAT: " + row;
            return {};
        }
        int level = level_of(m[1]), worse = m[3].matched ? level_of(m[3]) : level;
        for (size_t q = first.find('"'); q != std::string::npos; q = first.find('"', q + 1)) {
            size_t close = first.find('"', q + 1);
            if (close == std::string::npos) break;
            std::string shown = first.substr(q + 1, close - q - 1);
            out.push_back({figures_marked(shown, false), shown, level, worse});
            q = close;
        }
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

// The texts a reason of its own is written as, its parts put in.
std::vector<std::string> written_as(const QUALITY_REASON& r) {
    std::string own = figures_marked(r.format, true);
    size_t s = own.find("%s");
    if (s == std::string::npos) return {own};
    std::vector<std::string> all;
    for (const QUALITY_REASON& part : QUALITY_REASONS)
        if (part.part_of == r.id) all.push_back(own.substr(0, s) + figures_marked(part.format, true) + own.substr(s + 2));
    return all;
}

TEST(QualityReasons, TheTableIsInTheOrderOfItsNames) {
    for (int i = 0; i < REASON_COUNT; i++) {
        EXPECT_EQ(QUALITY_REASONS[i].id, i);
        EXPECT_LE(QUALITY_REASONS[i].level, QUALITY_REASONS[i].worse) << QUALITY_REASONS[i].format;
        int whole = QUALITY_REASONS[i].part_of;
        if (whole >= 0) {
            EXPECT_EQ(QUALITY_REASONS[whole].part_of, -1) << QUALITY_REASONS[i].format;
        }
    }
}

TEST(QualityReasons, TheReadmesTableNamesEveryReasonWithItsVerdict) {
    std::ifstream f(KV_SOURCE_DIR "/imputil/model/README.md", std::ios::binary);
    ASSERT_TRUE(f) << "imputil/model/README.md";
    std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    std::string error;
    std::vector<README_REASON> table = readme_reasons(text, &error);
    ASSERT_TRUE(error.empty()) << error;

    // Every reason the code writes: the README quotes it, whole or with one
    // of its parts put in, and every part whole or in its reason.
    std::set<std::string> code;
    for (const QUALITY_REASON& r : QUALITY_REASONS) {
        const std::string own = figures_marked(r.format, true);
        const std::vector<std::string> texts = r.part_of < 0 ? written_as(r) : std::vector<std::string>{own};
        code.insert(texts.begin(), texts.end());
        bool named = false;
        for (const README_REASON& row : table) {
            bool whole = std::find(texts.begin(), texts.end(), row.text) != texts.end();
            bool inside = r.part_of >= 0 && row.text.find(own) != std::string::npos;
            if (!whole && !inside) continue;
            named = true;
            EXPECT_EQ(row.level, r.level) << "\"" << row.shown << "\": the README's level against the code's";
            EXPECT_EQ(row.worse, r.worse) << "\"" << row.shown << "\": the README's worse level against the code's";
        }
        EXPECT_TRUE(named) << "\"" << r.format << "\" is not in the README's table of reasons";
    }
    for (const README_REASON& row : table)
        EXPECT_TRUE(code.count(row.text)) << "the README names \"" << row.shown << "\", which the code does not give";
}

// What the assessment gives comes from the table: each reason of assessed
// spectra that give many of them is one of the table's texts.
TEST(QualityReasons, TheAssessmentWritesItsReasonsFromTheTable) {
    std::vector<std::pair<int, std::regex>> formats;
    for (const QUALITY_REASON& r : QUALITY_REASONS) {
        if (r.part_of >= 0) continue;
        std::string pattern;
        for (const char* p = r.format; *p; p++) {
            if (*p == '%' && p[1] == '%') {
                pattern += '%';
                p++;
            } else if (*p == '%' && p[1] == 's') {
                pattern += ".*";
                p++;
            } else if (*p == '%') {
                pattern += "-?[0-9]+(\\.[0-9]+)?";
                while (*p != 'f' && *p != 'd') p++;
            } else {
                if (std::strchr(".^$|()[]{}*+?\\", *p)) pattern += '\\';
                pattern += *p;
            }
        }
        formats.emplace_back(r.id, std::regex(pattern + "( and [0-9]+ more)?"));
    }
    auto from_table = [&](const std::string& reason) {
        for (const auto& [id, f] : formats)
            if (std::regex_match(reason, f)) return id;
        return -1;
    };

    std::vector<QUALITY> assessed;
    // A delay far too long and a questionable status on an exact spectrum,
    // two readings missing.
    TISSUE slow = test_tissue();
    slow.delay = 0.08;
    std::vector<QUALITY_POINT> pts;
    for (double f : spectrum25()) {
        double z, ph;
        tissue_point(slow, f, &z, &ph);
        pts.push_back({f, z, ph, true});
    }
    pts[3].z = pts[3].deg = 0;
    pts[7].z = pts[7].deg = 0;
    const COLE_TRUTH c = cole_truth(slow);
    for (int status : {FIT_QUESTIONABLE, FIT_INVALID}) assessed.push_back(assess_quality(pts, {c.rinf, c.rp, c.alpha, c.tor, c.td, status}));
    assessed.push_back(assess_quality({pts.begin(), pts.begin() + 3}, {c.rinf, c.rp, c.alpha, c.tor, -0.05, 0}));
    // The simulator's artefacts, fitted.
    ARTEFACTS stray, drift, outlier;
    stray.stray_pf = 150;
    drift.drift_pct = 6;
    outlier.outliers = {45};
    std::mt19937 rng(11);
    for (const ARTEFACTS& a : {stray, drift, outlier}) {
        std::vector<double> f = spectrum25(), Z, ph;
        sim_sweep(TISSUE{}, a, SWEEP_NOISE{}, f, rng, Z, ph);
        QUALITY q;
        ASSERT_TRUE(fit_and_assess(f, Z, ph, q));
        assessed.push_back(q);
    }
    std::set<int> seen;
    for (const QUALITY& q : assessed)
        for (const std::string& r : q.reasons) {
            int id = from_table(r);
            EXPECT_GE(id, 0) << "\"" << r << "\" is written from no text of QUALITY_REASONS";
            seen.insert(id);
        }
    // The spectra above are there for these reasons: each of them was met.
    for (int id : {REASON_NO_FIT, REASON_QUESTIONABLE, REASON_NO_READING, REASON_TOO_FEW_POINTS, REASON_OUTLIER,
                   REASON_STRAY, REASON_DRIFT, REASON_LONG_DELAY, REASON_NEGATIVE_DELAY})
        EXPECT_TRUE(seen.count(id)) << "no spectrum gave \"" << QUALITY_REASONS[id].format << "\"";
}

}  // namespace
