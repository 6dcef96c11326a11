// A start from the bundle cache of bundles large enough that hashing one takes many milliseconds,
// as in a later run of the program (nothing of the cache known good yet): with the hashing on
// worker threads no frame's loading work takes as long as hashing one bundle, and the bundles are
// registered and reported exactly as when each is hashed on the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "UpdateFixture.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/Caching.h"
#include "engine/core/Time.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/resources/HUResources.h"

namespace keel::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kBundles = 4;
constexpr size_t kPayloadSize = size_t{24} << 20;

std::vector<uint8_t> RandomBytes(size_t size, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i + 8 <= size; i += 8) {
        const uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    return bytes;
}

std::string NameOf(size_t i) { return "big" + std::to_string(i) + "_p"; }

// A bundle of one incompressible asset, so that the file is about the payload's size.
std::vector<uint8_t> BundleOf(size_t i) {
    engine::AssetBundleWriter writer(NameOf(i));
    writer.Add(NameOf(i) + "/data", engine::AssetType::TextAsset, "data.bin", RandomBytes(kPayloadSize, i));
    return writer.Write();
}

// What one start from the cache showed: the info lines, the progress indexes with the frame each
// came in, and the longest Step.
struct WarmRun {
    std::vector<std::string> infoLines;
    std::vector<int32_t> indexes;
    std::vector<int64_t> frames;
    Clock::duration longestStep{};
};

class UpdateWarmStart : public UpdateFixture {
protected:
    // The set of incompressible bundles, stored in the cache; the manifest the preference and the
    // server both give (C = R = 6, L = 5).
    void SetUpWarmCache() {
        manifest.Version = 6;
        manifest.Items.emplace();
        std::vector<std::vector<uint8_t>> built(kBundles);
        {
            std::vector<std::jthread> builders;
            for (size_t i = 0; i < kBundles; ++i) builders.emplace_back([&built, i] { built[i] = BundleOf(i); });
        }
        for (size_t i = 0; i < kBundles; ++i) {
            const std::string name = NameOf(i);
            const engine::Hash128 hash = engine::Hash128::OfContent(built[i]);
            ASSERT_TRUE(engine::Caching::Cache().Store(name, hash, built[i]));
            manifest.Items->insert_or_assign(
                name, UpdateItem{name, hash.ToString(), 0, static_cast<int64_t>(built[i].size())});
            names.push_back(name);
        }
        WritePackaged(5, {});
        const std::string text = manifest.ToJson();
        WriteText(ServerAndroid() / "UpdateManifest.txt", text);
        WriteText(ServerAndroid() / "UpdateManifest.txt.sig",
                  engine::ContentSignature::Sign(Keys().privateKeyPem, text));
        engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, text);
    }

    // As in a later run of the program: a new cache object over the same folder knows nothing good.
    static void ForgetKnownGood() { engine::Caching::SetRoot(engine::Caching::Cache().Root()); }

    // How long hashing one cached bundle takes on this thread (the shortest of two tries).
    Clock::duration OneHash() {
        const UpdateItem& first = manifest.Items->at(names.front());
        Clock::duration shortest = Clock::duration::max();
        for (int i = 0; i < 2; ++i) {
            ForgetKnownGood();
            const auto began = Clock::now();
            EXPECT_TRUE(engine::Caching::Cache().Verified(names.front(), first.GetHash()));
            shortest = std::min(shortest, Clock::now() - began);
        }
        return shortest;
    }

    WarmRun Run(int verifyWorkers, std::chrono::milliseconds budget) {
        HUResources::RemoveAllAssetBundle(false);
        ForgetKnownGood();
        log->Clear();
        auto update = MakeUpdate();
        update->SetVerifyWorkers(verifyWorkers);
        update->SetFrameBudget(budget);
        WarmRun run;
        const auto id = engine::Routines::Start(update->Start(
            [&](const LoadingItem& item) {
                run.indexes.push_back(item.Index);
                run.frames.push_back(engine::Time::FrameCount());
            },
            nullptr, [](const std::string& failure) { ADD_FAILURE() << failure; }));
        const auto limit = Clock::now() + std::chrono::seconds(30);
        while (engine::Routines::IsRunning(id) && Clock::now() < limit) {
            const auto began = Clock::now();
            player.Step(1.0F / 60);
            run.longestStep = std::max(run.longestStep, Clock::now() - began);
        }
        EXPECT_FALSE(engine::Routines::IsRunning(id)) << "the start from the cache did not end";
        engine::Routines::Stop(id);
        run.infoLines = log->Lines(engine::LogLevel::Info);
        return run;
    }

    UpdateManifest manifest;
    std::vector<std::string> names;
};

