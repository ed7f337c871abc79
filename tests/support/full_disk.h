// A full file system for tests of failed writes: a small tmpfs mounted on a
// fresh directory where the test may mount one (root), or else a stand-in
// that fails writes the same way, a file-size limit (RLIMIT_FSIZE) on this
// process, under which a write past the limit fails as on a full disk.
#pragma once
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

class FullDisk {
public:
    // Room for about `bytes` bytes of data.
    explicit FullDisk(size_t bytes) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvfull.XXXXXX").string();
        if (char* p = mkdtemp(tmpl.data())) path_ = p;
        std::string opts = "size=" + std::to_string(bytes < 4096 ? 4096 : bytes);
        mounted_ = !path_.empty() && mount("tmpfs", path_.c_str(), "tmpfs", 0, opts.c_str()) == 0;
        if (!mounted_) {
            // The stand-in: every file of this process stops at `bytes`.
            signal(SIGXFSZ, SIG_IGN);
            getrlimit(RLIMIT_FSIZE, &old_);
            struct rlimit r = old_;
            r.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &r);
        }
    }
    ~FullDisk() {
        if (mounted_) {
            umount2(path_.c_str(), MNT_DETACH);
        } else {
            setrlimit(RLIMIT_FSIZE, &old_);
        }
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // The directory to write into.
    const std::string& path() const { return path_; }
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
    struct rlimit old_ {};
};
