#pragma once
// Runs a shell command line the test made itself (its own quoted paths only) and collects what it
// printed on stdout and stderr together, with its exit code (-1 when killed by a signal).
#include <string>

namespace keel::test {

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

CommandResult RunCommand(const std::string& commandLine);

// The text in single quotes for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace keel::test
