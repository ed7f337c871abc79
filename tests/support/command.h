// Running a batch command's entry point in this process, as main would.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

// What the command returned and wrote on standard output and standard error.
struct CommandResult {
    int status;
    std::string out, err;
};

// Calls command(argc, argv) with args as its arguments (argv ends in a null
// pointer, as main's does), capturing both outputs.
inline CommandResult run_command(int (*command)(int, char**), std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = command(int(args.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    return {status, out, err};
}
