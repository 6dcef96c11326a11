#include "shell/resources/TemplateAssets.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/Font.h"
#include "engine/assets/Instantiate.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Template.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/SpriteRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "shell/resources/HUResources.h"
#include "support/LogCapture.h"

namespace keel {
namespace {

using engine::AssetType;
using nlohmann::json;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The PNG signature and IHDR chunk of a 16 x 16 image: all a texture reads.
std::vector<uint8_t> Png16() {
    return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0,
            0,    0,   16,  0,   0,    0,    16,   8,    6, 0, 0, 0,  0,   0,   0,   0};
}

class TemplateAssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::AssetBundleWriter writer("ui_p");
        writer.Add("ui_p/panel", AssetType::Texture, "ui_p/panel.png", Png16(),
                   json::array({{{"name", "panel"}, {"type", "Sprite"}, {"border", {4, 4, 4, 4}}}}));
        writer.Add("ui_p/title", AssetType::Font, "ui_p/title.ttf", Bytes("ttf"));
        ui = engine::AssetBundle::LoadFromMemory(writer.Write());
        ASSERT_TRUE(ui);
        HUResources::AddAssetBundle(ui);
    }
    void TearDown() override { HUResources::RemoveAllAssetBundle(false); }

    engine::SceneObject* Make(const char* text) {
        return engine::Instantiate(*engine::Template::FromJsonText("prefab_p/t", text));
    }

    engine::Player player;
    std::shared_ptr<engine::AssetBundle> ui;
    test::LogCapture log;
};

TEST_F(TemplateAssetsTest, NamesOfTexturesAndTheirFilesGiveTheSpriteAndFontsResolveByPath) {
    engine::SceneObject* root = Make(R"({"name": "Root",
      "components": [{"type": "Image", "fields": {"sprite": "ui_p/panel.png"}}],
      "children": [
        {"name": "Deep", "children": [{"name": "Icon", "components": [
          {"type": "SpriteRenderer", "fields": {"sprite": "ui_p/panel"}},
          {"type": "TextLabel", "fields": {"font": "ui_p/title"}}]}]},
        {"name": "Plain", "components": [{"type": "Image"}, {"type": "TextLabel"}]}]})");
    EXPECT_EQ(TemplateAssets::Resolve(*root), 0U);
    const auto sprite = root->GetComponent<engine::Image>()->GetSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->Border(), engine::Vector4(4, 4, 4, 4));
    const engine::SceneObject& icon = root->GetNode().Find("Deep/Icon")->GetSceneObject();
    EXPECT_EQ(icon.GetComponent<engine::SpriteRenderer>()->GetSprite(), sprite);
    ASSERT_NE(icon.GetComponent<engine::TextLabel>()->GetFont(), nullptr);
    EXPECT_EQ(icon.GetComponent<engine::TextLabel>()->GetFont()->Name(), "ui_p/title");
    // Nothing named, nothing loaded: no error either.
    EXPECT_EQ(root->GetNode().Find("Plain")->GetSceneObject().GetComponent<engine::Image>()->GetSprite(), nullptr);
    EXPECT_TRUE(log->Lines(engine::LogLevel::Error).empty());
}

TEST_F(TemplateAssetsTest, UnknownNamesAreCountedAndLoggedAndTheRestStillResolve) {
    engine::SceneObject* root = Make(R"({"name": "Root", "children": [
        {"name": "A", "components": [{"type": "Image", "fields": {"sprite": "ui_p/gone.png"}}]},
        {"name": "B", "components": [{"type": "Image", "fields": {"sprite": "nosuch_p/x"}},
                                     {"type": "TextLabel", "fields": {"font": "ui_p/nofont"}}]},
        {"name": "C", "components": [{"type": "Image", "fields": {"sprite": "ui_p/panel"}}]}]})");
    EXPECT_EQ(TemplateAssets::Resolve(*root), 3U);
    EXPECT_NE(root->GetNode().Find("C")->GetSceneObject().GetComponent<engine::Image>()->GetSprite(), nullptr);
    EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 4U)
        << testing::PrintToString(log->Lines(engine::LogLevel::Error));
}

}  // namespace
}  // namespace keel
