#pragma once
// Runs a program as a test would from a shell: one command line of the test's own making (its
// own temporary paths, quoted with Quote), stdout and stderr together.
#include <filesystem>
#include <string>

namespace keel::test {

struct CommandResult {
    int exitCode = -1;  // -1 when the command did not exit normally
    std::string output;
};

CommandResult RunCommand(const std::string& command);
// The path in single quotes, for a command line (test paths hold no quote of their own).
std::string Quote(const std::filesystem::path& path);

}  // namespace keel::test
