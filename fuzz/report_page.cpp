// A measurement data file made into the fit report, on any bytes: the data
// check, the index, the fits and the page. Whatever the file holds, the page
// is UTF-8 text without stray control characters and with no number that is
// not one in its plots.
#include "fuzz/fuzz_support.h"
#include "imputil/report/report.h"

#include <string>
#include <vector>

namespace {

bool valid_utf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; k++)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

// The plots' numbers: a NaN or an infinity would break the drawing.
bool plots_are_finite(const std::string& page) {
    for (size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1)) {
        size_t end = page.find("</svg>", at);
        if (end == std::string::npos) return false;
        std::string svg = page.substr(at, end - at);
        for (const char* bad : {"nan", "inf", "NaN", "Inf"})
            if (svg.find(bad) != std::string::npos) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_enter_workdir();
    fuzz_write_file("FUZZ.DAT", data, size);
    std::vector<REPORT_SET> sets;
    int status = report_collect("FUZZ.DAT", &sets);
    if (status != 0 && status != 1) abort();
    if (status != 0) return 0;
    if (sets.empty() || sets.size() > size_t(NUM_DATA_SETS)) abort();
    std::string page = report_page("FUZZ.DAT", sets);
    if (!valid_utf8(page) || page.find("</html>") == std::string::npos) abort();
    for (unsigned char c : page)
        if (c < 0x20 && c != '\n' && c != '\t' && c != '\r') abort();
    if (!plots_are_finite(page)) abort();
    return 0;
}
