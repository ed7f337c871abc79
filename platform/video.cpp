#include "platform/video.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char kBlockName[] = "kavren-video";

// A descriptor handed down is used only when it is our block: a stale
// setting must not map (and overwrite) some other open file.
bool is_video_block(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size != off_t(sizeof(VideoMemory))) return false;
    char link[64], target[128];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = 0;
    return strstr(target, kBlockName) != nullptr;
}

VideoMemory* map_block() {
    int fd = -1;
    if (const char* s = getenv("KAVREN_VIDEO_FD")) {
        char* end = nullptr;
        long v = strtol(s, &end, 10);
        if (end && *end == '\0' && v >= 0) fd = int(v);
    }
    bool fresh = false;
    void* p = MAP_FAILED;
    if (fd >= 0 && is_video_block(fd)) p = mmap(nullptr, sizeof(VideoMemory), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        // No block handed down (or it is unusable): make our own. The
        // descriptor is left open across exec so that children can map it.
        fd = memfd_create(kBlockName, 0);
        if (fd >= 0 && ftruncate(fd, sizeof(VideoMemory)) == 0)
            p = mmap(nullptr, sizeof(VideoMemory), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (p == MAP_FAILED) {
            // Without a shared block the programs still work on a private one.
            p = mmap(nullptr, sizeof(VideoMemory), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) {
                fprintf(stderr, "cannot allocate video memory\n");
                exit(1);
            }
        } else {
            setenv("KAVREN_VIDEO_FD", std::to_string(fd).c_str(), 1);
        }
        fresh = true;
    }
    auto* v = static_cast<VideoMemory*>(p);
    if (fresh) {
        for (auto& row : v->cells)
            for (auto& c : row) c = video_cell(' ', 7);
        v->cursor_row = v->cursor_col = 0;
        v->cursor_start = 6;
        v->cursor_end = 7;
    }
    return v;
}

}  // namespace

VideoMemory& video() {
    static VideoMemory* block = map_block();
    return *block;
}
