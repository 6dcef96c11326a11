// A start from the bundle cache of bundles large enough that hashing one takes many milliseconds,
// as in a later run of the program (nothing of the cache known good yet): with the hashing on
// worker threads no frame's loading work takes as long as hashing one bundle, and the bundles are
// registered and reported exactly as when each is hashed on the main thread.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

#include "UpdateFixture.h"
#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/Caching.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/resources/HUResources.h"

namespace keel::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The CPU time this thread has used. Steps and hashes are compared in it rather than in wall
// time, so that a loaded machine taking the core away mid-Step cannot make a Step look long; a
// wait for the workers costs none of it, hashing on this thread all of it.
Clock::duration ThreadCpuNow() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(now.tv_sec) +
                                                       std::chrono::nanoseconds(now.tv_nsec));
}

constexpr size_t kPayloadSize = size_t{24} << 20;

// Incompressible to deflate: a random mebibyte over and over (a repeat lies far beyond the
// compressor's window), so that the bundle file is about the payload's size.
std::vector<uint8_t> RandomBytes(size_t size, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<uint8_t> block(size_t{1} << 20);
    for (size_t i = 0; i + 8 <= block.size(); i += 8) {
        const uint64_t v = random();
        std::memcpy(block.data() + i, &v, 8);
    }
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i += block.size())
        std::memcpy(bytes.data() + i, block.data(), std::min(block.size(), size - i));
    return bytes;
}

std::string NameOf(size_t i) { return "big" + std::to_string(i) + "_p"; }

// A bundle of one incompressible asset.
std::vector<uint8_t> BundleOf(size_t i) {
    engine::AssetBundleWriter writer(NameOf(i));
    writer.Add(NameOf(i) + "/data", engine::AssetType::TextAsset, "data.bin", RandomBytes(kPayloadSize, i));
    return writer.Write();
}

// What one start from the cache showed: the log lines, the progress indexes and the longest Step
// (in this thread's CPU time).
struct WarmRun {
    std::vector<std::string> infoLines;
    std::vector<std::string> errorLines;
    std::vector<int32_t> indexes;
    Clock::duration longestStep{};
};

