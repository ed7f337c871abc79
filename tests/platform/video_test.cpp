// Video memory is one block shared with child programs, as the DOS programs
// shared the video card; a stale setting never maps some other file.
#include "platform/headless.h"
#include "platform/process.h"
#include "platform/video.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// This test binary started again with KV_VIDEO_CHILD set is the child
// program: it writes one cell and ends before any test is run or listed.
const bool g_child_done = [] {
    if (!getenv("KV_VIDEO_CHILD")) return false;
    video().cells[0][0] = video_cell('Z', 0x1F);
    std::_Exit(0);
}();

std::string child_command() {
    char self[512];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    return self;
}

TEST(Video, AChildProgramDrawsOnTheParentsScreen) {
    headless_reset();
    video().cells[0][1] = video_cell('P', 7);
    setenv("KV_VIDEO_CHILD", "1", 1);
    ASSERT_EQ(run_program(child_command().c_str()), 0);
    unsetenv("KV_VIDEO_CHILD");
    EXPECT_EQ(screen_char(0, 0), 'Z');
    EXPECT_EQ(screen_attr(0, 0), 0x1F);
    EXPECT_EQ(screen_char(0, 1), 'P');  // what the child did not touch stays
}

TEST(Video, AStaleSettingIsNotMapped) {
    TempDir dir;
    int fd = open("other.bin", O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    std::string saved = getenv("KAVREN_VIDEO_FD") ? getenv("KAVREN_VIDEO_FD") : "";
    setenv("KAVREN_VIDEO_FD", std::to_string(fd).c_str(), 1);
    setenv("KV_VIDEO_CHILD", "1", 1);
    EXPECT_EQ(run_program(child_command().c_str()), 0);
    unsetenv("KV_VIDEO_CHILD");
    if (saved.empty()) unsetenv("KAVREN_VIDEO_FD");
    else setenv("KAVREN_VIDEO_FD", saved.c_str(), 1);
    close(fd);
    std::ifstream f("other.bin", std::ios::binary | std::ios::ate);
    EXPECT_EQ(f.tellg(), 0);  // the child made its own block instead
}

}  // namespace
