// A start from the bundle cache ("Load From Cache") of 100 bundles of 4 MiB of incompressible
// bytes, frames paced at 60 fps, as in a later run of the program (nothing of the cache is known
// good yet, so every entry is hashed once), against keel-serve on loopback for the manifest:
// - WarmStart_100x4MiB_60fps: bundles hashed on worker threads ahead of the main thread (default);
// - WarmStart_100x4MiB_60fps_MainThreadHash: each bundle hashed on the main thread as it is opened,
//   within the same frame budget (the same-run baseline of the frames and the longest frame);
// - WarmStart_Hash100x4MiB_OneThread_Baseline: the work's own cost, reading and hashing the same
//   100 cache files one after another on one thread.
// Counters: longest_frame_ms (goal <= 16), frames (per start).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/Caching.h"
#include "engine/assets/ContentSignature.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/AssetBundleUpdate.h"
#include "support/Files.h"
#include "support/KeelServe.h"

namespace {

namespace fs = std::filesystem;
using namespace keel;
using Clock = std::chrono::steady_clock;

constexpr size_t kBundles = 100;
constexpr size_t kPayloadSize = size_t{4} << 20;
constexpr auto kFrame = std::chrono::microseconds(16667);

std::string NameOf(size_t i) { return fmt::format("w{:03}_p", i); }

std::vector<uint8_t> RandomPayload(size_t seed) {
    std::mt19937_64 random(seed);
    std::vector<uint8_t> payload(kPayloadSize);
    for (size_t j = 0; j + 8 <= payload.size(); j += 8) {
        const uint64_t v = random();
        std::memcpy(payload.data() + j, &v, 8);
    }
    return payload;
}

// The set, built on all cores and stored in the cache as an earlier run left it; its manifest.
UpdateManifest StoreSet() {
    UpdateManifest manifest;
    manifest.Version = 2;
    manifest.Items.emplace();
    std::mutex mutex;
    std::string failure;
    std::vector<std::jthread> threads;
    const size_t workers = std::max(1U, std::thread::hardware_concurrency());
    for (size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (size_t i = w; i < kBundles; i += workers) {
                engine::AssetBundleWriter writer(NameOf(i));
                writer.Add(NameOf(i) + "/data", engine::AssetType::TextAsset, "data", RandomPayload(i));
                const std::vector<uint8_t> bytes = writer.Write();
                const engine::Hash128 hash = engine::Hash128::OfContent(bytes);
                const std::lock_guard lock(mutex);
                if (const auto stored = engine::Caching::Cache().Store(NameOf(i), hash, bytes); !stored)
                    failure = stored.Text();
                manifest.Items->insert_or_assign(
                    NameOf(i), UpdateItem{NameOf(i), hash.ToString(), 0, static_cast<int64_t>(bytes.size())});
            }
        });
    }
    threads.clear();
    if (!failure.empty()) throw std::runtime_error(failure);
    return manifest;
}

// A cache of the set, a preference that names it (C = R = 2), an empty packaged set (L = 0) and
// keel-serve serving the signed manifest, in one temporary folder for the whole run.
class Setup {
public:
    Setup() {
        engine::Log::SetConsoleEnabled(false);
        std::string pattern = (fs::temp_directory_path() / "keel-warmstart-bench-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        engine::Caching::SetRoot(root_ / "cache");
        engine::PreferenceStore::OpenDefault(root_ / "prefs.sqlite");
        manifest_ = StoreSet();
        const std::string text = manifest_.ToJson();
        const auto keys = engine::ContentSignature::GenerateKeyPair();
        publicKey_ = keys.publicKeyPem;
        const fs::path android = root_ / "server" / "Android";
        test::WriteText(android / "UpdateManifest.txt", text);
        test::WriteText(android / "UpdateManifest.txt.sig", engine::ContentSignature::Sign(keys.privateKeyPem, text));
        test::WriteText(Packaged() / "UpdateManifest.txt", R"({"Version":0,"Items":{}})");
        engine::Application::SetStreamingAssetsPath(Packaged().string());
        engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, text);
        server_ = std::make_unique<bench::KeelServe>(root_ / "server");
    }
    ~Setup() {
        engine::PreferenceStore::CloseDefault();
        fs::remove_all(root_);
    }

