#include "shell/resources/HUResources.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/TextAsset.h"
#include "support/LogCapture.h"

namespace keel {
namespace {

using engine::AssetBundle;
using engine::AssetType;
using engine::LogLevel;
using engine::TextAsset;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A bundle of text assets, each holding its own name.
std::shared_ptr<AssetBundle> MakeBundle(const std::string& name, const std::vector<std::string>& assets) {
    engine::AssetBundleWriter writer(name);
    int entry = 0;
    for (const auto& a : assets) writer.Add(a, AssetType::TextAsset, fmt::format("e{}", entry++), Bytes(a));
    std::string error;
    auto bundle = AssetBundle::LoadFromMemory(writer.Write(), &error);
    EXPECT_TRUE(bundle) << name << ": " << error;
    return bundle;
}

class HUResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        prefab =
            MakeBundle("prefab_p", {"prefab_p/canvas", "prefab_p/ui", "prefab_p/ui/btn", "prefab_p/x/prefab_p/ui2"});
        HUResources::AddAssetBundle(prefab);
    }
    void TearDown() override { HUResources::RemoveAllAssetBundle(false); }

    std::shared_ptr<AssetBundle> prefab;
    test::LogCapture log;
};

TEST_F(HUResourcesTest, PathsSelectTheBundleByTheirFirstSegment) {
    struct Case {
        const char* path;
        const char* found;  // nullptr: none
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        {"Prefab_P/Canvas", "prefab_p/canvas", {}},
        // The backslash path finds the bundle (no "Package Not Found") and asks it for the name
        // with its backslashes, which no bundle of ours holds.
        {"Prefab_p\\ui\\a", nullptr, {"Load Prefab_p\\ui\\a Failed"}},
        {"nosuch/x", nullptr, {"nosuch Package Not Found(nosuch/x)", "Load nosuch/x Failed"}},
        {"/x", nullptr, {"Load /x Failed"}},
        {"prefab_p/missing", nullptr, {"Load prefab_p/missing Failed"}},
    };
    for (const auto& c : cases) {
        log->Clear();
        auto asset = HUResources::Load<TextAsset>(c.path);
        if (c.found == nullptr) {
            EXPECT_EQ(asset, nullptr) << c.path;
        } else {
            ASSERT_NE(asset, nullptr) << c.path;
            EXPECT_EQ(asset->Text(), c.found);
        }
        EXPECT_EQ(log->Lines(LogLevel::Error), c.errors) << c.path;
    }
}

TEST_F(HUResourcesTest, LoadAllMatchesLongerNamesContainingThePath) {
    auto all = HUResources::LoadAll<TextAsset>("Prefab_p/UI");
    ASSERT_TRUE(all);
    std::vector<std::string> texts;
    for (const auto& a : *all) texts.emplace_back(a->Text());
    EXPECT_EQ(texts, (std::vector<std::string>{"prefab_p/ui/btn", "prefab_p/x/prefab_p/ui2"}));
    EXPECT_FALSE(HUResources::LoadAll("nosuch/ui"));
    EXPECT_TRUE(HUResources::LoadAll("prefab_p/zzz")->empty());
}

TEST_F(HUResourcesTest, LoadAllAssetsUsesTheExactRegistryKey) {
    EXPECT_FALSE(HUResources::LoadAllAssets("Prefab_p"));
    ASSERT_TRUE(HUResources::LoadAllAssets<TextAsset>("prefab_p"));
    EXPECT_EQ(HUResources::LoadAllAssets<TextAsset>("prefab_p")->size(), 4U);
    EXPECT_TRUE(log->Lines(LogLevel::Error).empty());
}

TEST_F(HUResourcesTest, RegistryReplacesAndRemoves) {
    auto second = MakeBundle("prefab_p", {"prefab_p/canvas"});
    HUResources::AddAssetBundle(second);
    EXPECT_EQ(HUResources::Backup(), (std::vector<HUResources::Bundle>{second}));
    EXPECT_TRUE(prefab->IsLoaded()) << "the replaced bundle stays loaded";

    auto ui = MakeBundle("ui_p", {"ui_p/a"});
    HUResources::AddRangeAssetBundle({ui});
    EXPECT_TRUE(HUResources::Contains("ui_p"));
    EXPECT_FALSE(HUResources::Contains("UI_P"));
    auto kept = HUResources::Load<TextAsset>("ui_p/a");
    HUResources::RemoveAssetBundle("ui_p", true);
    EXPECT_FALSE(HUResources::Contains("ui_p"));
    EXPECT_FALSE(engine::Exists(kept)) << "isUnload destroys what was loaded";
    HUResources::RemoveAssetBundle("ui_p", true);  // not a key: nothing happens

    auto canvas = HUResources::Load<TextAsset>("prefab_p/canvas");
    HUResources::RemoveAllAssetBundle(false);
    EXPECT_TRUE(HUResources::Backup().empty());
    EXPECT_TRUE(engine::Exists(canvas)) << "objects stay usable after an unload that keeps them";
    EXPECT_EQ(canvas->Text(), "prefab_p/canvas");
    EXPECT_EQ(log->Count("cached assetBundle -> prefab_p"), 2U);
}

TEST_F(HUResourcesTest, MissingBundlesAreInvalidArguments) {
    const auto message = [](auto&& call) {
        try {
            call();
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_NE(message([] { HUResources::AddAssetBundle(nullptr); }).find("'assetBundle'"), std::string::npos);
    EXPECT_NE(message([] { HUResources::AddRangeAssetBundle(nullptr); }).find("'assetBundles'"), std::string::npos);
    auto ui = MakeBundle("ui_p", {"ui_p/a"});
    EXPECT_NE(message([&] {
                  HUResources::AddRangeAssetBundle({ui, nullptr});
              }).find("'assetBundle'"),
              std::string::npos);
    EXPECT_TRUE(HUResources::Contains("ui_p")) << "elements before the missing one stay registered";
}

TEST_F(HUResourcesTest, SubAssetsAskForThePathUnchanged) {
    auto found = HUResources::LoadAssetWithSubAssets("prefab_p/canvas");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1U);
    EXPECT_FALSE(HUResources::LoadAssetWithSubAssets("nosuch/x"));
}

}  // namespace
}  // namespace keel
