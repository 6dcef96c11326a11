// The source decision end to end: packaged content, a signed set on a loopback content server, a
// real bundle cache and preference store; what was logged, transferred, registered and recorded.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>

#include "UpdateFixture.h"
#include "engine/assets/Caching.h"
#include "engine/core/Time.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/resources/HUResources.h"

namespace keel::test {
namespace {

// The payload decides the content hash, so the same name with another payload is another version
// of that bundle. A1 is in all three sets below and stands for the unchanged bundle, b_p differs
// in each, and c_p exists only on the server.
const TestBundle A1{"a_p", "A1"};
const TestBundle B1{"b_p", "B1"};
const TestBundle B2{"b_p", "B2"};
const TestBundle B3{"b_p", "B3"};
const TestBundle C2{"c_p", "C2"};
const std::vector<TestBundle> kLocal = {A1, B1};
const std::vector<TestBundle> kRemote = {A1, B2, C2};
const std::vector<TestBundle> kCached = {A1, B3};  // what an earlier install left in the cache

// Hashes the bytes of the built bundle file, not the bare payload. No dependencies or CPU are
// passed on, so use it for bundles made from a name and a payload alone.
engine::Hash128 HashOf(const std::string& name, const std::string& payload) {
    return engine::Hash128::OfContent(BundleBytes({name, payload}));
}

using UpdateDecision = UpdateFixture;

// Each case sets up a package at version L, a server at R and possibly a cache manifest at C, runs
// one start and compares what it left behind. The rule the cases pin down: C below L clears the
// cache and no longer counts; then R above L and any remaining C loads from remote; otherwise the
// cache serves if its manifest still counts, and the package if not.
TEST_F(UpdateDecision, EachVersionCaseLoadsItsSourceAndRecordsTheManifest) {
    enum class Pref { Local, Remote, Cached };
    struct Case {
        const char* name;
        int R, L;
        std::optional<int> C;  // the cache manifest's version; none: no preference
        bool unreadablePreference;
        std::vector<std::string> decisions;
        std::map<std::string, int> hits;
        std::map<std::string, std::string> registry;
        Pref pref;
        // The packaged queue gives two reports and the remote queue three; a first start with a
        // newer server runs both, hence 5.
        size_t progressReports;
        size_t localCacheLines;
        size_t errorLines;
        // The word cached stands for the JSON of the case's cache manifest, which is only built
        // inside the loop; other values are compared as they are.
        std::string preferenceWhileLoading;
    };
    const std::map<std::string, std::string> local = {{"a_p", "A1"}, {"b_p", "B1"}};
    const std::map<std::string, std::string> remote = {{"a_p", "A1"}, {"b_p", "B2"}, {"c_p", "C2"}};
    const std::map<std::string, std::string> cached = {{"a_p", "A1"}, {"b_p", "B3"}};
    const std::map<std::string, int> none = {{"a_p", 0}, {"b_p", 0}, {"c_p", 0}};
    const std::map<std::string, int> changed = {{"a_p", 0}, {"b_p", 1}, {"c_p", 1}};
    // In the case R > C > L (7, 6, 5) the cache holds A1 and B3. a_p matches the remote hash and
    // costs nothing, b_p is there as B3 where B2 is wanted, and c_p is absent, so those two are
    // transferred once each. All three still report progress.
    const Case cases[] = {
        {"first start, R = L", 5, 5, {}, false, {"Load From Local"}, none, local, Pref::Local, 2, 0, 0, "<unset>"},
        {"first start, R < L", 4, 5, {}, false, {"Load From Local"}, none, local, Pref::Local, 2, 0, 0, "<unset>"},
        // Packaged set first (its own two reports, no completion), then only what changed.
        {"first start, R > L",
         6,
         5,
         {},
         false,
         {"Load From Remote"},
         changed,
         remote,
         Pref::Remote,
         5,
         1,
         0,
         "<unset>"},
        {"C = R > L", 6, 5, 6, false, {"Load From Cache"}, none, cached, Pref::Cached, 2, 0, 0, "cached"},
        {"R < C, C = L", 5, 5, 6, false, {"Load From Cache"}, none, cached, Pref::Cached, 2, 0, 0, "cached"},
        // No packaged load; compared against the cache manifest: a_p is in the cache already.
        {"R > C > L", 7, 5, 6, false, {"Load From Remote"}, changed, remote, Pref::Remote, 3, 1, 0, "cached"},
        {"L > C, R = L", 5, 5, 4, false, {"ClearCache", "Load From Local"}, none, local, Pref::Local, 2, 0, 0, ""},
        // The cleared cache cannot serve a_p, but the package ships it with the same hash: no transfer.
        {"L > C, R > L",
         6,
         5,
         4,
         false,
         {"ClearCache", "Load From Remote"},
         changed,
         remote,
         Pref::Remote,
         3,
         0,
         0,
         ""},
        // An unreadable preference counts as none, after one logged error.
        {"unreadable preference, R > L",
         6,
         5,
         {},
         true,
         {"Load From Remote"},
         changed,
         remote,
         Pref::Remote,
         5,
         1,
         1,
         "not a manifest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        // Bundles stored by the previous case would otherwise be found under their hash and turn
        // expected transfers into cache hits.
        engine::Caching::ClearCache();
        engine::PreferenceStore::Default().Delete(AssetBundleUpdate::kVersionKey);
        const UpdateManifest localManifest = WritePackaged(c.L, kLocal);
        const UpdateManifest remoteManifest = WriteRemote(c.R, kRemote);
        std::string cachedText;
        if (c.C) {
            StoreInCache(kCached);
            cachedText = ManifestOf(*c.C, kCached).ToJson();
            engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, cachedText);
        } else if (c.unreadablePreference) {
            engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, "not a manifest");
        }
        // The server counts over the whole test, so each case is measured against these starting
        // values.
        const std::map<std::string, int> hitsBefore = {
            {"a_p", BundleHits("a_p")}, {"b_p", BundleHits("b_p")}, {"c_p", BundleHits("c_p")}};

        auto update = MakeUpdate();
        const UpdateRun run = RunStart(*update);

        EXPECT_EQ(Decisions(), c.decisions);
        for (const auto& [name, count] : c.hits) EXPECT_EQ(BundleHits(name) - hitsBefore.at(name), count) << name;
        const auto registry = Registry();
        EXPECT_EQ(registry, c.registry);
        // After a first start that loads from remote, b_p has been loaded twice, as B1 from the
        // package and as B2 from the server; only the hash of B2 may remain.
        for (const auto& [name, payload] : registry)
            EXPECT_EQ(engine::Caching::Cache().Versions(name), std::vector{HashOf(name, payload)})
                << name << " is cached under its hash, and only that version";
        const std::string expectedPref = c.pref == Pref::Local    ? localManifest.ToJson()
                                         : c.pref == Pref::Remote ? remoteManifest.ToJson()
                                                                  : cachedText;
        EXPECT_EQ(Preference(), expectedPref);
        EXPECT_EQ(run.progress.size(), c.progressReports);
        EXPECT_EQ(run.completes, 1);
        EXPECT_TRUE(run.exceptions.empty());
        EXPECT_EQ(log->Count("local cache"), c.localCacheLines);
        EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), c.errorLines);
        ASSERT_FALSE(run.preferenceAtProgress.empty());
        EXPECT_EQ(run.preferenceAtProgress.front(),
                  c.preferenceWhileLoading == "cached" ? cachedText : c.preferenceWhileLoading)
            << "the preference is only written once loading is over";
    }
}

