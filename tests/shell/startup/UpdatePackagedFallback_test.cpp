// A packaged copy that cannot be read is fetched from the server only when the server's manifest
// lists that bundle under the same hash; the server is never asked for a hash it does not list.
#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "engine/assets/Caching.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/resources/HUResources.h"

namespace keel::test {
namespace {

using UpdatePackagedFallback = UpdateFixture;

TEST_F(UpdatePackagedFallback, TheServerIsAskedForADamagedPackagedBundleOnlyWhenItListsItsHash) {
    struct Case {
        const char* name;
        int remoteVersion;
        const char* remoteA;  // a_p's payload on the server (the package ships "A1")
        int aHits;            // requests for a_p
        bool reported;        // the failure reaches the driver, held until the package is mended
        const char* installedA;
    };
    const Case cases[] = {
        // First start before the remote source: the remote set brings its own a_p.
        {"remote lists another hash, first start", 6, "A2", 1, false, "A2"},
        // The server has the very bytes the package should have had.
        {"remote lists the same hash", 6, "A1", 1, false, "A1"},
        // The package is newer than the server, which cannot help: the step fails as itself.
        {"older remote, packaged load", 4, "A0", 0, true, "A1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        engine::PreferenceStore::Default().Delete(AssetBundleUpdate::kVersionKey);
        HUResources::RemoveAllAssetBundle(false);
        engine::Caching::ClearCache();
        const int hitsBefore = BundleHits("a_p") + BundleHits("b_p");
        WritePackaged(5, {{"a_p", "A1"}, {"b_p", "B"}});
        // The package's a_p is damaged: its bytes no longer match the packaged manifest's hash.
        const auto packagedA = Packaged() / "AssetBundles" / "a_p";
        const std::string good = ReadText(packagedA);
        WriteText(packagedA, std::string(good.size(), 'x'));
        const UpdateManifest remote = WriteRemote(c.remoteVersion, {{"a_p", c.remoteA}, {"b_p", "B"}});
        auto update = MakeUpdate();
        UpdateRun run;
        const auto id = StartUpdate(*update, run);
        if (c.reported) {
            ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
            StepFrames(50);
            EXPECT_EQ(run.exceptions.size(), 1U) << "held on the dialog";
            EXPECT_NE(run.exceptions[0].find("the content server does not list a_p under hash"), std::string::npos)
                << run.exceptions[0];
            EXPECT_EQ(update->LastFailure()->step, UpdateStep::Bundle);
            EXPECT_EQ(update->LastFailure()->subject, "a_p");
            WriteText(packagedA, good);
            proceed = true;
        }
        ASSERT_TRUE(StepUntil(id));
        EXPECT_EQ(run.exceptions.size(), c.reported ? 1U : 0U);
        EXPECT_EQ(BundleHits("a_p") + BundleHits("b_p") - hitsBefore, c.aHits) << "b_p comes from the package";
        EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", c.installedA}, {"b_p", "B"}}));
        EXPECT_EQ(run.completes, 1);
        EXPECT_EQ(Preference(),
                  c.remoteVersion > 5 ? remote.ToJson() : ManifestOf(5, {{"a_p", "A1"}, {"b_p", "B"}}).ToJson());
    }
}

}  // namespace
}  // namespace keel::test
