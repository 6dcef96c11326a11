// Addresses and the retry protocol: failed steps are reported, held on TryContinue and repeated
// with the same address and item; nothing is repeated after a success.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "UpdateFixture.h"
#include "engine/assets/Caching.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/web/WebRequest.h"
#include "shell/resources/HUResources.h"

namespace keel::test {
namespace {

namespace fs = std::filesystem;
// The path is relative to the server root, the form in which both server.Hits and
// ContentFaults::statusByPath take it.
constexpr const char* kManifestPath = "Android/UpdateManifest.txt";

// Reaches the engine's own steps.
class UpdateProbe : public AssetBundleUpdate {
public:
    using AssetBundleUpdate::AssetBundleUpdate;
    using AssetBundleUpdate::PackageSize;
    // The space check gets its figure here instead of from the disk. A test sets the available
    // bytes by assigning free, even while the routine is under way: one test below raises it from
    // 1 MiB to 1 TiB between two attempts.
    std::optional<uint64_t> FreeSpace() const override { return free; }
    std::optional<uint64_t> free;
};

TEST(UpdateAddresses, FollowTheServerAddressAndThePackagedFolder) {
    struct Case {
        const char* remote;
        const char* local;
        const char* base;
    };
    const Case cases[] = {
        {"cdn.example.com", "/data/app", "http://cdn.example.com"},
        {"127.0.0.1:8080/download/ashgrove", "assets", "http://127.0.0.1:8080/download/ashgrove"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        const AssetBundleUpdate update(c.remote, c.local);
        const std::string base = c.base;
        EXPECT_EQ(update.RemoteAddress, base);
        EXPECT_EQ(update.RemoteAssetAddress, base + "/Android");
        EXPECT_EQ(update.RemoteAssetBundle, base + "/Android/AssetBundles/");
        EXPECT_EQ(update.RemoteAssetBundleConfig, base + "/Android/UpdateManifest.txt");
        EXPECT_EQ(update.UpdateManifest, std::string(c.local) + "/UpdateManifest.txt");
        EXPECT_FALSE(update.TryContinue);
        EXPECT_FALSE(update.cacheManifest);
    }
}

using UpdateRetry = UpdateFixture;

TEST_F(UpdateRetry, ManifestFailuresWaitForTryContinueEachTimeAndStopAtTheFirstSuccess) {
    WritePackaged(5, {{"a_p", "A"}});
    WriteRemote(5, {{"a_p", "A"}});
    // Each attempt asks the manifest and its signature together: four failures are two attempts.
    ContentFaults faults;
    faults.failFirst = 4;
    server.SetFaults(faults);
    auto update = MakeUpdate();
    UpdateRun run;
    const auto id = StartUpdate(*update, run);
    // One proceed = true buys one attempt. The second pass expects the request count to stay at 2
    // although proceed was set at the end of the first pass.
    for (size_t failure = 1; failure <= 2; ++failure) {
        SCOPED_TRACE(failure);
        ASSERT_TRUE(StepUntil(id, [&] { return run.exceptions.size() == failure; }));
        // These frames give a premature repeat time to show itself. Checked right after the
        // failure, the request count would be right even if the step did not wait.
        StepFrames(10);
        EXPECT_EQ(server.Hits(kManifestPath), static_cast<int>(failure)) << "held until TryContinue holds";
        EXPECT_EQ(run.exceptions.size(), failure);
        proceed = true;
    }
    ASSERT_TRUE(StepUntil(id));
    // The first two attempts use up the four failures, two requests each, so the third attempt is
    // the one that succeeds and the last one made.
    EXPECT_EQ(server.Hits(kManifestPath), 3);
    EXPECT_EQ(server.Hits("Android/UpdateManifest.txt.sig"), 3) << "asked beside each manifest request";
    EXPECT_EQ(log->Lines(engine::LogLevel::Error), run.exceptions) << "each failure logged as it was reported";
    // Package and server both carry version 5 with the same bundle, so once the manifest is read
    // the packaged content is enough.
    EXPECT_EQ(Decisions(), std::vector<std::string>{"Load From Local"});
    EXPECT_EQ(run.completes, 1);
}

// The manifest and its signature are asked for together, and a repeat asks again only for the
// one that failed: the other's answer is kept for it.
TEST_F(UpdateRetry, TheSignatureIsAskedBesideTheManifestAndOnlyAFailedHalfIsAskedAgain) {
    constexpr const char* kSignaturePath = "Android/UpdateManifest.txt.sig";
    struct Case {
        const char* name;
        std::vector<const char*> failing;
        int manifestHits;   // after the run
        int signatureHits;  // after the run
    };
    const Case cases[] = {
        {"the manifest fails", {kManifestPath}, 2, 1},
        {"the signature fails", {kSignaturePath}, 1, 2},
        {"both fail", {kManifestPath, kSignaturePath}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, and the case before ran to its end. Its stored manifest and
        // registered bundles have to go, or this case would start from what that one left.
        engine::PreferenceStore::Default().Delete(AssetBundleUpdate::kVersionKey);
        HUResources::RemoveAllAssetBundle(false);
        WritePackaged(5, {{"a_p", "A"}});
        WriteRemote(5, {{"a_p", "A"}});
        ContentFaults faults;
        for (const char* path : c.failing) faults.statusByPath[path] = 500;
        server.SetFaults(faults);
        // The server keeps counting over all cases, so each case compares with the count it
        // started from.
        const int manifestBefore = server.Hits(kManifestPath);
        const int signatureBefore = server.Hits(kSignaturePath);
        auto update = MakeUpdate();
        UpdateRun run;
        // The case before left proceed at true. Left so, the failed half could be asked again
        // during the held frames and the counts of 1 below would not hold.
        proceed = false;
        const auto id = StartUpdate(*update, run);
        ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
        StepFrames(5);
        EXPECT_EQ(server.Hits(kManifestPath) - manifestBefore, 1);
        EXPECT_EQ(server.Hits(kSignaturePath) - signatureBefore, 1) << "asked in the same attempt";
        // The fault is lifted while the step is still held, so the one repeat that proceed allows
        // succeeds and the number of exceptions stays at 1. With a status set by path, the fault
        // would otherwise last for as many repeats as are made.
        server.SetFaults({});
        proceed = true;
        ASSERT_TRUE(StepUntil(id));
        EXPECT_EQ(run.exceptions.size(), 1U);
        EXPECT_EQ(run.completes, 1);
        EXPECT_EQ(server.Hits(kManifestPath) - manifestBefore, c.manifestHits);
        EXPECT_EQ(server.Hits(kSignaturePath) - signatureBefore, c.signatureHits);
    }
}

TEST_F(UpdateRetry, WithoutTryContinueAFailedStepRepeatsAfterItsBackOff) {
    WritePackaged(5, {{"a_p", "A"}});
    WriteRemote(5, {{"a_p", "A"}});
    struct Case {
        const char* name;
        bool holdingPredicate;  // TryContinue set before the run, never true
        int manifestHits;       // after the run or after 30 held frames
    };
    // Six failures are three attempts of two requests. Without a predicate the fourth attempt
    // succeeds, which makes 4 manifest requests; with one that stays false the first attempt is
    // also the last, which makes 1.
    const Case cases[] = {{"no TryContinue", false, 4}, {"TryContinue that never holds", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Three attempts of the manifest and its signature, asked together, fail.
        ContentFaults faults;
        faults.failFirst = 6;
        server.SetFaults(faults);
        const int before = server.Hits(kManifestPath);
        log->Clear();
        auto update = MakeUpdate();
        if (c.holdingPredicate) update->TryContinue = [] { return false; };
        // No error action: the driver hears nothing and never sets TryContinue.
        const auto id = engine::Routines::Start(update->Start(nullptr, nullptr, nullptr));
        // No error action was passed, so the error log is the one place where the test can see the
        // first failure.
        if (c.holdingPredicate) {
            ASSERT_TRUE(StepUntil(id, [&] { return log->Lines(engine::LogLevel::Error).size() == 1; }));
            StepFrames(30);
            EXPECT_TRUE(engine::Routines::IsRunning(id));
            // The predicate stays false, so this routine would not end by itself. It has to be
            // stopped before update, which it works on, goes out of scope.
            engine::Routines::Stop(id);
        } else {
            ASSERT_TRUE(StepUntil(id));
        }
        EXPECT_EQ(server.Hits(kManifestPath) - before, c.manifestHits);
    }
}

TEST_F(UpdateRetry, ServerFailureInDownloadHoldsThenAsksTheSameBundleAgain) {
    // An earlier install left a_p and b_p (another b_p) in the cache; the server adds c_p.
    const std::vector<TestBundle> cached = {{"a_p", "A1"}, {"b_p", "B3"}};
    StoreInCache(cached);
    engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, ManifestOf(6, cached).ToJson());
    WritePackaged(5, {{"a_p", "A1"}});
    // Compared with the stored version 6, a_p is unchanged, b_p goes from B3 to B2 and c_p is new.
    // The queue is therefore b_p, then c_p, and a_p is not requested at all.
    const UpdateManifest remote = WriteRemote(7, {{"a_p", "A1"}, {"b_p", "B2"}, {"c_p", "C2"}});
    ContentFaults faults;
    // The status is tied to this path and stays until the faults are replaced. So b_p arrives
    // normally while the transfers of c_p keep failing, however many are made.
    faults.statusByPath["Android/AssetBundles/c_p"] = 500;
    server.SetFaults(faults);

    auto update = MakeUpdate();
    UpdateRun run;
    const auto id = StartUpdate(*update, run);
    // c_p's transfer held ahead, and its five background repeats, which its turn waited for.
    int ahead = 0;
    for (size_t failure = 1; failure <= 2; ++failure) {
        SCOPED_TRACE(failure);
        ASSERT_TRUE(StepUntil(id, [&] { return run.exceptions.size() == failure; }));
        StepFrames(10);
        if (failure == 1) ahead = BundleHits("c_p");
        EXPECT_EQ(ahead, 6);
        // Traced through: 6 requests at the first failure, 6 + 2 - 1 = 7 at the second, and 8
        // after the loop, when the last repeat succeeds. A count taken after the held frames that
        // is higher than this means the step did not wait for the go-ahead.
        EXPECT_EQ(BundleHits("c_p"), ahead + static_cast<int>(failure) - 1) << "one request per confirmed retry";
        EXPECT_EQ(run.progress.size(), 2U) << "the queue stays on c_p";
        EXPECT_EQ(AssetBundleUpdate::curDataSize, remote.Items->at("c_p").Size);
        EXPECT_TRUE(HUResources::Contains("b_p"));
        EXPECT_FALSE(HUResources::Contains("c_p"));
        // The new manifest must not be stored while a bundle it lists is missing; it becomes the
        // preference once c_p has arrived, as checked after the loop.
        EXPECT_FALSE(Preference() == remote.ToJson());
        proceed = true;
        // The faults go away while the second failure is still held and no frame runs in between,
        // so the repeat released by proceed already meets a working server.
        if (failure == 2) server.SetFaults({});
    }
    ASSERT_TRUE(StepUntil(id));
    EXPECT_EQ(BundleHits("c_p"), ahead + 2);
    EXPECT_EQ(BundleHits("b_p"), 1);
    EXPECT_EQ(BundleHits("a_p"), 0);
    EXPECT_EQ(run.exceptions.size(), 2U);
    // The same item fails in the same way both times, so the reported text must not change with
    // the number of the attempt.
    EXPECT_EQ(run.exceptions[0], run.exceptions[1]);
    EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A1"}, {"b_p", "B2"}, {"c_p", "C2"}}));
    EXPECT_EQ(Preference(), remote.ToJson());
    EXPECT_EQ(run.completes, 1);
}

TEST_F(UpdateRetry, AStallMidBodyEndsInATimeOutAndTheRetryCompletes) {
    // The default time-outs are shared by the whole process. The destructor puts them back even
    // when an ASSERT leaves the test early, so later tests do not run with the short window.
    struct Restore {
        engine::WebTimeouts saved = engine::WebRequest::DefaultTimeouts();
        ~Restore() { engine::WebRequest::SetDefaultTimeouts(saved); }
    } restore;
    engine::WebTimeouts quick = restore.saved;
    // With this limit a transfer that stops receiving ends after a window of one second. The other
    // time-outs keep their saved values.
    quick.lowSpeedBytes = 4096;
    quick.lowSpeedWindow = std::chrono::seconds(1);
    engine::WebRequest::SetDefaultTimeouts(quick);
    // b_p is larger than the manifest and its signature, so only b_p reaches the stall; and larger
    // than what its transfer and its background repeats receive before each stalls (each resumes
    // where the last stopped), so the step itself times out. A short stall point keeps each of
    // the six time-outs near the window: the measured speed is an average since the transfer began.
    std::mt19937 random(7);
    std::string noise(64 * 1024, '\0');
    // The fixed seed gives the same 64 KiB of lower-case letters on each run, so the bundle's hash
    // and size do not vary between runs.
    for (char& c : noise) c = static_cast<char>('a' + random() % 26);
    WritePackaged(5, {{"a_p", "A"}});
    const UpdateManifest remote = WriteRemote(6, {{"a_p", "A"}, {"b_p", noise}});
    ContentFaults stall;
    // Six transfers that each stop after about 1 KiB bring in roughly 6 KiB of the 64 KiB, so the
    // bundle cannot be completed piece by piece before the step fails.
    stall.stallAfter = 1024;
    server.SetFaults(stall);
    auto update = MakeUpdate();
    UpdateRun run;
    const auto id = StartUpdate(*update, run);
    // At 1.4 s each the six time-outs add up to 8.4 s, which leaves the 15 s limit some room on a
    // slow machine. The steady clock is used because changes to the system time do not move it.
    const auto began = std::chrono::steady_clock::now();
    ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
    ASSERT_FALSE(run.exceptions.empty());
    // Six time-outs of about 1.4 s each, not a stall that never ends.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(15));
    // This is an ASSERT because the lines below dereference the optional.
    ASSERT_TRUE(update->LastFailure()) << run.exceptions[0];
    EXPECT_EQ(update->LastFailure()->status.Cause(), engine::FailureCause::TimedOut) << run.exceptions[0];
    EXPECT_EQ(update->LastFailure()->subject, "b_p");
    EXPECT_EQ(log->Lines(engine::LogLevel::Error), run.exceptions) << "logged as it was reported";
    server.SetFaults({});
    proceed = true;
    ASSERT_TRUE(StepUntil(id));
    EXPECT_EQ(run.exceptions.size(), 1U);
    EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A"}, {"b_p", noise}}));
    EXPECT_EQ(Preference(), remote.ToJson());
}

TEST_F(UpdateRetry, ShortOfSpaceIsOneFailurePerAttemptBeforeAnyTransfer) {
    const std::vector<TestBundle> cached = {{"a_p", "A1"}};
    StoreInCache(cached);
    engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, ManifestOf(6, cached).ToJson());
    WritePackaged(5, {{"a_p", "A1"}});
    const UpdateManifest remote = WriteRemote(7, {{"a_p", "A1"}, {"b_p", std::string(4000, 'b')}});
    UpdateProbe update(RemoteAddress(), Packaged().string());
    update.SetContentPublicKey(Keys().publicKeyPem);
    // 1 MiB is less than the 8 MiB margin alone, so the check fails whatever size b_p has.
    update.free = uint64_t{1} << 20;
    UpdateRun run;
    const auto id = StartUpdate(update, run);
    for (size_t failure = 1; failure <= 2; ++failure) {
        SCOPED_TRACE(failure);
        ASSERT_TRUE(StepUntil(id, [&] { return run.exceptions.size() == failure; }));
        StepFrames(10);
        EXPECT_EQ(run.exceptions.size(), failure) << "held on the dialog, not repeated";
        // The count stays at 0 because the space check comes before the transfers made ahead of
        // the queue as well, not just before b_p's own turn.
        EXPECT_EQ(BundleHits("b_p"), 0);
        proceed = true;
    }
    // The need is the size of what must be fetched plus a margin of 8 MiB (8 << 20 = 8388608
    // bytes). a_p is already cached with the right content and adds nothing.
    const uint64_t need = static_cast<uint64_t>(remote.Items->at("b_p").Size) + (uint64_t{8} << 20);
    EXPECT_EQ(run.exceptions[0],
              fmt::format("not enough space: need {:.1f} MiB, have 1.0 MiB", static_cast<double>(need) / (1 << 20)));
    EXPECT_EQ(update.LastFailure()->step, UpdateStep::Space);
    EXPECT_EQ(update.LastFailure()->status.Cause(), engine::FailureCause::NoSpace);
    // The last pass of the loop has already set proceed, but no frame has run since. The attempt
    // it releases therefore sees the new value and passes the check.
    update.free = uint64_t{1} << 40;
    ASSERT_TRUE(StepUntil(id));
    EXPECT_EQ(BundleHits("b_p"), 1);
    EXPECT_EQ(Preference(), remote.ToJson());
}

TEST_F(UpdateRetry, TheSpaceCheckLeavesOutWhatAnInterruptedTransferAlreadyHolds) {
    WritePackaged(5, {{"a_p", "A1"}});
    const TestBundle big{"b_p", std::string(40000, 'b')};
    const UpdateManifest remote = WriteRemote(7, {{"a_p", "A1"}, big});
    const auto bytes = BundleBytes(big);
    const engine::Hash128 hash = remote.Items->at("b_p").GetHash();
    // What an attempt cut half-way left: the first half, with the sidecar that makes it resumable.
    const fs::path folder = engine::Caching::Cache().Root() / "b_p";
    WriteBytes(folder / ("." + hash.ToString() + ".partial"), std::span(bytes).first(bytes.size() / 2));
    WriteText(folder / ("." + hash.ToString() + ".validator"), "");
    UpdateProbe update(RemoteAddress(), Packaged().string());
    update.SetContentPublicKey(Keys().publicKeyPem);
    // This is the exact limit. For an odd size the rest is the larger half: of 40001 bytes 20000
    // are held and 20001 are still needed. If the check counted the held half too, it would come
    // up short by that half and report a failure.
    update.free = bytes.size() - bytes.size() / 2 + (uint64_t{8} << 20);  // the rest and the margin
    const UpdateRun run = RunStart(update);
    // Calling front() on an empty list would be undefined, but gtest evaluates the streamed
    // message just when the expectation fails, and then the list has an entry.
    EXPECT_TRUE(run.exceptions.empty()) << run.exceptions.front();
    EXPECT_EQ(BundleHits("b_p"), 1);
    EXPECT_TRUE(engine::Caching::Cache().Verified("b_p", hash));
    EXPECT_EQ(Preference(), remote.ToJson());
}

TEST_F(UpdateRetry, AnUpdateLeavesOnlyWhatItsManifestListsInTheCache) {
    const std::vector<TestBundle> cached = {{"a_p", "A1"}, {"b_p", "B1"}};
    StoreInCache(cached);
    // A0 is stored by a separate call so that it stays out of cached, from which the version 6
    // manifest is built. It lies in the cache without being listed.
    StoreInCache({{"a_p", "A0"}});  // an older a_p beside it
    engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, ManifestOf(6, cached).ToJson());
    const fs::path orphan = engine::Caching::Cache().Root() / "a_p" / ".0123.999999999.0.tmp";
    WriteText(orphan, "left by a killed run");
    WritePackaged(5, {{"a_p", "A1"}});
    // Version 7 keeps a_p at A1, drops b_p and adds c_p. That leaves three things to clear away:
    // the older A0, the whole of b_p and the temporary file.
    const UpdateManifest remote = WriteRemote(7, {{"a_p", "A1"}, {"c_p", "C2"}});
    auto update = MakeUpdate();
    const UpdateRun run = RunStart(*update);
    EXPECT_TRUE(run.exceptions.empty());
    EXPECT_FALSE(fs::exists(orphan));
    // The folder itself has to be gone, not just the bundle version inside it.
    EXPECT_FALSE(fs::exists(engine::Caching::Cache().Root() / "b_p")) << "b_p is no longer listed";
    EXPECT_EQ(engine::Caching::Cache().Versions("a_p"),
              std::vector{engine::Hash128::OfContent(BundleBytes({"a_p", "A1"}))});
    EXPECT_EQ(engine::Caching::Cache().Versions("c_p"),
              std::vector{engine::Hash128::OfContent(BundleBytes({"c_p", "C2"}))});
    EXPECT_EQ(log->Count("removed 1 unfinished bundle files of earlier runs"), 1U);
    EXPECT_EQ(log->Count("removed 1 cached bundle versions the manifest no longer lists"), 1U);
}

TEST_F(UpdateRetry, EachReportedFailureIsKeptWithItsStepSubjectAndCause) {
    WritePackaged(5, {{"a_p", "A"}});
    WriteRemote(6, {{"a_p", "A"}, {"b_p", "B"}});
    struct Case {
        const char* name;
        ContentFaults faults;
        UpdateStep step;
        std::string subject;
        engine::FailureCause cause;
    };
    ContentFaults missingBundle;
    missingBundle.statusByPath["Android/AssetBundles/b_p"] = 404;
    ContentFaults brokenManifest;
    brokenManifest.statusByPath["Android/UpdateManifest.txt"] = 503;
    ContentFaults cutShort;
    // This fault names no path, so it hits the first bodies requested. The run fails at the
    // manifest step and does not get as far as b_p.
    cutShort.truncate = true;
    // A manifest failure names the full address as its subject, while a bundle failure names the
    // bare bundle. The address depends on the test server, so it is taken from an update instead
    // of being written out.
    const std::string manifest = MakeUpdate()->RemoteAssetBundleConfig;
    const Case cases[] = {
        {"manifest status", brokenManifest, UpdateStep::RemoteManifest, manifest, engine::FailureCause::HttpStatus},
        {"manifest cut short", cutShort, UpdateStep::RemoteManifest, manifest, engine::FailureCause::TruncatedBody},
        {"bundle status", missingBundle, UpdateStep::Bundle, "b_p", engine::FailureCause::HttpStatus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::PreferenceStore::Default().Delete(AssetBundleUpdate::kVersionKey);
        server.SetFaults(c.faults);
        auto update = MakeUpdate();
        EXPECT_FALSE(update->LastFailure());
        UpdateRun run;
        const auto id = StartUpdate(*update, run);
        ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
        // The failure is kept in the update and not in the routine, so it can still be read after
        // the stop. The stop comes first because an ASSERT below may leave the test.
        engine::Routines::Stop(id);
        ASSERT_TRUE(update->LastFailure());
        const UpdateFailure& failure = *update->LastFailure();
        EXPECT_EQ(failure.step, c.step);
        EXPECT_EQ(failure.subject, c.subject);
        EXPECT_EQ(failure.status.Cause(), c.cause) << engine::FailureCauseName(failure.status.Cause());
        EXPECT_EQ(failure.status.Text(), run.exceptions.back());
    }
}

TEST_F(UpdateRetry, PackageSizeReportsAFailedItemAndRepeatsItWithoutWaiting) {
    // This step asks for the items directly under the server address, so the files lie in the root
    // and not in Android/AssetBundles.
    WriteText(server.Root() / "a_p", std::string(10, 'a'));
    WriteText(server.Root() / "b_p", std::string(20, 'b'));
    ContentFaults faults;
    faults.failFirst = 1;
    server.SetFaults(faults);
    UpdateProbe update(RemoteAddress(), Packaged().string());
    // If this step waited for the predicate, the routine would not end and StepUntil below could
    // not succeed.
    update.TryContinue = [] { return false; };  // not waited on by this step
    std::vector<std::string> exceptions;
    std::optional<std::vector<int64_t>> sizes;
    // The items carry no sizes of their own (both are 0), so the 10 and 20 expected below can come
    // just from the server. They are delivered together in one call, in the order of the items,
    // even though a_p needed a second request.
    const auto id = engine::Routines::Start(update.PackageSize(
        {UpdateItem{"a_p", std::nullopt, 0, 0}, UpdateItem{"b_p", std::nullopt, 0, 0}},
        [&](std::vector<int64_t> s) { sizes = std::move(s); }, [&](const std::string& e) { exceptions.push_back(e); }));
    ASSERT_TRUE(StepUntil(id));
    EXPECT_EQ(sizes, (std::vector<int64_t>{10, 20}));
    // The text is the item's name followed by the Chinese for "getting the file size failed".
    EXPECT_EQ(exceptions, std::vector<std::string>{"a_p 获取文件大小失败"});
    EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U);
    EXPECT_EQ(server.Hits("a_p"), 2);
    ASSERT_TRUE(update.LastFailure());
    EXPECT_EQ(update.LastFailure()->step, UpdateStep::Size);
    EXPECT_EQ(update.LastFailure()->subject, "a_p");
    EXPECT_EQ(update.LastFailure()->status.Cause(), engine::FailureCause::HttpStatus);
}

}  // namespace
}  // namespace keel::test