// With no preference, version 5 packaged and version 6 on the server, both queues run, so the five
// reports are two followed by three.
TEST_F(UpdateDecision, ProgressCountsEachQueueFromItsFirstItemWithSizesAsWeights) {
    const UpdateManifest localManifest = WritePackaged(5, kLocal);
    const UpdateManifest remoteManifest = WriteRemote(6, kRemote);
    auto update = MakeUpdate();
    const UpdateRun run = RunStart(*update);
    ASSERT_EQ(run.progress.size(), 5U);
    // TotalRate is the sum over a whole queue and the same in each of its reports, while Rate is
    // the size of the one item; neither accumulates.
    int64_t localTotal = 0, remoteTotal = 0;
    for (const auto& [name, item] : *localManifest.Items) localTotal += item.Size;
    for (const auto& [name, item] : *remoteManifest.Items) remoteTotal += item.Size;
    const std::vector<std::string> order = {"a_p", "b_p", "a_p", "b_p", "c_p"};
    for (size_t i = 0; i < run.progress.size(); ++i) {
        SCOPED_TRACE(i);
        const bool packaged = i < 2;
        const LoadingItem& p = run.progress[i];
        // The index starts again with the second queue: i = 3 is its item 1, b_p, out of 3.
        EXPECT_EQ(p.Index, static_cast<int32_t>(packaged ? i : i - 2));
        EXPECT_EQ(p.Length, packaged ? 2 : 3);
        EXPECT_EQ(p.TotalRate, packaged ? localTotal : remoteTotal);
        const auto& items = packaged ? *localManifest.Items : *remoteManifest.Items;
        EXPECT_EQ(p.Rate, items.at(order[i]).Size);
        // The remote source shows the size of the bundle in hand, also when the cache serves it.
        if (!packaged) {
            EXPECT_EQ(run.dataSizeAtProgress[i], items.at(order[i]).Size);
        }
    }
}

