// The frame's share of a remote update, on a clock the test moves by hand: the progress handler
// costs 3 ms of it per bundle, the budget is 8 ms, so no frame may report more than two bundles,
// whether a bundle's transfer ended within its frame's wait or frames later (the server answers
// every request late), and the update still ends with every bundle.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "UpdateFixture.h"
#include "engine/assets/Caching.h"
#include "engine/core/Time.h"
#include "engine/prefs/PreferenceStore.h"

namespace keel::test {
namespace {

using namespace std::chrono_literals;

class UpdateFrameShare : public UpdateFixture {};

TEST_F(UpdateFrameShare, RegistrationAndProgressStayWithinTheBudgetAlsoAfterAWait) {
    const TestBundle packaged{"a_p", "a one"};
    WritePackaged(5, {packaged});
    StoreInCache({packaged});
    engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, ManifestOf(5, {packaged}).ToJson());
    std::vector<TestBundle> set;
    for (int i = 0; i < 12; ++i) set.push_back({fmt::format("r{:02}_p", i), fmt::format("remote {}", i)});
    WriteRemote(6, set);
    ContentFaults late;
    late.latency = 15ms;
    late.latencyJitter = 30ms;
    server.SetFaults(late);

    auto update = MakeUpdate();
    update->SetFrameBudget(8ms);
    std::chrono::steady_clock::time_point now{};
    update->SetFrameClock([&now] { return now; });
    std::map<int64_t, int> reportsByFrame;
    int completes = 0;
    const auto id = engine::Routines::Start(update->Start(
        [&](const LoadingItem&) {
            now += 3ms;  // a progress handler that takes its time
            ++reportsByFrame[engine::Time::FrameCount()];
        },
        [&] { ++completes; }, [](const std::string& error) { ADD_FAILURE() << error; }));
    ASSERT_TRUE(StepUntil(id));

    EXPECT_EQ(completes, 1);
    EXPECT_EQ(Registry().size(), set.size());
    int reports = 0;
    for (const auto& [frame, count] : reportsByFrame) {
        EXPECT_LE(count, 2) << "frame " << frame << " spent " << 3 * count << " ms of 8";
        reports += count;
    }
    EXPECT_EQ(reports, static_cast<int>(set.size()));
}

}  // namespace
}  // namespace keel::test
