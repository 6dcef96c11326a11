// Unattended repeats back off: against a server that keeps failing, the engine's request rate is
// bounded and falls, a fleet of engines stays within its bound, a retry confirmed on the dialog
// goes at once, and the transfers held ahead go on while one bundle waits for its retry. Frames
// are stepped at 50 per second of the frames' own time; the back-off waits on that time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <numeric>
#include <thread>

#include "UpdateFixture.h"
#include "engine/core/Time.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/RetryBackOff.h"

namespace keel::test {
namespace {

constexpr const char* kManifestPath = "Android/UpdateManifest.txt";
constexpr float kFrame = 0.02F;
// Background repeats of a failed transfer held ahead before its turn decides, and the share of the
// step's first back-off that the first of them waits (the engine's own figures).
constexpr int kRepeats = 5;
constexpr double kShare = 16;

double Now() { return engine::Time::RealtimeSinceStartupAsDouble(); }

class UpdateBackOff : public UpdateFixture {
protected:
    // One frame of kFrame once every engine waits for its repeat; until then frames of no time,
    // so a request on the wire costs the engines' clock nothing and the waits alone are measured.
    // False when some engine does not come to wait within a few seconds.
    [[nodiscard]] bool Advance(const std::vector<const AssetBundleUpdate*>& engines) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        const auto waiting = [](const AssetBundleUpdate* e) { return e->RetryDue().has_value(); };
        while (!std::all_of(engines.begin(), engines.end(), waiting)) {
            if (std::chrono::steady_clock::now() > limit) return false;
            player.Step(0);
            std::this_thread::yield();
        }
        player.Step(kFrame);
        return true;
    }
    // As Advance, but a frame of kFrame goes after a short while even when some engine still waits
    // for its answer (a server that runs out of threads answers late): that only lowers the rate.
    void AdvanceFleet(const std::vector<const AssetBundleUpdate*>& engines) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        const auto waiting = [](const AssetBundleUpdate* e) { return e->RetryDue().has_value(); };
        while (!std::all_of(engines.begin(), engines.end(), waiting) && std::chrono::steady_clock::now() < limit) {
            player.Step(0);
            std::this_thread::yield();
        }
        player.Step(kFrame);
    }
    // Frames of no time until `until` holds, so that requests on the wire cost the engines' clock
    // nothing; false when it does not hold within 20 s.
    [[nodiscard]] bool StepTimelessUntil(const std::function<bool()>& until) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!until()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            player.Step(0);
            std::this_thread::yield();
        }
        return true;
    }
};

ContentFaults EveryRequestFails() {
    ContentFaults faults;
    faults.statusByPath["*"] = 503;
    return faults;
}

TEST_F(UpdateBackOff, AServerThatAlwaysFailsSeesABoundedRequestRateThatBacksOff) {
    WritePackaged(5, {{"a_p", "A"}});
    WriteRemote(5, {{"a_p", "A"}});
    server.SetFaults(EveryRequestFails());
    auto update = MakeUpdate();
    update->SetRetryBackOff(RetryPolicy{}, 3);
    // A driver that hears every failure but holds none (no dialog): every repeat is automatic.
    int reported = 0;
    const auto id = engine::Routines::Start(update->Start(nullptr, nullptr, [&](const std::string&) { ++reported; }));
    std::vector<double> hitAt;
    constexpr double kSeconds = 120;
    while (Now() < kSeconds) {
        ASSERT_TRUE(Advance({update.get()})) << "the engine repeats without waiting";
        for (int hits = server.Hits(kManifestPath); static_cast<int>(hitAt.size()) < hits;) hitAt.push_back(Now());
    }
    EXPECT_TRUE(engine::Routines::IsRunning(id)) << "the engine itself sets no limit";
    engine::Routines::Stop(id);
    // Waits of at least 0.25, 0.5, 1, ... 15 s leave room for 14 requests in 120 s at the most;
    // without the back-off it would be one a frame, 6000.
    ASSERT_GE(hitAt.size(), 6U);
    EXPECT_LE(hitAt.size(), 14U);
    EXPECT_GE(reported, static_cast<int>(hitAt.size()) - 1);
    // The signature is asked beside each manifest request, so each attempt costs two requests.
    EXPECT_EQ(server.Hits("Android/UpdateManifest.txt.sig"), static_cast<int>(hitAt.size()));
    const RetryBackOff policy(RetryPolicy{}, 0);
    for (size_t k = 1; k < hitAt.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_GE(hitAt[k] - hitAt[k - 1], policy.Nominal(static_cast<int>(k)) / 2 - kFrame);
    }
}