TEST_F(UpdateDecision, PackagedDependenciesLoadFirstAndOnce) {
    // a_p needs c_p, which is a later queue item; b_p needs x_p, which the manifest does not list.
    WritePackaged(5, {{"a_p", "A", {"c_p"}}, {"b_p", "B", {"x_p"}}, {"c_p", "C"}});
    // Equal versions and no preference make this a purely packaged start, so the registrations
    // below come from the package.
    WriteRemote(5, {{"a_p", "A"}, {"b_p", "B"}, {"c_p", "C"}});
    auto update = MakeUpdate();
    const UpdateRun run = RunStart(*update);
    std::vector<std::string> registered;
    // The prefix is 22 characters long, so substr(22) leaves the bundle name; the lines stand in
    // the order of registration.
    for (const auto& line : log->Lines(engine::LogLevel::Info))
        if (line.starts_with("cached assetBundle -> ")) registered.push_back(line.substr(22));
    // c_p is pulled forward by a_p and is not registered again when its own turn comes, though
    // that turn is still reported.
    EXPECT_EQ(registered, (std::vector<std::string>{"c_p", "a_p", "b_p"}));
    EXPECT_EQ(run.progress.size(), 3U) << "c_p's own item still counts";
    EXPECT_EQ(run.completes, 1);
    // A name without a manifest entry has no hash to be checked against: it is not loaded.
    EXPECT_EQ(log->Lines(engine::LogLevel::Error),
              std::vector<std::string>{"x_p has no entry in the update manifest and is not loaded"});
    EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A"}, {"b_p", "B"}, {"c_p", "C"}}));
}

// The cache manifest at version 5 is not older than the package, so no packaged pass runs and the
// only queue is the empty remote one. Completion is still reported once and the version 6 manifest
// is still stored, although the registry stays empty.
TEST_F(UpdateDecision, EmptyRemoteSetCompletesAtOnce) {
    StoreInCache(kCached);
    engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, ManifestOf(5, kCached).ToJson());
    WritePackaged(5, kLocal);
    const UpdateManifest remote = WriteRemote(6, {});
    auto update = MakeUpdate();
    const UpdateRun run = RunStart(*update);
    EXPECT_EQ(Decisions(), std::vector<std::string>{"Load From Remote"});
    EXPECT_TRUE(run.progress.empty());
    EXPECT_EQ(run.completes, 1);
    EXPECT_TRUE(Registry().empty());
    EXPECT_EQ(Preference(), remote.ToJson());
}

// The order checked is onComplete, then the write, then the unload. LoadScene only marks the
// switch as pending and the next step carries it out, which leaves the update room to store the
// manifest after the callback returns.
TEST_F(UpdateDecision, PreferenceIsWrittenBeforeTheSceneSwitchOnCompleteAsksFor) {
    WritePackaged(5, kLocal);
    const UpdateManifest remote = WriteRemote(6, kRemote);
    player.Scenes().AddScene("Update", [] {});
    player.Scenes().AddScene("main", [] {});
    player.Scenes().LoadScene(0);
    player.Step(0.02F);
    // atComplete is empty both when the callback saw no preference and when it never ran; the
    // pending load checked below proves that it ran.
    std::optional<std::string> atComplete, atUnload;
    player.Scenes().AddSceneUnloaded([&](const engine::Scene&) { atUnload = Preference(); });
    auto update = MakeUpdate();
    RunStart(*update, [&] {
        atComplete = Preference();
        engine::SceneManager::Current().LoadScene(1);
    });
    EXPECT_EQ(atComplete, std::nullopt) << "onComplete comes before the write";
    EXPECT_FALSE(atUnload) << "the switch has not happened yet";
    EXPECT_TRUE(player.Scenes().LoadPending());
    player.Step(0.02F);
    EXPECT_EQ(atUnload, remote.ToJson());
}

