// A real browser draws the page: headless Chromium renders it to a PNG, and
// every plot area of every set shown must hold drawn points, and those of
// the fitted sets their model curves.
#include <unistd.h>

#include "tests/report/report_fixture.h"

namespace {

constexpr char CHROMIUM[] = "/usr/bin/chromium";

TEST(ReportRender, ChromiumDrawsEveryPlot) {
    if (access(CHROMIUM, X_OK) != 0) GTEST_SKIP() << "Chromium is not installed";
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    spit("RUN1.DAT", mixed_file());
    CommandResult r = run_report({"RUN1.DAT"});
    ASSERT_EQ(r.status, 1) << r.err;  // "narrow range" cannot be fitted; the page is written

    // Tall enough for the whole page of two plotted sets. No sandbox: the
    // tests may run as root.
    const std::string& d = dir.path();
    std::string render = std::string("timeout 120 ") + CHROMIUM +
                         " --headless --no-sandbox --disable-gpu --disable-dev-shm-usage"
                         " --hide-scrollbars --window-size=1280,3600 --user-data-dir='" + d +
                         "/profile' --screenshot='" + d + "/shot.png' 'file://" + d +
                         "/RUN1.html' >chromium.log 2>&1";
    ASSERT_EQ(std::system(render.c_str()), 0) << slurp("chromium.log");
    ASSERT_FALSE(slurp("shot.png").empty()) << slurp("chromium.log");

    // Two plotted sets and two shown by their points only, three plots each,
    // and the residuals of the plotted sets; the model curve in those of the
    // plotted sets (their residual plots draw the fit's in its colour).
    std::string check =
        "python3 '" KV_SOURCE_DIR "/tests/report/render_check.py' shot.png 14 8 >check.log 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << slurp("check.log");
}

// A case text of 79 characters without a blank breaks inside the summary,
// which keeps within a narrow page: the last column's cell, coloured by the
// fit's status, ends before the page's right margin.
TEST(ReportRender, ALongCaseTextWithoutBlanksKeepsTheSummaryOnThePage) {
    if (access(CHROMIUM, X_OK) != 0) GTEST_SKIP() << "Chromium is not installed";
    if (std::system("python3 -c pass >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    spit("LONG.DAT", cole_set(std::string(79, 'W'), freqs_log(25)));
    CommandResult r = run_report({"LONG.DAT"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& d = dir.path();
    std::string render = std::string("timeout 120 ") + CHROMIUM +
                         " --headless --no-sandbox --disable-gpu --disable-dev-shm-usage"
                         " --hide-scrollbars --window-size=800,400 --user-data-dir='" + d +
                         "/profile' --screenshot='" + d + "/shot.png' 'file://" + d +
                         "/LONG.html' >chromium.log 2>&1";
    ASSERT_EQ(std::system(render.c_str()), 0) << slurp("chromium.log");
    // The rightmost pixel of the status colour of a fit of status 0 or 1.
    std::string check =
        "python3 -c \"import sys; sys.path.insert(0, '" KV_SOURCE_DIR "/tests/report'); "
        "import render_check as c; w, h, bpp, rows = c.read_png('shot.png'); "
        "xs = [x for row in rows for x in range(w) "
        "if tuple(row[x*bpp:x*bpp+3]) in ((0xd6, 0xf0, 0xd6), (0xe6, 0xf4, 0xcf))]; "
        "print(w, max(xs) if xs else None); sys.exit(0 if xs and max(xs) < w - 12 else 1)\" "
        ">check.log 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << slurp("check.log");
}

}  // namespace
