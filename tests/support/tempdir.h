// A fresh working directory for one test: created and entered on
// construction, left and removed on destruction.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class TempDir {
public:
    TempDir() {
        old_ = std::filesystem::current_path();
        // A name that is a DOS name as it stands: a long one would be seen
        // through an alias, and aliases shift as other tests come and go.
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvXXXXXX").string();
        char* p = mkdtemp(tmpl.data());
        path_ = p ? p : tmpl;
        std::filesystem::current_path(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::filesystem::path old_;
    std::string path_;
};
