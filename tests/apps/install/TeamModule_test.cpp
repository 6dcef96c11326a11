// What a game team does on its first day, run literally: docs/writing-logic.md's walk-through
// (its sh blocks in order, in an empty folder, with a clean environment) against this build
// installed into a temporary prefix. It copies the installed template project, builds the module
// with find_package(Keel), makes and signs content with the installed keel-content, runs the
// installed keel-player against keel-serve on loopback with off-screen screenshots, then changes
// the module's code, ships version 2 and starts the same player again.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DocScript.h"
#include "engine/render/Bitmap.h"
#include "support/Command.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using keel::test::RunCommand;
using keel::test::ShellQuote;

std::string Quote(const fs::path& path) { return ShellQuote(path.string()); }

// The build's compiler and sanitizers, through the variables CMake reads on a first configure,
// so the page's commands stay the ones a team types.
std::string CompilerEnvironment() {
    return fmt::format("CXX={} CXXFLAGS={}", ShellQuote(KEEL_CXX_COMPILER), ShellQuote(KEEL_CONSUMER_FLAGS));
}

// This build installed once into a temporary prefix, for every test here.
class TeamModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<keel::test::TempDir>();
        const auto installed =
            RunCommand(fmt::format("{} --install {} --prefix {}", KEEL_CMAKE, Quote(KEEL_BUILD_DIR), Quote(Prefix())));
        ASSERT_EQ(installed.exitCode, 0) << installed.output;
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static fs::path Prefix() { return dir_->Path() / "keel"; }

    // Runs a bash script in folder with only the variables a user's shell would have.
    static keel::test::CommandResult RunScript(const fs::path& folder, const std::string& name,
                                               const std::string& script) {
        fs::create_directories(folder);
        const fs::path file = dir_->Path() / (name + ".sh");
        keel::test::WriteText(file, "set -e\n" + script);
        return RunCommand(fmt::format(
            "cd {} && env -i HOME={} KEEL={} PATH={}/bin:/usr/bin:/bin {} timeout 600 bash {} "
            "</dev/null",
            Quote(folder), Quote(dir_->Path()), Quote(Prefix()), Quote(Prefix()), CompilerEnvironment(), Quote(file)));
    }

    static inline std::unique_ptr<keel::test::TempDir> dir_;
};

// How many pixels of a screenshot are within a few steps of a colour.
size_t PixelsNear(const keel::engine::Bitmap& frame, std::array<int, 3> rgb, int tolerance) {
    size_t n = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const uint8_t* p = frame.Pixel(x, y);
            if (std::abs(p[0] - rgb[0]) <= tolerance && std::abs(p[1] - rgb[1]) <= tolerance &&
                std::abs(p[2] - rgb[2]) <= tolerance)
                ++n;
        }
    return n;
}

// The last screenshot a run wrote: the module's own screen, just before it quit.
keel::engine::Bitmap LastScreenshot(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    if (files.empty()) return {};
    return keel::engine::ReadPngFile(*std::max_element(files.begin(), files.end()));
}

size_t Find(const std::string& text, const std::string& part) { return text.find(part); }

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST_F(TeamModule, TheWritingLogicWalkthroughBuildsShipsAndUpdatesATeamsOwnModule) {
    const std::string script = keel::test::ShellBlocksAfter(
        keel::test::ReadText(fs::path(KEEL_TEST_SOURCE_DIR) / "docs/writing-logic.md"), "## Walk-through");
    ASSERT_NE(script.find("templates/logic-module"), std::string::npos) << "no walk-through found";
    const fs::path work = dir_->Path() / "work";
    const auto ran = RunScript(work, "walkthrough", script);
    ASSERT_EQ(ran.exitCode, 0) << ran.output;
    const std::string& out = ran.output;

    // Version 1 from the packaged content, then version 2's code fetched by the same player.
    const size_t first = Find(out, "my-game: version 1 took over");
    const size_t second = Find(out, "my-game: version 2 took over");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_LT(first, second) << out;
    EXPECT_NE(Find(out, "Load From Local"), std::string::npos) << out;
    const size_t remote = Find(out, "Load From Remote");
    EXPECT_NE(remote, std::string::npos) << out;
    EXPECT_GT(remote, first) << out;
    EXPECT_EQ(Find(out, "Exception in"), std::string::npos) << out;
    EXPECT_EQ(Find(out, "my-game: no label"), std::string::npos) << out;
    // The build wrote the images from the installed libraries the player runs with: all seven match,
    // in both runs.
    EXPECT_EQ(Count(out, "LoadMetadataForAOTAssembly:"), 14U) << out;
    EXPECT_EQ(Count(out, "ret:OK"), 14U) << out;

    // Each run's last screenshot shows the module's label (the template leaves it empty: only the
    // module writes it, in the label's colour) and the team's image (the badge's green body).
    for (const char* shots : {"shots-v1", "shots-v2"}) {
        const auto frame = LastScreenshot(work / shots);
        ASSERT_GT(frame.width, 0) << "no screenshot in " << shots;
        EXPECT_GT(PixelsNear(frame, {255, 217, 51}, 24), 200U) << shots << ": the module's label";
        EXPECT_GT(PixelsNear(frame, {40, 200, 120}, 6), 100U * 100U) << shots << ": the badge image";
    }
}

// A call to a function nobody defines fails the module's link, naming the function, instead of
// the player's start.
TEST_F(TeamModule, AModuleCallingAnUndefinedFunctionDoesNotLink) {
    const fs::path work = dir_->Path() / "undefined";
    fs::create_directories(work);
    fs::copy(Prefix() / "share/keel/templates/logic-module", work / "mygame", fs::copy_options::recursive);
    const fs::path source = work / "mygame/src/MyGame.cpp";
    std::string code = keel::test::ReadText(source);
    code = "void keel_team_function_nobody_defines();\n" + code;
    const std::string start = "void Start() override {";
    ASSERT_NE(code.find(start), std::string::npos);
    code.insert(code.find(start) + start.size(), "\n        keel_team_function_nobody_defines();");
    keel::test::WriteText(source, code);
    const auto built = RunScript(work, "undefined",
                                 "cmake -S mygame -B mygame/build -DCMAKE_PREFIX_PATH=\"$KEEL\"\n"
                                 "cmake --build mygame/build\n");
    EXPECT_NE(built.exitCode, 0) << built.output;
    EXPECT_NE(built.output.find("keel_team_function_nobody_defines"), std::string::npos) << built.output;
    EXPECT_FALSE(fs::exists(work / "mygame/content/scripts_p/logic.so")) << "nothing is staged";
}

}  // namespace