class UpdateWarmStart : public UpdateFixture {
protected:
    // The set of incompressible bundles, stored in the cache; the manifest the preference and the
    // server both give (C = R = 6, L = 5).
    void SetUpWarmCache(size_t count) {
        manifest.Version = 6;
        manifest.Items.emplace();
        for (size_t i = 0; i < count; ++i) {
            const std::string name = NameOf(i);
            const std::vector<uint8_t> bytes = BundleOf(i);
            const engine::Hash128 hash = engine::Hash128::OfContent(bytes);
            ASSERT_TRUE(engine::Caching::Cache().Store(name, hash, bytes));
            manifest.Items->insert_or_assign(name,
                                             UpdateItem{name, hash.ToString(), 0, static_cast<int64_t>(bytes.size())});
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

    // The CPU time hashing one cached bundle takes on this thread (the shortest of two tries).
    Clock::duration OneHash() {
        const UpdateItem& first = manifest.Items->at(names.front());
        Clock::duration shortest = Clock::duration::max();
        for (int i = 0; i < 2; ++i) {
            ForgetKnownGood();
            const auto began = ThreadCpuNow();
            EXPECT_TRUE(engine::Caching::Cache().Verified(names.front(), first.GetHash()));
            shortest = std::min(shortest, ThreadCpuNow() - began);
        }
        return shortest;
    }

    WarmRun Run(int verifyWorkers, std::chrono::milliseconds budget, bool offline = false) {
        HUResources::RemoveAllAssetBundle(false);
        ForgetKnownGood();
        log->Clear();
        auto update = MakeUpdate();
        update->SetVerifyWorkers(verifyWorkers);
        update->SetFrameBudget(budget);
        update->SetOfflineStart(offline);
        WarmRun run;
        // The start runs the routine up to its first wait, inside the frame that starts it: that
        // counts as a Step too (a quick answer from the server can leave nothing for later Steps).
        const auto started = ThreadCpuNow();
        const auto id = engine::Routines::Start(
            update->Start([&](const LoadingItem& item) { run.indexes.push_back(item.Index); }, nullptr,
                          [](const std::string& failure) { ADD_FAILURE() << failure; }));
        run.longestStep = ThreadCpuNow() - started;
        const auto limit = Clock::now() + std::chrono::seconds(30);
        while (engine::Routines::IsRunning(id) && Clock::now() < limit) {
            const auto began = ThreadCpuNow();
            player.Step(1.0F / 60);
            run.longestStep = std::max(run.longestStep, ThreadCpuNow() - began);
        }
        EXPECT_FALSE(engine::Routines::IsRunning(id)) << "the start from the cache did not end";
        engine::Routines::Stop(id);
        run.infoLines = log->Lines(engine::LogLevel::Info);
        run.errorLines = log->Lines(engine::LogLevel::Error);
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
    SetUpWarmCache(4);
    const Clock::duration oneHash = OneHash();
    const auto budget = std::chrono::milliseconds(2);
    struct Case {
        const char* name;
        bool offline;  // the remote manifest cannot be had and the whole cache is checked first
        size_t errorLines;
    };
    for (const Case c : {Case{"start from the cache", false, 0}, Case{"offline start", true, 1}}) {
        SCOPED_TRACE(c.name);
        ContentFaults faults;
        if (c.offline) faults.statusByPath["Android/UpdateManifest.txt"] = 503;
        server.SetFaults(faults);
        const WarmRun mainThread = Run(0, budget, c.offline);
        const WarmRun workers = Run(2, budget, c.offline);

        EXPECT_EQ(Registered(workers), names);
        EXPECT_EQ(workers.indexes, (std::vector<int32_t>{0, 1, 2, 3}));
        EXPECT_EQ(workers.infoLines, mainThread.infoLines) << "the same log lines in the same order";
        EXPECT_EQ(workers.errorLines, mainThread.errorLines);
        EXPECT_EQ(workers.errorLines.size(), c.errorLines);
        EXPECT_EQ(workers.indexes, mainThread.indexes);

        // On the main thread a frame that checks a bundle hashes it whole; with the workers a frame
        // spends at most the budget waiting and then only opens and registers.
        EXPECT_GE(mainThread.longestStep, oneHash * 3 / 4) << Ms(mainThread.longestStep) << " ms";
        EXPECT_LT(workers.longestStep, oneHash / 2)
            << Ms(workers.longestStep) << " ms against " << Ms(oneHash) << " ms for one hash";
    }
}

TEST_F(UpdateWarmStart, ADamagedEntryIsStillFoundAndFetchedFromTheServerInItsTurn) {
    SetUpWarmCache(3);
    const UpdateItem& damaged = manifest.Items->at(names[1]);
    WriteBytes(ServerAndroid() / "AssetBundles" / names[1],
               ReadBytes(*engine::Caching::Cache().Lookup(names[1], damaged.GetHash())));
    WriteText(*engine::Caching::Cache().Lookup(names[1], damaged.GetHash()), "damaged on disk");
    const WarmRun run = Run(2, std::chrono::milliseconds(8));
    EXPECT_EQ(Registered(run), names);
    EXPECT_EQ(run.indexes, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(log->Lines(engine::LogLevel::Error).size(), 1U) << "the cache request of the damaged entry";
    EXPECT_EQ(BundleHits(names[1]), 1);
    EXPECT_TRUE(engine::Caching::Cache().Verified(names[1], damaged.GetHash())) << "a good copy is cached again";
}

TEST_F(UpdateWarmStart, AStartStoppedWhileTheWorkersHashEndsCleanly) {
    SetUpWarmCache(3);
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
