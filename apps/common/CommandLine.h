#pragma once
// What every Keel program does with its command line: a usage error (unknown option, missing or
// bad value, missing file) ends the program with exit code 2 after the parser's own message;
// --help prints the options and the program's exit codes and ends with 0.
#include <CLI/CLI.hpp>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace keel::apps {

inline constexpr int kExitUsage = 2;

// One line per exit code, shown at the end of --help.
inline void SetExitCodes(CLI::App& app, std::initializer_list<std::pair<int, const char*>> codes) {
    std::string text = "Exit codes:";
    for (const auto& [code, meaning] : codes) text += "\n  " + std::to_string(code) + "  " + meaning;
    app.footer(text);
}

// Parses argv. None: go on. Otherwise the code to exit with now: 0 after --help, kExitUsage
// after a usage error (the parser has printed it).
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
    return std::nullopt;
}

}  // namespace keel::apps
