// The installed tree as a user gets it: installed into a temporary prefix, then run with a clean
// environment (no LD_LIBRARY_PATH, no build folder): programs, the sample module's run path and a
// find_package(Keel) consumer that also compiles every installed header.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Command.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using keel::test::RunCommand;
using keel::test::ShellQuote;

std::string Quote(const fs::path& path) { return ShellQuote(path.string()); }

// A clean environment: only a PATH for the tools themselves.
std::string Clean(const std::string& command) { return "env -i PATH=/usr/bin:/bin " + command; }

TEST(Install, TheInstalledTreeRunsAndBuildsAConsumerWithACleanEnvironment) {
    const keel::test::TempDir dir;
    const fs::path prefix = dir / "prefix";
    const auto installed =
        RunCommand(fmt::format("{} --install {} --prefix {}", KEEL_CMAKE, Quote(KEEL_BUILD_DIR), Quote(prefix)));
    ASSERT_EQ(installed.exitCode, 0) << installed.output;

    // Every installed program, whichever they are: each starts with nothing but its run path.
    std::vector<fs::path> programs;
    for (const auto& entry : fs::directory_iterator(prefix / "bin")) programs.push_back(entry.path());
    EXPECT_GE(programs.size(), 7U);
    for (const char* expected :
         {"keel-player", "keel-content", "keel-serve", "keel-gameserver", "keel-kcp-sample", "keel-module-images"})
        EXPECT_TRUE(fs::exists(prefix / "bin" / expected)) << expected;
    for (const fs::path& program : programs) {
        const auto help = RunCommand(Clean(Quote(program) + " --help"));
        EXPECT_EQ(help.exitCode, 0) << program << "\n" << help.output;
    }
    EXPECT_TRUE(fs::exists(prefix / "share/keel/templates/logic-module/CMakeLists.txt"));
    EXPECT_TRUE(fs::exists(prefix / "lib/cmake/Keel/KeelLogicModule.cmake"));
    EXPECT_TRUE(fs::exists(prefix / "share/doc/Keel/writing-logic.md"));
    const fs::path module = prefix / "lib/keel/logic.so";
    ASSERT_TRUE(fs::exists(module));
    const auto modulePaths = RunCommand(Clean("ldd " + Quote(module)));
    EXPECT_EQ(modulePaths.output.find("not found"), std::string::npos) << modulePaths.output;
    EXPECT_FALSE(fs::exists(prefix / "include/keel/shell/core/names")) << "no empty folder is installed";
    EXPECT_TRUE(fs::exists(prefix / "include/keel/shell/core/Format.h"));

    const fs::path build = dir / "consumer";
    const auto configured = RunCommand(Clean(fmt::format(
        "{} -S {} -B {} -DCMAKE_PREFIX_PATH={} -DCMAKE_CXX_COMPILER={} \"-DCMAKE_CXX_FLAGS={}\"", KEEL_CMAKE,
        Quote(KEEL_CONSUMER_SOURCE), Quote(build), Quote(prefix), KEEL_CXX_COMPILER, KEEL_CONSUMER_FLAGS)));
    ASSERT_EQ(configured.exitCode, 0) << configured.output;
    const auto built = RunCommand(Clean(fmt::format("{} --build {}", KEEL_CMAKE, Quote(build))));
    ASSERT_EQ(built.exitCode, 0) << built.output;
    const auto ran = RunCommand(Clean(Quote(build / "consumer")));
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    EXPECT_NE(ran.output.find("1.5K"), std::string::npos) << ran.output;
}

}  // namespace
