// File times at the host's full resolution: the DOS directory entry keeps
// only two-second steps, too coarse to order files written one after the
// other.
#include "platform/dosfs.h"

#include <string>
#include <sys/stat.h>

bool dos_filetime(const char* dospath, int64_t* seconds, long* nanoseconds) {
    std::string h = dos_host_path(dospath);
    struct stat st;
    if (h.empty() || stat(h.c_str(), &st) != 0) return false;
    *seconds = int64_t(st.st_mtim.tv_sec);
    *nanoseconds = long(st.st_mtim.tv_nsec);
    return true;
}