// The cache manifest at 4 is older than the package at 5, so the cache is cleared, and the server
// at 6 is newer than both, so the remote set is loaded. Its a_p has the hash the package lists, so
// the packaged copy is tried first; b_p changed from B1 to B2 and must be transferred.
TEST_F(UpdateDecision, AnUpgradedPackageServesWhatItShipsWithTheRemoteHash) {
    struct Case {
        const char* name;
        bool damagedInPackage;
        int aHits;
        size_t errorLines;
    };
    for (const Case c : {Case{"shipped copy", false, 0, 0}, Case{"shipped copy damaged", true, 1, 1}}) {
        SCOPED_TRACE(c.name);
        log->Clear();
        engine::Caching::ClearCache();
        HUResources::RemoveAllAssetBundle(false);
        // An earlier install (C = 4) had a_p from the server; the new package (L = 5) ships a_p itself.
        engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, ManifestOf(4, {A1}).ToJson());
        WritePackaged(5, {A1, {"b_p", "B1"}});
        // The file is damaged after the package was written, so the packaged manifest still lists
        // the good hash. The copy is tried, fails with one logged error, and a_p is transferred
        // once instead.
        if (c.damagedInPackage) WriteText(Packaged() / "AssetBundles" / "a_p", "damaged");
        WriteRemote(6, {A1, {"b_p", "B2"}});
        const int before = BundleHits("a_p");
        auto update = MakeUpdate();
        const UpdateRun run = RunStart(*update);
        EXPECT_TRUE(run.exceptions.empty());
        EXPECT_EQ(BundleHits("a_p") - before, c.aHits);
        EXPECT_EQ(log->Count("packaged copy a_p"), 1U);
        EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), c.errorLines);
        EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A1"}, {"b_p", "B2"}}));
        EXPECT_TRUE(engine::Caching::Cache().Contains("a_p", HashOf("a_p", "A1"))) << "and the cache holds it";
    }
}

// A first start that an earlier run interrupted after it had stored remote versions: the packaged
// pass clears the other versions of what it loads, but not the one the remote manifest lists, so
// the remote pass finds it in the cache and asks the server only for what is still missing.
TEST_F(UpdateDecision, AFirstStartKeepsTheRemoteVersionsAnInterruptedRunStored) {
    struct Case {
        const char* name;
        std::vector<TestBundle> stored;  // what the interrupted run left in the cache
        int bHits;
        int cHits;
    };
    // In the last case the cache starts with B2 and B3. The packaged pass loads B1 and removes B3,
    // but leaves B2 because the remote manifest lists it. The remote pass then takes b_p from the
    // cache, and only c_p costs a transfer.
    const Case cases[] = {
        {"nothing stored", {}, 1, 1},
        {"b_p stored", {B2}, 0, 1},
        {"both stored", {B2, C2}, 0, 0},
        {"b_p stored, with an unlisted version", {B2, B3}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Caching::ClearCache();
        HUResources::RemoveAllAssetBundle(false);
        engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, "");
        WritePackaged(5, kLocal);
        WriteRemote(6, kRemote);
        StoreInCache(c.stored);
        const int bBefore = BundleHits("b_p");
        const int cBefore = BundleHits("c_p");
        auto update = MakeUpdate();
        const UpdateRun run = RunStart(*update);
        EXPECT_TRUE(run.exceptions.empty());
        EXPECT_EQ(run.completes, 1);
        EXPECT_EQ(BundleHits("b_p") - bBefore, c.bHits);
        EXPECT_EQ(BundleHits("c_p") - cBefore, c.cHits);
        EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A1"}, {"b_p", "B2"}, {"c_p", "C2"}}));
        EXPECT_TRUE(engine::Caching::Cache().Contains("b_p", HashOf("b_p", "B2")));
        EXPECT_FALSE(engine::Caching::Cache().Contains("b_p", HashOf("b_p", "B1"))) << "the remote set replaced it";
        EXPECT_FALSE(engine::Caching::Cache().Contains("b_p", HashOf("b_p", "B3"))) << "listed by neither";
    }
}

