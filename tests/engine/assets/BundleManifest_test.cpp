#include "engine/assets/BundleManifest.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace keel::engine {
namespace {

using Names = std::vector<std::string>;

BundleManifest Make(std::vector<BundleManifest::Entry> entries) { return {"m", std::move(entries)}; }

TEST(BundleManifest, AllDependenciesComeDependenciesFirstInStableOrder) {
    const auto diamond = Make({{"app_p", {"ui_p", "audio_p"}},
                               {"ui_p", {"common_p", "font_p"}},
                               {"audio_p", {"common_p"}},
                               {"common_p", {}},
                               {"font_p", {"common_p"}}});
    const auto cycle = Make({{"a_p", {"b_p"}}, {"b_p", {"c_p"}}, {"c_p", {"a_p", "b_p"}}});
    const auto loose = Make({{"a_p", {"ghost_p", "a_p", "b_p", "ghost_p"}}, {"b_p", {}}});
    struct Case {
        const BundleManifest& manifest;
        const char* bundle;
        Names expected;
    };
    const Case cases[] = {
        {diamond, "app_p", {"common_p", "font_p", "ui_p", "audio_p"}},
        {diamond, "font_p", {"common_p"}},
        {diamond, "common_p", {}},
        {diamond, "unknown_p", {}},
        {cycle, "a_p", {"c_p", "b_p"}},  // the cycle ends; the bundle itself is left out
        {cycle, "c_p", {"b_p", "a_p"}},
        {loose, "a_p", {"ghost_p", "b_p"}},  // undescribed bundles count once, self-references never
    };
    for (const auto& c : cases) EXPECT_EQ(c.manifest.GetAllDependencies(c.bundle), c.expected) << c.bundle;
}

TEST(BundleManifest, ListsBundlesAndDirectDependenciesAsStored) {
    const auto m = Make({{"z_p", {"b_p", "a_p"}}, {"a_p", {}}, {"b_p", {}}});
    EXPECT_EQ(m.GetAllAssetBundles(), (Names{"z_p", "a_p", "b_p"}));
    EXPECT_EQ(m.GetDirectDependencies("z_p"), (Names{"b_p", "a_p"}));
    EXPECT_TRUE(m.GetDirectDependencies("nope").empty());
}

TEST(BundleManifest, ADeepChainNeitherRecursesNorHangs) {
    std::vector<BundleManifest::Entry> entries;
    constexpr int kDepth = 100000;
    for (int i = 0; i < kDepth; ++i) entries.push_back({fmt::format("b{}", i), {fmt::format("b{}", i + 1)}});
    const auto deps = Make(std::move(entries)).GetAllDependencies("b0");
    ASSERT_EQ(deps.size(), static_cast<size_t>(kDepth));
    EXPECT_EQ(deps.front(), fmt::format("b{}", kDepth));
    EXPECT_EQ(deps.back(), "b1");
}

TEST(BundleManifest, JsonRoundTripAndErrors) {
    const auto m = Make({{"a_p", {"b_p"}}, {"b_p", {}}});
    const auto back = BundleManifest::FromJsonText("m", m.ToJsonText());
    EXPECT_EQ(back->GetAllAssetBundles(), m.GetAllAssetBundles());
    EXPECT_EQ(back->GetDirectDependencies("a_p"), Names{"b_p"});
    for (const char* bad :
         {"", "[]", R"({"bundles": {}})", R"({"bundles": [{"dependencies": []}]})",
          R"({"bundles": [{"name": "a", "dependencies": [1]}]})", R"({"bundles": [{"name": "a"}, {"name": "a"}]})"})
        EXPECT_THROW(BundleManifest::FromJsonText("m", bad), AssetError) << bad;
}

}  // namespace
}  // namespace keel::engine
