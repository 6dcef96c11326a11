#pragma once
// Runs a shell command line the test made itself (its own quoted paths only) and collects what it
// printed on stdout and stderr together, with its exit code (-1 when killed by a signal).
#include <string>
#include <string_view>
#include <vector>

namespace keel::test {

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

CommandResult RunCommand(const std::string& commandLine);

// The text in single quotes for the shell.
std::string ShellQuote(const std::string& text);

// Runs program with these arguments, each quoted.
CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args);

// What a command line starts with to run a child whose memory is measured: under
// AddressSanitizer, its quarantine switched off (it keeps up to 256 MB of freed blocks a plain
// allocator would reuse at once); otherwise nothing.
std::string MeasuredChildEnvironment();

// The number printed after label in output ("peak resident KiB: "), or -1 when it is missing.
long PrintedNumber(const std::string& output, std::string_view label);

}  // namespace keel::test
