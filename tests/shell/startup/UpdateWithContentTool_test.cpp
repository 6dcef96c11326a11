// Content made by the real keel-content program (packaged version 1, signed version 2 on the
// server) goes through the update engine: first start, then a start from the cache.
#include <gtest/gtest.h>

#include <cstdio>

#include "UpdateFixture.h"
#include "engine/assets/TextAsset.h"
#include "shell/resources/HUResources.h"

namespace keel::test {
namespace {

namespace fs = std::filesystem;

// Wraps the argument for a POSIX shell. Nothing is special inside single quotes except the quote
// itself, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs keel-content with the arguments; true when it exits with 0.
bool RunContentTool(const std::vector<std::string>& args) {
    std::string command = Quote(KEEL_CONTENT_BIN);
    for (const auto& a : args) command += " " + Quote(a);
    // Added last and unquoted, so that the shell reads it as a redirection and not as one more
    // argument.
    command += " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The marker keeps a failed load apart from an asset with empty text, and lets the comparison fail
// with a readable value instead of dereferencing null.
std::string AssetText(const std::string& path) {
    const auto asset = HUResources::Load<engine::TextAsset>(path);
    return asset ? std::string(asset->Text()) : "<none>";
}

using UpdateWithContentTool = UpdateFixture;

TEST_F(UpdateWithContentTool, FirstStartTakesOnlyChangedBundlesThenTheCacheServesAll) {
    const fs::path v1 = root / "assets1";
    const fs::path v2 = root / "assets2";
    // Both trees get identical prefab_p content and dependencies. The versions then differ in the
    // label of ui_p and in extra_p, which exists in version 2 alone.
    for (const fs::path& assets : {v1, v2}) {
        WriteText(assets / "prefab_p" / "Canvas.template.json", R"({"name": "Canvas"})");
        WriteText(assets / "deps.json", R"({"prefab_p": ["ui_p"]})");
    }
    WriteText(v1 / "ui_p" / "label.txt", "one");
    WriteText(v2 / "ui_p" / "label.txt", "two");
    WriteText(v2 / "extra_p" / "new.txt", "added");
    ASSERT_TRUE(RunContentTool({"keygen", "--out", (root / "keys" / "content").string()}));
    ASSERT_TRUE(RunContentTool({"build", v1.string(), "--version", "1", "--out", (root / "build1").string()}));
    ASSERT_TRUE(RunContentTool({"build", v2.string(), "--version", "2", "--out", server.Root().string(), "--key",
                                (root / "keys" / "content.key").string()}));
    // rename does not create parent directories, so the parent of the target has to exist first.
    fs::create_directories(Packaged().parent_path());
    fs::rename(root / "build1" / "Android", Packaged());

    auto update = std::make_unique<AssetBundleUpdate>(RemoteAddress(), Packaged().string());
    update->SetContentPublicKey(ReadText(root / "keys" / "content.pub"));
    UpdateRun run = RunStart(*update);
    EXPECT_TRUE(run.exceptions.empty());
    EXPECT_EQ(Decisions(), std::vector<std::string>{"Load From Remote"});
    EXPECT_EQ(BundleHits("prefab_p"), 0) << "unchanged: served by the cache the packaged load filled";
    EXPECT_EQ(BundleHits("ui_p"), 1);
    EXPECT_EQ(BundleHits("extra_p"), 1);
    EXPECT_EQ(AssetText("ui_p/label.txt"), "two");
    EXPECT_EQ(AssetText("extra_p/new.txt"), "added");
    EXPECT_TRUE(HUResources::Load("prefab_p/Canvas"));

    log->Clear();
    // The server's count runs on from the first start, so the second start is judged by the
    // difference.
    const int hits = server.TotalHits();
    // A new update object stands for the second start. It shares the packaged directory, the
    // server and whatever the first run stored, and needs the public key set again.
    update = std::make_unique<AssetBundleUpdate>(RemoteAddress(), Packaged().string());
    update->SetContentPublicKey(ReadText(root / "keys" / "content.pub"));
    run = RunStart(*update);
    EXPECT_EQ(Decisions(), std::vector<std::string>{"Load From Cache"});
    EXPECT_EQ(server.TotalHits() - hits, 2) << "only the manifest and its signature";
    EXPECT_EQ(AssetText("ui_p/label.txt"), "two");
    EXPECT_EQ(run.progress.size(), 3U);
}

}  // namespace
}  // namespace keel::test
