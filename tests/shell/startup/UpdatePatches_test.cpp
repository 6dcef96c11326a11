// The update engine with patches on a real content server: a bundle whose earlier version is in
// the cache is rebuilt from its patch, and every way a patch can fail (missing on the server,
// damaged, applying to a result of another hash, growing past the bundle) ends with the whole
// bundle, a log line saying why, and no dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <random>

#include "UpdateFixture.h"
#include "engine/assets/BundlePatch.h"
#include "engine/assets/Caching.h"
#include "engine/assets/ContentSignature.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/startup/BundlePatching.h"

namespace keel::test {
namespace {

namespace fs = std::filesystem;

std::string Noise(size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(n, ' ');
    for (auto& c : text) c = static_cast<char>('a' + random() % 26);
    return text;
}

class UpdatePatches : public UpdateFixture {
protected:
    UpdatePatches() { BundlePatching::Reset(); }
    ~UpdatePatches() override { BundlePatching::Reset(); }

    // Version 1 in the cache; version 2 on the server, big_p listing a patch from version 1
    // whose file holds patchBytes (the real patch when none are given).
    void Publish(std::optional<std::vector<uint8_t>> patchBytes = std::nullopt,
                 std::optional<std::vector<uint8_t>> listedAs = std::nullopt) {
        // As an earlier install of version 1 left it.
        WritePackaged(1, v1);
        StoreInCache(v1);
        engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, ManifestOf(1, v1).ToJson());
        remote = WriteRemote(2, v2);
        const auto base = BundleBytes(v1[0]);
        const auto target = BundleBytes(v2[0]);
        const std::vector<uint8_t> real = engine::MakeBundlePatch(base, target);
        const std::vector<uint8_t> listed = listedAs.value_or(patchBytes.value_or(real));
        patchName = "big_p." + engine::Hash128::OfContent(base).ToString() + ".patch";
        WriteBytes(ServerAndroid() / "AssetBundles" / patchName, patchBytes.value_or(real));
        UpdateItem item = remote.Items->at("big_p");
        item.Patches.push_back({engine::Hash128::OfContent(base).ToString(), patchName,
                                static_cast<int64_t>(listed.size()), engine::Hash128::OfContent(listed).ToString()});
        remote.Items->insert_or_assign("big_p", item);
        WriteText(ServerAndroid() / "UpdateManifest.txt", remote.ToJson());
        WriteText(ServerAndroid() / "UpdateManifest.txt.sig",
                  engine::ContentSignature::Sign(Keys().privateKeyPem, remote.ToJson()));
    }
    // True when a logged line holds part.
    bool Logged(const std::string& part) const {
        for (const std::string& line : log->Lines())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    int PatchHits() const { return server.Hits("Android/AssetBundles/" + patchName); }

    const std::string text = Noise(200000, 1);
    std::vector<TestBundle> v1{{"big_p", text + "one"}, {"ui_p", "same"}};
    std::vector<TestBundle> v2{{"big_p", text + "two"}, {"ui_p", "same"}};
    UpdateManifest remote;
    std::string patchName;
};

TEST_F(UpdatePatches, ACachedBaseIsPatchedAndTheWholeBundleIsNotFetched) {
    Publish();
    auto update = MakeUpdate();
    const UpdateRun run = RunStart(*update);
    EXPECT_TRUE(run.exceptions.empty());
    EXPECT_EQ(PatchHits(), 1);
    EXPECT_EQ(BundleHits("big_p"), 0);
    EXPECT_EQ(Registry().at("big_p"), text + "two");
    EXPECT_TRUE(Logged("patched big_p from"));
    // The cache holds the new version under its hash, good to serve the next start.
    EXPECT_TRUE(engine::Caching::Cache().Verified("big_p", remote.Items->at("big_p").GetHash()));
    const std::vector<uint8_t> target = BundleBytes(v2[0]);
    const size_t patchSize = static_cast<size_t>(remote.Items->at("big_p").Patches[0].Size);
    EXPECT_LT(patchSize * 50, target.size()) << "one small change in a large bundle";
}

TEST_F(UpdatePatches, EveryFailingPatchEndsWithTheWholeBundleAndNoDialog) {
    const std::vector<uint8_t> base = BundleBytes(v1[0]);
    const std::vector<uint8_t> target = BundleBytes(v2[0]);
    const std::vector<uint8_t> real = engine::MakeBundlePatch(base, target);
    std::vector<uint8_t> damaged = real;
    damaged[damaged.size() / 2] ^= 0x20;
    // Listed with its own hash, so it passes the transfer check and fails when applied.
    const std::vector<uint8_t> otherResult = engine::MakeBundlePatch(base, BundleBytes({"big_p", text + "six"}));
    // A frame that gives more than the bundle's listed size (within the window it may ask for).
    std::vector<uint8_t> longer = target;
    longer.resize(target.size() + 64, 'x');
    ASSERT_EQ(engine::BundlePatchWindowLog(base.size(), longer.size()),
              engine::BundlePatchWindowLog(base.size(), target.size()));
    const std::vector<uint8_t> huge = engine::MakeBundlePatch(base, longer);
    struct Case {
        const char* what;
        std::optional<std::vector<uint8_t>> served, listed;
        int status;  // the server's answer for the patch
        const char* why;
    };
    const std::vector<Case> cases{
        {"missing", std::nullopt, std::nullopt, 404, "fetching the whole bundle"},
        {"damaged in transfer", damaged, real, 0, "it is damaged"},
        {"damaged at the source", damaged, damaged, 0, "does not decode"},
        {"another result", otherResult, otherResult, 0, "not the listed version"},
        {"inflating", huge, huge, 0, "more than the bundle's"},
        {"listed as large as the bundle", real, std::vector<uint8_t>(target.size()), 0, "lists it wrongly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::Caching::Cache().ClearAll();
        BundlePatching::Reset();
        log->Clear();
        Publish(c.served, c.listed);
        ContentFaults faults;
        if (c.status != 0) faults.statusByPath["Android/AssetBundles/" + patchName] = c.status;
        server.SetFaults(faults);
        const int bundleHits = BundleHits("big_p");
        auto update = MakeUpdate();
        const UpdateRun run = RunStart(*update);
        EXPECT_TRUE(run.exceptions.empty()) << (run.exceptions.empty() ? "" : run.exceptions[0]);
        EXPECT_EQ(BundleHits("big_p") - bundleHits, 1);
        EXPECT_EQ(Registry().at("big_p"), text + "two");
        EXPECT_TRUE(Logged("not used")) << c.what;
        EXPECT_TRUE(Logged(c.why)) << c.what << ": " << ::testing::PrintToString(log->Lines());
        server.SetFaults({});
    }
}

TEST_F(UpdatePatches, WithoutTheBaseInTheCacheTheWholeBundleIsFetched) {
    Publish();
    engine::Caching::Cache().ClearAll();
    auto update = MakeUpdate();
    const UpdateRun run = RunStart(*update);
    EXPECT_TRUE(run.exceptions.empty());
    EXPECT_EQ(PatchHits(), 0);
    EXPECT_EQ(BundleHits("big_p"), 1);
    EXPECT_EQ(Registry().at("big_p"), text + "two");
}

TEST_F(UpdatePatches, AnInterruptedPatchIsResumedByTheNextStart) {
    v2[0].payload = text + Noise(20000, 5);  // a patch of several KiB
    Publish();
    const engine::Hash128 patchHash = remote.Items->at("big_p").Patches[0].GetHash();
    ASSERT_GT(remote.Items->at("big_p").Patches[0].Size, 8192);
    std::vector<std::string> requests;
    std::mutex mutex;
    server.SetRequestLog([&](const std::string& line) {
        const std::lock_guard lock(mutex);
        requests.push_back(line);
    });
    ContentFaults stall;
    stall.stallAfter = 4096;  // past the manifest and its signature: only the patch stalls
    server.SetFaults(stall);
    {
        auto update = MakeUpdate();
        UpdateRun run;
        const auto id = StartUpdate(*update, run);
        ASSERT_TRUE(StepUntil(id, [&] { return engine::Caching::Cache().PartialBytes(patchName, patchHash) >= 4096; }));
        engine::Routines::Stop(id);  // the process ends mid-transfer
    }
    server.SetFaults({});
    BundlePatching::Reset();
    auto update = MakeUpdate();
    const UpdateRun run = RunStart(*update);
    EXPECT_TRUE(run.exceptions.empty());
    EXPECT_EQ(BundleHits("big_p"), 0);
    EXPECT_EQ(Registry().at("big_p"), text + v2[0].payload.substr(text.size()));
    const std::lock_guard lock(mutex);
    const bool resumed = std::any_of(requests.begin(), requests.end(), [&](const std::string& line) {
        return line.find(patchName) != std::string::npos && line.find(" 206 ") != std::string::npos &&
               line.find("bytes=4096-") != std::string::npos;
    });
    EXPECT_TRUE(resumed) << ::testing::PrintToString(requests);
}

}  // namespace
}  // namespace keel::test
