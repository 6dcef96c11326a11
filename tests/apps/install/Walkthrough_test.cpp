// docs/making-content.md's walk-through, run literally: its sh blocks in order, in an empty
// folder, against this build installed into a temporary prefix, with a clean environment.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DocScript.h"
#include "support/Command.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using keel::test::ShellQuote;

TEST(Walkthrough, TheMakingContentWalkthroughRunsAsWritten) {
    const keel::test::TempDir dir;
    const fs::path prefix = dir / "keel", work = dir / "work";
    const auto installed = keel::test::RunCommand(fmt::format("{} --install {} --prefix {}", KEEL_CMAKE,
                                                              ShellQuote(KEEL_BUILD_DIR), ShellQuote(prefix.string())));
    ASSERT_EQ(installed.exitCode, 0) << installed.output;

    const std::string script = keel::test::ShellBlocksAfter(
        keel::test::ReadText(fs::path(KEEL_TEST_SOURCE_DIR) / "docs/making-content.md"), "## Walk-through");
    ASSERT_NE(script.find("keel-player"), std::string::npos) << "no walk-through found";
    fs::create_directories(work);
    keel::test::WriteText(dir / "walkthrough.sh", "set -e\n" + script);
    const auto ran = keel::test::RunCommand(
        fmt::format("cd {} && env -i HOME={} KEEL={} PATH={}/bin:/usr/bin:/bin timeout 300 bash {} </dev/null",
                    ShellQuote(work.string()), ShellQuote(dir.Path().string()), ShellQuote(prefix.string()),
                    ShellQuote(prefix.string()), ShellQuote((dir / "walkthrough.sh").string())));
    EXPECT_EQ(ran.exitCode, 0) << ran.output;
    EXPECT_NE(ran.output.find("logic-sample: ui_p/hello.txt says \"hello from my content\""), std::string::npos)
        << ran.output;
    EXPECT_NE(ran.output.find("Load From Local"), std::string::npos) << ran.output;
}

}  // namespace
