// A real browser draws the page: headless Chromium renders it to a PNG, and
// every plot area of every plotted set must hold drawn points and curves.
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
                         " --hide-scrollbars --window-size=1280,2600 --user-data-dir='" + d +
                         "/profile' --screenshot='" + d + "/shot.png' 'file://" + d +
                         "/RUN1.html' >chromium.log 2>&1";
    ASSERT_EQ(std::system(render.c_str()), 0) << slurp("chromium.log");
    ASSERT_FALSE(slurp("shot.png").empty()) << slurp("chromium.log");

    // Two plotted sets, three plots each.
    std::string check =
        "python3 '" KV_SOURCE_DIR "/tests/report/render_check.py' shot.png 6 >check.log 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0) << slurp("check.log");
}

}  // namespace