// The bundles in the order the registry logged them.
std::vector<std::string> Registered(const WarmRun& run) {
    std::vector<std::string> registered;
    for (const auto& line : run.infoLines)
        if (line.starts_with("cached assetBundle -> ")) registered.push_back(line.substr(22));
    return registered;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

TEST_F(UpdateWarmStart, HashingOnWorkersKeepsEveryFrameShorterThanOneHashAndTheOrderUnchanged) {
    SetUpWarmCache();
    const Clock::duration oneHash = OneHash();
    const auto budget = std::chrono::milliseconds(2);
    const WarmRun mainThread = Run(0, budget);
    const WarmRun workers = Run(2, budget);

    EXPECT_EQ(Registered(workers), names);
    EXPECT_EQ(workers.indexes, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(workers.infoLines, mainThread.infoLines) << "the same log lines in the same order";
    EXPECT_EQ(workers.indexes, mainThread.indexes);
    EXPECT_EQ(log->Lines(engine::LogLevel::Error), std::vector<std::string>{});

    // On the main thread each frame that opens a bundle hashes it whole; on the workers a frame
    // spends at most the budget waiting and then only opens and registers.
    EXPECT_GE(mainThread.longestStep, oneHash * 3 / 4) << Ms(mainThread.longestStep) << " ms";
    EXPECT_LT(workers.longestStep, oneHash / 2)
        << Ms(workers.longestStep) << " ms against " << Ms(oneHash) << " ms for one hash";
}

TEST_F(UpdateWarmStart, ADamagedEntryIsStillFoundAndFetchedFromTheServerInItsTurn) {
    SetUpWarmCache();
    const UpdateItem& damaged = manifest.Items->at(names[1]);
    WriteBytes(ServerAndroid() / "AssetBundles" / names[1],
               ReadBytes(*engine::Caching::Cache().Lookup(names[1], damaged.GetHash())));
    WriteText(*engine::Caching::Cache().Lookup(names[1], damaged.GetHash()), "damaged on disk");
    const WarmRun run = Run(2, std::chrono::milliseconds(8));
    EXPECT_EQ(Registered(run), names);
    EXPECT_EQ(run.indexes, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U) << "the cache request of the damaged entry";
    EXPECT_EQ(BundleHits(names[1]), 1);
    EXPECT_TRUE(engine::Caching::Cache().Verified(names[1], damaged.GetHash())) << "a good copy is cached again";
}

TEST_F(UpdateWarmStart, AStartStoppedWhileTheWorkersHashEndsCleanly) {
    SetUpWarmCache();
    HUResources::RemoveAllAssetBundle(false);
    ForgetKnownGood();
    auto update = MakeUpdate();
    bool reported = false;
    const auto id =
        engine::Routines::Start(update->Start([&](const LoadingItem&) { reported = true; }, nullptr, nullptr));
    ASSERT_TRUE(StepUntil(id, [&] { return reported; }));
    engine::Routines::Stop(id);
    const size_t registered = HUResources::Backup().size();
    StepFrames(3);
    EXPECT_EQ(HUResources::Backup().size(), registered) << "nothing is registered after the stop";
}

}  // namespace
}  // namespace keel::test
