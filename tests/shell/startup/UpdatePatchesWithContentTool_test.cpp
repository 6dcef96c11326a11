// Patches made by the real keel-content program (version 1 packaged, version 2 built with
// --previous on the server) used by the update engine: the changed bundle is rebuilt from its
// patch, the new bundle is fetched whole.
#include <gtest/gtest.h>

#include <cstdio>

#include "UpdateFixture.h"
#include "engine/assets/TextAsset.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/BundlePatching.h"
#include "support/Command.h"

namespace keel::test {
namespace {

namespace fs = std::filesystem;

// Quotes each argument on its own, so a path with spaces stays one argument. Only exit code 0
// counts as success.
bool RunContentTool(const std::vector<std::string>& args) {
    std::string command = ShellQuote(KEEL_CONTENT_BIN);
    for (const auto& a : args) command += " " + ShellQuote(a);
    return RunCommand(command).exitCode == 0;
}

using UpdatePatchesWithContentTool = UpdateFixture;

TEST_F(UpdatePatchesWithContentTool, TheChangedBundleComesFromItsPatch) {
    BundlePatching::Reset();
    const fs::path v1 = root / "assets1";
    const fs::path v2 = root / "assets2";
    std::string big(300000, ' ');
    // Filler computed from the index alone, so it is the same on every run: i = 0 gives 'a', i = 1
    // gives 7919 % 26 = 15, 'p'.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7919 + i / 13) % 26);
    // Both versions share this large file, so ui_p differs only in its short label.
    for (const fs::path& assets : {v1, v2}) WriteText(assets / "ui_p" / "big.txt", big);
    WriteText(v1 / "ui_p" / "label.txt", "one");
    WriteText(v2 / "ui_p" / "label.txt", "two");
    WriteText(v2 / "extra_p" / "new.txt", "added");
    const std::string key = (root / "keys" / "content.key").string();
    // Comes before the second build, which signs with content.key; the matching content.pub goes
    // to the updater below.
    ASSERT_TRUE(RunContentTool({"keygen", "--out", (root / "keys" / "content").string()}));
    ASSERT_TRUE(RunContentTool({"build", v1.string(), "--version", "1", "--out", (root / "build1").string()}));
    // Writes straight into the server's root. The first build must be finished by now, as
    // --previous points at its output.
    ASSERT_TRUE(RunContentTool({"build", v2.string(), "--version", "2", "--out", server.Root().string(), "--key", key,
                                "--previous", (root / "build1").string()}));
    // The copy creates Packaged() itself but not the directories above it.
    fs::create_directories(Packaged().parent_path());
    fs::copy(root / "build1" / "Android", Packaged(), fs::copy_options::recursive);
    const auto remote = UpdateManifest::FromJson(ReadText(ServerAndroid() / "UpdateManifest.txt"));
    ASSERT_EQ(remote.Items->at("ui_p").Patches.size(), 1u);
    // The name is taken from the manifest, so the hit count below follows whatever the tool called
    // the file.
    const std::string patch = remote.Items->at("ui_p").Patches[0].Name;

    auto update = std::make_unique<AssetBundleUpdate>(RemoteAddress(), Packaged().string());
    update->SetContentPublicKey(ReadText(root / "keys" / "content.pub"));
    const UpdateRun run = RunStart(*update);
    EXPECT_TRUE(run.exceptions.empty());
    EXPECT_EQ(server.Hits("Android/AssetBundles/" + patch), 1);
    // Zero requests is the real proof of patching: fetching the whole bundle would also end with
    // the label "two".
    EXPECT_EQ(BundleHits("ui_p"), 0) << "rebuilt from the packaged version 1 and its patch";
    EXPECT_EQ(BundleHits("extra_p"), 1);
    const auto label = HUResources::Load<engine::TextAsset>("ui_p/label.txt");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->Text(), "two");
    BundlePatching::Reset();
}

}  // namespace
}  // namespace keel::test