    std::string Address() const { return server_->Address(); }
    fs::path Packaged() const { return root_ / "packaged"; }
    const std::string& PublicKey() const { return publicKey_; }
    const UpdateManifest& Manifest() const { return manifest_; }

private:
    fs::path root_;
    UpdateManifest manifest_;
    std::string publicKey_;
    std::unique_ptr<bench::KeelServe> server_;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

// As in a later run of the program: a new cache object over the same folder knows nothing good.
void ForgetKnownGood() { engine::Caching::SetRoot(engine::Caching::Cache().Root()); }

struct StartFigures {
    int64_t frames = 0;
    double longestMs = 0;
};

// One Start from the cache, frames paced at 60 fps; throws when it does not load from the cache.
StartFigures RunStart(engine::Player& player, int verifyWorkers) {
    Setup& setup = Shared();
    AssetBundleUpdate update(setup.Address(), setup.Packaged().string());
    update.SetContentPublicKey(setup.PublicKey());
    update.SetVerifyWorkers(verifyWorkers);
    bool failed = false;
    const auto id = engine::Routines::Start(update.Start(nullptr, nullptr, [&](const std::string&) { failed = true; }));
    StartFigures figures;
    auto next = Clock::now();
    while (engine::Routines::IsRunning(id) && !failed) {
        const auto began = Clock::now();
        player.Step(1.0F / 60);
        const std::chrono::duration<double, std::milli> took = Clock::now() - began;
        figures.longestMs = std::max(figures.longestMs, took.count());
        ++figures.frames;
        next += kFrame;
        std::this_thread::sleep_until(next);
    }
    if (failed) throw std::runtime_error("the start from the cache reported a failure");
    if (HUResources::Backup().size() != kBundles) throw std::runtime_error("not every bundle was registered");
    return figures;
}

void WarmStart(benchmark::State& state, int verifyWorkers) {
    Shared();
    engine::Player player;
    int64_t frames = 0;
    double longestMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        HUResources::RemoveAllAssetBundle(false);
        ForgetKnownGood();
        state.ResumeTiming();
        const StartFigures figures = RunStart(player, verifyWorkers);
        frames += figures.frames;
        longestMs = std::max(longestMs, figures.longestMs);
    }
    HUResources::RemoveAllAssetBundle(false);
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["longest_frame_ms"] = longestMs;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBundles * kPayloadSize));
}

void WarmStart_100x4MiB_60fps(benchmark::State& state) { WarmStart(state, 2); }
BENCHMARK(WarmStart_100x4MiB_60fps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void WarmStart_100x4MiB_60fps_OneWorker(benchmark::State& state) { WarmStart(state, 1); }
BENCHMARK(WarmStart_100x4MiB_60fps_OneWorker)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void WarmStart_100x4MiB_60fps_MainThreadHash(benchmark::State& state) { WarmStart(state, 0); }
BENCHMARK(WarmStart_100x4MiB_60fps_MainThreadHash)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void WarmStart_Hash100x4MiB_OneThread_Baseline(benchmark::State& state) {
    const UpdateManifest& manifest = Shared().Manifest();
    for (auto _ : state) {
        state.PauseTiming();
        ForgetKnownGood();
        state.ResumeTiming();
        for (const auto& [name, item] : *manifest.Items)
            if (!engine::Caching::Cache().Verified(name, item.GetHash()))
                state.SkipWithError("an entry did not verify");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBundles * kPayloadSize));
}
BENCHMARK(WarmStart_Hash100x4MiB_OneThread_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
