// Every program as a real process: usage errors end with exit code 2 and --help lists the exit
// codes. Programs that would run on are bounded by timeout (exit 124 shows they were not refused).
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "support/Command.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using Result = keel::test::CommandResult;

// Runs a command line (our own paths only) in a folder, stopped after `seconds`.
Result RunProgram(const std::string& command, int seconds = 10, const fs::path& folder = fs::current_path()) {
    return keel::test::RunCommand(
        fmt::format("cd {} && timeout {} {} </dev/null", keel::test::ShellQuote(folder.string()), seconds, command));
}

const char* const kPrograms[] = {KEEL_PLAYER_BIN, KEEL_CONTENT_BIN, KEEL_SERVE_BIN, KEEL_GAMESERVER_BIN,
                                 KEEL_LOGIC_IMAGES_BIN};

TEST(ExitCodes, EveryProgramListsItsExitCodesInHelp) {
    for (const char* program : kPrograms) {
        const Result help = RunProgram(fmt::format("{} --help", program));
        EXPECT_EQ(help.exitCode, 0) << program;
        EXPECT_NE(help.output.find("Exit codes:"), std::string::npos) << program << "\n" << help.output;
        EXPECT_NE(help.output.find("  2  bad"), std::string::npos) << program << "\n" << help.output;
    }
}

TEST(ExitCodes, EveryUsageErrorEndsWithExitCode2) {
    const keel::test::TempDir dir;
    fs::create_directories(dir / "root");
    const std::string root = (dir / "root").string();
    const struct {
        std::string command;
        const char* message;
    } cases[] = {
        {fmt::format("{} --no-such-option", KEEL_PLAYER_BIN), "--no-such-option"},
        {fmt::format("{} --config /nonexistent/keel.json", KEEL_PLAYER_BIN), "/nonexistent/keel.json"},
        {fmt::format("{} keygen --out {}/k --no-such-option", KEEL_CONTENT_BIN, root), "--no-such-option"},
        {fmt::format("{} build {}", KEEL_CONTENT_BIN, root), "--version"},
        {fmt::format("{} build /nonexistent --version 1 --out {}/o", KEEL_CONTENT_BIN, root), "/nonexistent"},
        {fmt::format("{} build {} --version abc --out {}/o", KEEL_CONTENT_BIN, root, root), "abc"},
        {fmt::format("{} build {} --version -5 --out {}/o", KEEL_CONTENT_BIN, root, root), "--version"},
        {fmt::format("{} --root /nonexistent", KEEL_SERVE_BIN), "/nonexistent"},
        {fmt::format("{} --root {} --status abc", KEEL_SERVE_BIN, root), "not an HTTP status (100 to 599): abc"},
        {fmt::format("{} --root {} --status 700:x", KEEL_SERVE_BIN, root), "not an HTTP status"},
        {fmt::format("{} --root {} --kbps -5", KEEL_SERVE_BIN, root), "--kbps"},
        {fmt::format("{} --root {} --port 70000", KEEL_SERVE_BIN, root), "--port"},
        {fmt::format("{}", KEEL_GAMESERVER_BIN), "--tcp"},
        {fmt::format("{} --tcp abc", KEEL_GAMESERVER_BIN), "abc"},
        {fmt::format("{} --tcp 0 --coalesce 0", KEEL_GAMESERVER_BIN), "--coalesce"},
        {fmt::format("{} --tcp 0 --key short --iv 12345678", KEEL_GAMESERVER_BIN), "must be 8 characters"},
        {fmt::format("{} --tcp 0 --key 12345678 --iv 123456789", KEEL_GAMESERVER_BIN), "--iv"},
        {fmt::format("{}", KEEL_LOGIC_IMAGES_BIN), "folder"},
        {fmt::format("{} a b", KEEL_LOGIC_IMAGES_BIN), "b"},
        {fmt::format("{} out --no-such-option", KEEL_LOGIC_IMAGES_BIN), "--no-such-option"},
    };
    for (const auto& c : cases) {
        const Result result = RunProgram(c.command);
        EXPECT_EQ(result.exitCode, 2) << c.command << "\n" << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.command << "\n" << result.output;
    }
}

// The image writer's --help is help, not a folder to write into.
TEST(ExitCodes, TheImageWriterHelpWritesNothing) {
    const keel::test::TempDir dir;
    const Result help = RunProgram(fmt::format("{} --help", KEEL_LOGIC_IMAGES_BIN), 10, dir.Path());
    EXPECT_EQ(help.exitCode, 0) << help.output;
    EXPECT_TRUE(fs::is_empty(dir.Path()));
}

// The game server starts with the player's example settings, as its help and the README say.
TEST(ExitCodes, TheGameServerStartsWithThePlayersExampleSettings) {
    const Result result = RunProgram(fmt::format("{} --tcp 0 --settings {}/apps/keel-player/keel.example.json",
                                                 KEEL_GAMESERVER_BIN, KEEL_TEST_SOURCE_DIR),
                                     2);
    EXPECT_EQ(result.exitCode, 124) << "it ran until the timeout stopped it\n" << result.output;
    EXPECT_NE(result.output.find("listening on 127.0.0.1 port "), std::string::npos) << result.output;
}

// CTest names parameterised tests by their parameter's printed form: it must be a readable name,
// never a dump of the parameter's bytes (which holds pointers, so it changes between builds).
TEST(TestNames, EveryCTestNameIsReadableAndStable) {
    const Result listed = keel::test::RunCommand(
        fmt::format("cd {} && {} -N", keel::test::ShellQuote(KEEL_BUILD_DIR), keel::test::ShellQuote(KEEL_CTEST)));
    ASSERT_EQ(listed.exitCode, 0) << listed.output;
    std::istringstream lines(listed.output);
    size_t tests = 0;
    for (std::string line; std::getline(lines, line);) {
        // "  Test   #7: …": the padding before '#' narrows as the numbers grow.
        const size_t test = line.find("Test ");
        if (test == std::string::npos || line.find_first_not_of(' ', test + 5) != line.find('#', test)) continue;
        ++tests;
        EXPECT_EQ(line.find("-byte object"), std::string::npos) << line;
        EXPECT_LT(line.size(), 160U) << line;
    }
    EXPECT_GT(tests, 100U);
}

}  // namespace
