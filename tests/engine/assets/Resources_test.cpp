/*
 * Checks that sprites are loaded from a folder tree on disk by path, and that a bad path or a bad
 * file costs only a log line. The fixture writes a small tree into a temporary directory and
 * points Resources at it. That setting is static, so the fixture clears it again at its end. The
 * built-in font test needs no folder and runs without the fixture.
 */
#include "engine/assets/Resources.h"

#include <gtest/gtest.h>

#include <fstream>

#include "AssetFixtures.h"
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace keel::engine {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) { test::WriteBytes(path, bytes); }

class ResourcesTest : public ::testing::Test {
protected:
    ResourcesTest() {
        // b is written before a, so the expected order a0, a1, b, c cannot come from the order of
        // creation.
        Write(dir / "Resources" / "ui" / "b.png", test::PngHeader(8, 8));
        Write(dir / "Resources" / "ui" / "a.png", test::PngHeader(16, 8));
        // Cuts the 16x8 image beside it into two 8x8 sprites, a0 at x 0 and a1 at x 8, which stand
        // in place of a single sprite named a.
        Write(dir / "Resources" / "ui" / "a.sprite.json",
              test::Bytes(
                  R"({"sprites": [{"name": "a0", "rect": [0, 0, 8, 8]}, {"name": "a1", "rect": [8, 0, 8, 8]}]})"));
        Write(dir / "Resources" / "ui" / "deep" / "c.png", test::PngHeader(2, 2));
        Write(dir / "Resources" / "ui" / "notes.txt", test::Bytes("not an image"));
        Write(dir / "Resources" / "other" / "d.png", test::PngHeader(2, 2));
        // Lies beside the resources folder, so a load of ".." would find an image if it were let
        // through.
        Write(dir / "secret.png", test::PngHeader(2, 2));
        Resources::SetFolder(dir / "Resources");
    }
    ~ResourcesTest() override { Resources::SetFolder({}); }

    static std::vector<std::string> Names(const std::vector<std::shared_ptr<Sprite>>& sprites) {
        std::vector<std::string> names;
        for (const auto& s : sprites) names.push_back(s->Name());
        return names;
    }

    test::TempDir dir;
};

TEST_F(ResourcesTest, LoadsEverySpriteBelowAPathInFileOrder) {
    const auto sprites = Resources::LoadAllSprites("ui");
    EXPECT_EQ(Names(sprites), (std::vector<std::string>{"a0", "a1", "b", "c"}));
    EXPECT_EQ(sprites[1]->GetRect(), Rect(8, 0, 8, 8));
    EXPECT_EQ(sprites[1]->GetTexture(), sprites[0]->GetTexture());
    EXPECT_EQ(sprites[0]->GetTexture()->Name(), "ui/a");
    EXPECT_EQ(sprites[2]->GetRect(), Rect(0, 0, 8, 8));
    EXPECT_EQ(Names(Resources::LoadAllSprites("ui/deep")), std::vector<std::string>{"c"});
    // These are a0, a1, b, c and d; the text file and the image outside the folder do not count.
    EXPECT_EQ(Resources::LoadAllSprites("").size(), 5u);
    EXPECT_TRUE(Resources::LoadAllSprites("nothing/here").empty());
}

TEST_F(ResourcesTest, PathsLeavingTheFolderAndBrokenFilesAreLogged) {
    test::LogCapture log;
    EXPECT_TRUE(Resources::LoadAllSprites("..").empty());
    EXPECT_TRUE(Resources::LoadAllSprites("/etc").empty());
    EXPECT_TRUE(log->Contains("Resources: path .. leaves the resources folder"));
    Write(dir / "Resources" / "ui" / "broken.png", test::Bytes("GIF89a"));
    // The broken file adds no sprite, while a0, a1, b and c still load.
    EXPECT_EQ(Resources::LoadAllSprites("ui").size(), 4u);
    EXPECT_TRUE(log->Contains("Resources: texture ui/broken is not a PNG file"));
}

TEST(Resources, TheBuiltinFontExistsWithoutAFile) {
    const auto font = Resources::GetBuiltinFont("Arial.ttf");
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->IsBuiltin());
    EXPECT_TRUE(font->Bytes().empty());
    EXPECT_EQ(font->Name(), "Arial.ttf");
    EXPECT_EQ(font, Resources::GetBuiltinFont("Arial.ttf"));
    test::LogCapture log;
    EXPECT_FALSE(Resources::GetBuiltinFont("Comic.ttf"));
    EXPECT_TRUE(log->Contains("Resources: no built-in font Comic.ttf"));
}

}  // namespace
}  // namespace keel::engine
