/*
 * Runs child processes through the shell for tests and reads results out of their output.
 * RunProgram quotes each word and hands the line to RunCommand, which collects the output and exit
 * code.
 */
#include "support/Command.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace keel::test {

CommandResult RunCommand(const std::string& commandLine) {
    CommandResult result;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((commandLine + " 2>&1").c_str(), "r"), pclose);
    if (!pipe) return result;
    std::array<char, 4096> buffer{};
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get())) result.output.append(buffer.data(), n);
    // Released first, so that the deleter does not close the pipe a second time.
    const int status = pclose(pipe.release());
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string ShellQuote(const std::string& text) {
    std::string out = "'";
    // A single quote cannot be escaped inside single quotes, so the string is closed, an escaped
    // quote added and the string reopened: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
    std::string command = ShellQuote(program);
    for (const auto& a : args) command += ' ' + ShellQuote(a);
    return RunCommand(command);
}

std::string MeasuredChildEnvironment() {
#if defined(__SANITIZE_ADDRESS__)
    const char* given = std::getenv("ASAN_OPTIONS");
    const std::string options = (given != nullptr ? std::string(given) + ":" : std::string()) + "quarantine_size_mb=0";
    return "ASAN_OPTIONS=" + ShellQuote(options) + " ";
#else
    return {};
#endif
}

long PrintedNumber(const std::string& output, std::string_view label) {
    const size_t at = output.find(label);
    // Takes the first occurrence of label; std::stol throws when no number follows it.
    return at == std::string::npos ? -1L : std::stol(output.substr(at + label.size()));
}

}  // namespace keel::test
