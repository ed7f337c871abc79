// A working directory of a benchmark's own.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh directory, entered while it lives and removed after.
class BenchDir {
public:
    BenchDir() {
        old_ = std::filesystem::current_path();
        std::string tmpl = (std::filesystem::temp_directory_path() / "kvbXXXXXX").string();
        path_ = mkdtemp(tmpl.data()) ? tmpl : std::string(".");
        std::filesystem::current_path(path_);
    }
    ~BenchDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
        if (path_ != ".") std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::filesystem::path old_;
    std::string path_;
};