// Bundles may arrive in any order, but registration and progress must follow the queue whatever
// the number of transfers. A bundle that finishes early therefore has to wait for those ahead of
// it.
TEST_F(UpdateDecision, TransfersInParallelStillRegisterAndReportInQueueOrder) {
    struct Case {
        const char* name;
        int transfers;
        std::vector<std::string> cachedAlready;  // served without a transfer, between the others
    };
    const Case cases[] = {
        {"one at a time", 1, {}},
        {"four in flight", 4, {}},
        {"four in flight, some cached", 4, {"b03_p", "b04_p"}},
        {"more in flight than items", 16, {"b00_p"}},
    };
    std::vector<TestBundle> set;
    for (int i = 0; i < 8; ++i) set.push_back({fmt::format("b{:02}_p", i), fmt::format("payload {}", i)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log->Clear();
        engine::Caching::ClearCache();
        HUResources::RemoveAllAssetBundle(false);
        std::vector<TestBundle> cached;
        // Each bundle gets a cache entry, but those not in cachedAlready hold the payload "old",
        // whose hash the remote manifest does not list, so they need a transfer. In the third case
        // b03_p and b04_p come from the cache in the middle of six transfers.
        for (const auto& b : set)
            cached.push_back(std::ranges::count(c.cachedAlready, b.name) ? b : TestBundle{b.name, "old"});
        StoreInCache(cached);
        // Version 6 lies above the packaged 5 and below the remote 7, so no packaged pass adds
        // reports and the remote queue runs alone. The empty package has no copy to serve instead.
        engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, ManifestOf(6, cached).ToJson());
        WritePackaged(5, {});
        WriteRemote(7, set);
        // Uneven delays let a later item finish before an earlier one once several are in flight;
        // the seed is fixed so that the cases use the same one.
        ContentFaults jitter;
        jitter.latencyJitter = std::chrono::milliseconds(40);
        jitter.seed = 11;
        server.SetFaults(jitter);
        // A path that was never requested may have no entry in this map, hence the contains()
        // check before at() below.
        const auto hitsBefore = server.AllHits();
        auto update = MakeUpdate();
        update->SetParallelTransfers(c.transfers);
        const UpdateRun run = RunStart(*update);
        ASSERT_EQ(run.progress.size(), set.size());
        for (size_t i = 0; i < run.progress.size(); ++i) EXPECT_EQ(run.progress[i].Index, static_cast<int32_t>(i));
        std::vector<std::string> registered;
        for (const auto& line : log->Lines(engine::LogLevel::Info))
            if (line.starts_with("cached assetBundle -> ")) registered.push_back(line.substr(22));
        std::vector<std::string> order;
        for (const auto& b : set) order.push_back(b.name);
        EXPECT_EQ(registered, order);
        for (const auto& b : set) {
            const int hits = BundleHits(b.name) - (hitsBefore.contains("Android/AssetBundles/" + b.name)
                                                       ? hitsBefore.at("Android/AssetBundles/" + b.name)
                                                       : 0);
            EXPECT_EQ(hits, std::ranges::count(c.cachedAlready, b.name) ? 0 : 1) << b.name;
        }
        EXPECT_EQ(run.completes, 1);
    }
}

// The budget limits how long one frame goes on loading bundles before the rest waits for the next.
// With 0 each of the six bundles lands in a frame of its own; with ten seconds all six fit into
// one.
TEST_F(UpdateDecision, AStartFromTheCacheSpreadsItsBundlesOverFramesByTheBudget) {
    std::vector<TestBundle> set;
    for (int i = 0; i < 6; ++i) set.push_back({fmt::format("c{}_p", i), fmt::format("payload {}", i)});
    struct Case {
        const char* name;
        std::chrono::milliseconds budget;
        bool oneFramePerBundle;
    };
    for (const Case c : {Case{"no budget left", std::chrono::milliseconds(0), true},
                         Case{"a long budget", std::chrono::milliseconds(10000), false}}) {
        SCOPED_TRACE(c.name);
        HUResources::RemoveAllAssetBundle(false);
        // The cache manifest and the server are both at 6, above the packaged 5, so the bundles
        // come from the cache and no transfer adds frames of its own.
        StoreInCache(set);
        engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, ManifestOf(6, set).ToJson());
        WritePackaged(5, {});
        WriteRemote(6, set);
        auto update = MakeUpdate();
        update->SetFrameBudget(c.budget);
        std::vector<int64_t> frames;
        // Started directly rather than through RunStart, because the callback has to note the
        // frame number of each report; the other two callbacks may be null.
        const auto id = engine::Routines::Start(
            update->Start([&](const LoadingItem&) { frames.push_back(engine::Time::FrameCount()); }, nullptr, nullptr));
        ASSERT_TRUE(StepUntil(id));
        ASSERT_EQ(frames.size(), set.size());
        EXPECT_EQ(Decisions(), std::vector<std::string>{"Load From Cache"});
        const auto distinct = std::set<int64_t>(frames.begin(), frames.end()).size();
        if (c.oneFramePerBundle)
            EXPECT_EQ(distinct, set.size());
        else
            EXPECT_EQ(distinct, 1U);
        // Otherwise the second case would find two "Load From Cache" entries in Decisions().
        log->Clear();
    }
}

}  // namespace
}  // namespace keel::test
