// docs/making-content.md's walk-through, run literally: its sh blocks in order, in an empty
// folder, against this build installed into a temporary prefix, with a clean environment.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "DocScript.h"
#include "engine/render/Bitmap.h"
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
    // Version 1, packaged and served by keel-serve.
    EXPECT_NE(ran.output.find("logic-sample: ui_p/hello.txt says \"hello from my content\""), std::string::npos)
        << ran.output;
    EXPECT_NE(ran.output.find("Load From Local"), std::string::npos) << ran.output;
    EXPECT_EQ(ran.output.find("warning:"), std::string::npos) << "the example template draws\n" << ran.output;
    // Its screenshot shows the image: the orange disc (255, 170, 0) in the middle of the screen.
    // The last screenshot: the module's screen (the first ones show the update screen).
    fs::path shot;
    if (fs::is_directory(work / "shots"))
        for (const auto& entry : fs::directory_iterator(work / "shots")) shot = std::max(shot, entry.path());
    ASSERT_FALSE(shot.empty()) << "no screenshot\n" << ran.output;
    const keel::engine::Bitmap pixels = keel::engine::ReadPngFile(shot);
    const uint8_t* middle = pixels.Pixel(pixels.width / 2, pixels.height / 2 + 60);
    EXPECT_GT(middle[0], 200) << "no orange disc 60 px below the middle";
    EXPECT_GT(middle[1], 120);
    EXPECT_LT(middle[2], 60);
    // The changed tree under version 1 again is refused; version 2 comes from Python's server.
    EXPECT_NE(ran.output.find("version 1 was built before from other content"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("Load From Remote"), std::string::npos) << ran.output;
    EXPECT_NE(ran.output.find("logic-sample: ui_p/hello.txt says \"hello from version 2\""), std::string::npos)
        << ran.output;
    EXPECT_NE(keel::test::ReadText(work / "http.log").find("GET /download/ashgrove/Android/AssetBundles/ui_p"),
              std::string::npos)
        << keel::test::ReadText(work / "http.log");
}

}  // namespace