// The background repeats are sooner than the step's back-off but few: against a server that fails
// every bundle, each bundle held ahead costs its transfer and its repeats, and from then on only
// the queue's own bundle is asked, at the step's backing-off rate.
TEST_F(UpdateBackOff, AServerThatFailsEveryBundleSeesAFewRepeatsEachThenTheStepsBackOff) {
    WritePackaged(5, {{"a_p", "A"}});
    WriteRemote(6, {{"a_p", "A"}, {"b_p", "B"}, {"c_p", "C"}, {"d_p", "D"}});
    ContentFaults faults;
    for (const char* name : {"b_p", "c_p", "d_p"})
        faults.statusByPath[std::string("Android/AssetBundles/") + name] = 503;
    server.SetFaults(faults);
    auto update = MakeUpdate();
    update->SetRetryBackOff(RetryPolicy{}, 7);
    std::atomic<int> answered = 0;
    server.SetRequestLog([&answered](const std::string&) { ++answered; });
    int reported = 0;
    const auto id = engine::Routines::Start(update->Start(nullptr, nullptr, [&](const std::string&) { ++reported; }));
    // A frame of kFrame only once the server has answered every request it has, so that a slow
    // build's round trips do not let the engine's clock run ahead of its requests (frames that
    // pass while an answer is on its way back still only lower the counts).
    const auto settled = [&] { return server.TotalHits() == answered.load(); };
    // The manifest read and the first transfers go in frames of no time.
    ASSERT_TRUE(StepTimelessUntil([&] { return BundleHits("b_p") + BundleHits("c_p") + BundleHits("d_p") == 3; }));
    constexpr double kSeconds = 120;
    while (Now() < kSeconds) {
        ASSERT_TRUE(engine::Routines::IsRunning(id));
        ASSERT_TRUE(StepTimelessUntil(settled));
        player.Step(0);  // the engine takes in what was answered
        player.Step(kFrame);
    }
    const int stepHits = BundleHits("b_p");
    const int reports = reported;
    // A repeat sent just before the mark may not have reached the server yet.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((BundleHits("c_p") < 1 + kRepeats || BundleHits("d_p") < 1 + kRepeats) &&
           std::chrono::steady_clock::now() < limit) {
        player.Step(kFrame);
        std::this_thread::yield();
    }
    ASSERT_TRUE(StepTimelessUntil(settled));
    engine::Routines::Stop(id);
    server.SetRequestLog(nullptr);
    EXPECT_EQ(BundleHits("c_p"), 1 + kRepeats) << "held ahead: its transfer and its repeats";
    EXPECT_EQ(BundleHits("d_p"), 1 + kRepeats) << "held ahead: its transfer and its repeats";
    // b_p's turn: its transfer and repeats before its first report, then one request per step
    // back-off (at least 0.25, 0.5, 1, ... 15 s: 14 in 120 s at the most).
    EXPECT_GE(stepHits, 1 + kRepeats + 1) << "the step keeps asking";
    EXPECT_LE(stepHits, 1 + kRepeats + 14);
    // One report per request of the step's own (the last may still be on the wire).
    EXPECT_LE(reports, stepHits - kRepeats);
    EXPECT_GE(reports, stepHits - kRepeats - 1);
}

TEST_F(UpdateBackOff, AFleetOfEnginesStaysWithinItsRequestRateBound) {
    WritePackaged(5, {{"a_p", "A"}});
    WriteRemote(5, {{"a_p", "A"}});
    server.SetFaults(EveryRequestFails());
    constexpr int kEngines = 100;
    std::vector<std::unique_ptr<AssetBundleUpdate>> fleet;
    std::vector<const AssetBundleUpdate*> engines;
    std::vector<engine::RoutineId> ids;
    for (int i = 0; i < kEngines; ++i) {
        fleet.push_back(MakeUpdate());
        fleet.back()->SetRetryBackOff(RetryPolicy{}, static_cast<uint64_t>(i) + 1);
        engines.push_back(fleet.back().get());
        ids.push_back(engine::Routines::Start(fleet.back()->Start(nullptr, nullptr, [](const std::string&) {})));
    }
    // Requests per second of the frames' time.
    constexpr int kSeconds = 60;
    std::vector<int> perSecond(kSeconds, 0);
    int seen = 0;
    while (Now() < kSeconds) {
        AdvanceFleet(engines);
        ASSERT_LE(server.Hits(kManifestPath), kEngines * 20) << "the fleet repeats without waiting";
        const int hits = server.Hits(kManifestPath);
        perSecond[static_cast<size_t>(std::min(Now(), kSeconds - 0.001))] += hits - seen;
        seen = hits;
    }
    for (const auto id : ids) engine::Routines::Stop(id);
    // From 20 s on every engine waits 4 s or more between requests (at least 8 s from 30 s on).
    const std::vector<int> late(perSecond.begin() + 20, perSecond.end());
    const double total = std::accumulate(late.begin(), late.end(), 0.0);
    EXPECT_LE(total, kEngines * (10.0 / 4 + 30.0 / 8 + 1)) << "at most one request per shortest wait";
    EXPECT_GE(total, kEngines) << "every engine keeps asking";
    const double mean = total / static_cast<double>(late.size());
    EXPECT_LE(*std::max_element(late.begin(), late.end()), 4 * mean + 4) << "mean " << mean << " a second";
}

TEST_F(UpdateBackOff, ARetryConfirmedOnTheDialogGoesAtOnceWhateverTheBackOff) {
    WritePackaged(5, {{"a_p", "A"}});
    WriteRemote(5, {{"a_p", "A"}});
    // The unattended case first: its one request has been answered before the next case counts.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held and confirmed" : "unattended");
        ContentFaults faults;
        faults.failFirst = 1;
        server.SetFaults(faults);
        const int before = server.Hits(kManifestPath);
        auto update = MakeUpdate();
        update->SetRetryBackOff(RetryPolicy{.first = 1000}, 1);
        UpdateRun run;
        const auto id = held ? StartUpdate(*update, run)
                             : engine::Routines::Start(update->Start(
                                   nullptr, nullptr, [&run](const std::string& e) { run.exceptions.push_back(e); }));
        ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
        proceed = true;
        const double answeredAt = Now();
        if (held) {
            // Far sooner than the back-off (500 s at the least): only the request's own time.
            ASSERT_TRUE(StepUntil(id, [&] { return server.Hits(kManifestPath) - before == 2; }));
            EXPECT_LT(Now() - answeredAt, 100);
        } else {
            ASSERT_TRUE(StepUntil(id, [&] { return Now() - answeredAt > 50; }));
            EXPECT_EQ(server.Hits(kManifestPath) - before, 1) << "waits its back-off";
            EXPECT_TRUE(update->RetryDue().has_value());
        }
        engine::Routines::Stop(id);
    }
}

TEST_F(UpdateBackOff, TransfersHeldAheadGoOnWhileABundleWaitsForItsRetry) {
    WritePackaged(5, {{"a_p", "A"}});
    const UpdateManifest remote = WriteRemote(6, {{"a_p", "A"}, {"b_p", "B"}, {"c_p", "C"}, {"d_p", "D"}});
    ContentFaults faults;
    faults.statusByPath["Android/AssetBundles/b_p"] = 500;
    server.SetFaults(faults);
    auto update = MakeUpdate();
    update->SetRetryBackOff(RetryPolicy{.first = 5}, 2);
    int failures = 0;
    const auto id =
        engine::Routines::Start(update->Start(nullptr, nullptr, [&failures](const std::string&) { ++failures; }));
    // Frames of no time until b_p's transfer ahead has failed while c_p and d_p, held ahead, have
    // been sent: on a busy machine the transfers take many frames, and frames of the usual length
    // would run out the waits before they are on the wire.
    ASSERT_TRUE(StepTimelessUntil([&] {
        return BundleHits("b_p") >= 1 && BundleHits("c_p") == 1 && BundleHits("d_p") == 1;
    })) << "the transfers ahead were never sent";
    // b_p's turn waits for its background repeats, which fail too; then it is reported and waits
    // the step's own back-off.
    ASSERT_TRUE(StepUntil(id, [&] { return failures >= 1 && update->RetryDue(); }));
    const int hitsAtFailure = BundleHits("b_p");
    EXPECT_EQ(hitsAtFailure, 1 + kRepeats) << "its transfer ahead and its background repeats";
    const double failedAt = Now();
    ASSERT_TRUE(StepUntil(id, [&] { return Now() - failedAt > 1; }));
    EXPECT_EQ(BundleHits("b_p"), hitsAtFailure) << "b_p waits its back-off";
    EXPECT_FALSE(HUResources::Contains("c_p")) << "bundles still register in manifest order";
    server.SetFaults({});
    ASSERT_TRUE(StepUntil(id));
    EXPECT_EQ(BundleHits("b_p"), hitsAtFailure + 1);
    EXPECT_EQ(BundleHits("c_p"), 1) << "the body fetched ahead is the one installed";
    EXPECT_EQ(BundleHits("d_p"), 1);
    EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A"}, {"b_p", "B"}, {"c_p", "C"}, {"d_p", "D"}}));
    EXPECT_EQ(Preference(), remote.ToJson());
}

}  // namespace
}  // namespace keel::test

namespace keel::test {
namespace {

TEST_F(UpdateBackOff, ATransferThatFailedAheadIsRepeatedBeforeItsTurn) {
    WritePackaged(5, {{"a_p", "A"}});
    WriteRemote(6, {{"a_p", "A"}, {"b_p", "B"}, {"c_p", "C"}, {"d_p", "D"}});
    ContentFaults faults;
    faults.statusByPath["Android/AssetBundles/b_p"] = 500;
    faults.statusByPath["Android/AssetBundles/c_p"] = 500;
    server.SetFaults(faults);
    auto update = MakeUpdate();
    update->SetRetryBackOff(RetryPolicy{}, 4);
    UpdateRun run;
    const auto id = StartUpdate(*update, run);
    // Frames of no time until c_p's transfer ahead has failed: no repeat is due yet.
    ASSERT_TRUE(StepTimelessUntil([&] { return BundleHits("c_p") >= 1; })) << "c_p was never sent ahead";
    faults.statusByPath.erase("Android/AssetBundles/c_p");
    server.SetFaults(faults);
    // b_p's turn waits for its own background repeats, which fail, and is held on the dialog;
    // c_p's repeat has gone meanwhile, in the background.
    ASSERT_TRUE(StepUntil(id, [&] { return !run.exceptions.empty(); }));
    StepFrames(10);
    EXPECT_EQ(BundleHits("c_p"), 2) << "repeated in the background";
    EXPECT_EQ(BundleHits("b_p"), 1 + kRepeats) << "the queue's own bundle: its repeats, then the dialog";
    server.SetFaults({});
    proceed = true;
    ASSERT_TRUE(StepUntil(id));
    EXPECT_EQ(run.exceptions.size(), 1U) << "c_p's repeat succeeded before its turn: nothing to report";
    EXPECT_EQ(BundleHits("b_p"), 2 + kRepeats);
    EXPECT_EQ(BundleHits("c_p"), 2);
    EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A"}, {"b_p", "B"}, {"c_p", "C"}, {"d_p", "D"}}));
}

// The step's own back-off is 20-40 s here, a background repeat's first wait a sixteenth of it: a
// bundle whose transfer ahead failed once is repeated within that share when its turn comes,
// with no report (the dialog would hold the queue), and the bundles after it stay untouched.
TEST_F(UpdateBackOff, AtItsTurnAFailedTransferAheadIsRepeatedSoonWithoutAReport) {
    WritePackaged(5, {{"a_p", "A"}});
    const UpdateManifest remote = WriteRemote(6, {{"a_p", "A"}, {"b_p", "B"}, {"c_p", "C"}, {"d_p", "D"}});
    ContentFaults faults;
    faults.statusByPath["Android/AssetBundles/b_p"] = 500;
    server.SetFaults(faults);
    auto update = MakeUpdate();
    const RetryPolicy policy{.first = 40};
    update->SetRetryBackOff(policy, 6);
    UpdateRun run;
    const auto id = StartUpdate(*update, run);
    ASSERT_TRUE(StepTimelessUntil([&] {
        return BundleHits("b_p") == 1 && BundleHits("c_p") == 1 && BundleHits("d_p") == 1;
    })) << "the transfers ahead were never sent";
    // A few more frames of no time, so that b_p's failed answer has come (the clock has not moved).
    int frames = 0;
    ASSERT_TRUE(StepTimelessUntil([&] { return ++frames > 100; }));
    server.SetFaults({});
    // Then frames of their length until the repeat is on the wire: it was due within a sixteenth of
    // the step's first back-off (a frame that waits for a transfer only makes it look later).
    const double clearedAt = Now();
    ASSERT_TRUE(StepUntil(id, [&] { return BundleHits("b_p") == 2; })) << "b_p was not repeated";
    const double waited = Now() - clearedAt;
    EXPECT_GE(waited, policy.first / kShare / 2 - kFrame) << "the jitter keeps a shortest wait";
    EXPECT_LT(waited, policy.first / 4) << "the step's own back-off would be 20-40 s";
    ASSERT_TRUE(StepTimelessUntil([&] { return !engine::Routines::IsRunning(id); })) << "the update did not end";
    EXPECT_TRUE(run.exceptions.empty()) << run.exceptions.front();
    EXPECT_FALSE(update->RetryDue());
    EXPECT_EQ(BundleHits("b_p"), 2);
    EXPECT_EQ(BundleHits("c_p"), 1);
    EXPECT_EQ(BundleHits("d_p"), 1);
    EXPECT_EQ(Registry(), (std::map<std::string, std::string>{{"a_p", "A"}, {"b_p", "B"}, {"c_p", "C"}, {"d_p", "D"}}));
    EXPECT_EQ(Preference(), remote.ToJson());
}

}  // namespace
}  // namespace keel::test
