// The update engine against keel-serve on loopback (the program built beside this benchmark):
// - a remote update of 200 bundles of 256 KiB, frames stepped back to back, against the curl tool
//   fetching the same 200 URLs one after the other in one process into files (the baseline);
// - the same update with the bundle cache on a memory file system (/dev/shm), which leaves out the
//   cache's flushes to disk (a file, its folder and, for a new bundle, the cache root per bundle);
// - the same update under a 60 fps frame cap, reporting frames per remote bundle;
// - a start from the cache with 100 bundles, back to back and under the 60 fps cap (its frames).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/BundleManifest.h"
#include "engine/assets/Caching.h"
#include "engine/assets/ContentSignature.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Player.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/AssetBundleUpdate.h"
#include "support/Files.h"
#include "support/Spawn.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace keel;

constexpr int kRemoteBundles = 200;
constexpr int kCachedBundles = 100;
constexpr size_t kPayloadSize = 256 * 1024;

using keel::bench::Spawn;

void WriteFile(const fs::path& path, std::span<const uint8_t> bytes) { keel::test::WriteBytes(path, bytes); }
void WriteFile(const fs::path& path, std::string_view text) { keel::test::WriteText(path, text); }

// Bundles of incompressible bytes, so each file is about the payload's size; built on all cores.
std::vector<std::vector<uint8_t>> MakeBundles(int count) {
    std::vector<std::vector<uint8_t>> bundles(static_cast<size_t>(count));
    const unsigned workers = std::max(1U, std::thread::hardware_concurrency());
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            for (size_t i = w; i < bundles.size(); i += workers) {
                std::mt19937_64 random(i);
                std::vector<uint8_t> payload(kPayloadSize);
                for (size_t j = 0; j + 8 <= payload.size(); j += 8) {
                    const uint64_t v = random();
                    std::memcpy(payload.data() + j, &v, 8);
                }
                const std::string name = fmt::format("b{:03}_p", i);
                engine::AssetBundleWriter writer(name);
                writer.Add(name + "/data", engine::AssetType::TextAsset, "data", std::move(payload));
                bundles[i] = writer.Write();
            }
        });
    }
    for (auto& t : threads) t.join();
    return bundles;
}

UpdateManifest ManifestOf(int32_t version, const std::vector<std::vector<uint8_t>>& bundles, size_t count) {
    UpdateManifest manifest;
    manifest.Version = version;
    manifest.Items.emplace();
    for (size_t i = 0; i < count; ++i) {
        const std::string name = fmt::format("b{:03}_p", i);
        manifest.Items->insert_or_assign(name, UpdateItem{name, engine::Hash128::OfContent(bundles[i]).ToString(), 0,
                                                          static_cast<int64_t>(bundles[i].size())});
    }
    return manifest;
}

// The content server's set (version 2, signed), an empty packaged set (version 0), a preference
// store and a bundle cache, all in one temporary folder for the whole run.
class Setup {
public:
    Setup() {
        engine::Log::SetConsoleEnabled(false);
        std::string pattern = (fs::temp_directory_path() / "keel-update-bench-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
        bundles_ = MakeBundles(kRemoteBundles);
        const fs::path android = root_ / "server" / "Android";
        for (size_t i = 0; i < bundles_.size(); ++i)
            WriteFile(android / "AssetBundles" / fmt::format("b{:03}_p", i), bundles_[i]);
        remote_ = ManifestOf(2, bundles_, bundles_.size());
        const std::string text = remote_.ToJson();
        const auto keys = engine::ContentSignature::GenerateKeyPair();
        publicKey_ = keys.publicKeyPem;
        WriteFile(android / "UpdateManifest.txt", text);
        WriteFile(android / "UpdateManifest.txt.sig", engine::ContentSignature::Sign(keys.privateKeyPem, text));
        WriteFile(root_ / "packaged" / "UpdateManifest.txt", R"({"Version":0,"Items":{}})");
        engine::Application::SetStreamingAssetsPath((root_ / "packaged").string());
        engine::Caching::SetRoot(root_ / "cache");
        engine::PreferenceStore::OpenDefault(root_ / "prefs.sqlite");
        StartServer();
    }
    ~Setup() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        engine::PreferenceStore::CloseDefault();
        fs::remove_all(root_);
    }

    std::string Address() const { return "127.0.0.1:" + port_ + "/download/ashgrove"; }
    std::string BundleUrl(size_t i) const {
        return fmt::format("http://{}/Android/AssetBundles/b{:03}_p", Address(), i);
    }
    const fs::path& Root() const { return root_; }
    const std::string& PublicKey() const { return publicKey_; }
    const UpdateManifest& Remote() const { return remote_; }
    const std::vector<std::vector<uint8_t>>& Bundles() const { return bundles_; }

private:
    void StartServer() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
        const auto serve =
            fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "apps/keel-serve/keel-serve";
        pid_ = Spawn({serve.string(), "--root", (root_ / "server").string(), "--port", "0", "--quiet"}, pipeFds[1]);
        close(pipeFds[1]);
        char c = 0;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n') port_ += c;
        close(pipeFds[0]);
    }

    fs::path root_;
    std::vector<std::vector<uint8_t>> bundles_;
    UpdateManifest remote_;
    std::string publicKey_;
    std::string port_;
    pid_t pid_ = 0;
};

Setup& Shared() {
    static Setup setup;
    return setup;
}

// Runs one Start to its end; frames are paced to frameSeconds when it is positive, else back to
// back. Returns the number of frames.
int64_t RunUpdate(engine::Player& player, float frameSeconds, int transfers, double* longestMs = nullptr) {
    Setup& setup = Shared();
    AssetBundleUpdate update(setup.Address(), (setup.Root() / "packaged").string());
    update.SetContentPublicKey(setup.PublicKey());
    if (transfers > 0) update.SetParallelTransfers(transfers);
    bool failed = false;
    const auto id = engine::Routines::Start(update.Start(nullptr, nullptr, [&](const std::string&) { failed = true; }));
    int64_t frames = 0;
    auto next = std::chrono::steady_clock::now();
    while (engine::Routines::IsRunning(id) && !failed) {
        const auto began = std::chrono::steady_clock::now();
        player.Step(frameSeconds > 0 ? frameSeconds : 1.0F / 60);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
        if (longestMs != nullptr) *longestMs = std::max(*longestMs, took.count());
        ++frames;
        if (frameSeconds > 0) {
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<float>(frameSeconds));
            std::this_thread::sleep_until(next);
        }
    }
    if (failed) throw std::runtime_error("the update reported a failure");
    return frames;
}

// A cache that holds nothing and a cache manifest that lists nothing, with R > C >= L: every
// bundle of the remote set is fetched.
void PrepareRemoteUpdate() {
    HUResources::RemoveAllAssetBundle(false);
    engine::Caching::ClearCache();
    engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, R"({"Version":1,"Items":{}})");
}

// transfers 0: the default of the settings.
void RemoteUpdate(benchmark::State& state, float frameSeconds, int transfers = 0) {
    Shared();
    engine::Player player;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PrepareRemoteUpdate();
        state.ResumeTiming();
        frames += RunUpdate(player, frameSeconds, transfers);
    }
    state.counters["frames_per_bundle"] =
        static_cast<double>(frames) / static_cast<double>(state.iterations() * kRemoteBundles);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRemoteBundles * kPayloadSize));
}

void Update_Remote200x256KiB(benchmark::State& state) { RemoteUpdate(state, 0); }
BENCHMARK(Update_Remote200x256KiB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The same, one transfer at a time: the same-run baseline of the parallel transfers.
void Update_Remote200x256KiB_OneAtATime(benchmark::State& state) { RemoteUpdate(state, 0, 1); }
BENCHMARK(Update_Remote200x256KiB_OneAtATime)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void Update_Remote200x256KiB_CacheOnTmpfs(benchmark::State& state) {
    const fs::path shm = "/dev/shm";
    if (!fs::is_directory(shm)) {
        state.SkipWithError("no /dev/shm");
        return;
    }
    std::string pattern = (shm / "keel-update-bench-XXXXXX").string();
    const fs::path cache = mkdtemp(pattern.data());
    engine::Caching::SetRoot(cache);
    RemoteUpdate(state, 0);
    engine::Caching::SetRoot(Shared().Root() / "cache");
    fs::remove_all(cache);
}
BENCHMARK(Update_Remote200x256KiB_CacheOnTmpfs)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void Curl200x256KiB_Baseline(benchmark::State& state) {
    Setup& setup = Shared();
    const fs::path out = setup.Root() / "curl";
    fs::create_directories(out);
    std::vector<std::string> args = {"curl", "-sf"};
    for (size_t i = 0; i < kRemoteBundles; ++i) {
        args.push_back("-o");
        args.push_back((out / fmt::format("b{:03}_p", i)).string());
        args.push_back(setup.BundleUrl(i));
    }
    for (auto _ : state) {
        const pid_t pid = Spawn(args, -1);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kRemoteBundles * kPayloadSize));
}
BENCHMARK(Curl200x256KiB_Baseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void Update_Remote200x256KiB_60fps(benchmark::State& state) { RemoteUpdate(state, 1.0F / 60); }
BENCHMARK(Update_Remote200x256KiB_60fps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void Update_Remote200x256KiB_60fps_OneAtATime(benchmark::State& state) { RemoteUpdate(state, 1.0F / 60, 1); }
BENCHMARK(Update_Remote200x256KiB_60fps_OneAtATime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The first 100 bundles in the cache and a cache manifest with C = R: "Load From Cache".
void StartFromCache(benchmark::State& state, float frameSeconds) {
    Setup& setup = Shared();
    engine::Player player;
    HUResources::RemoveAllAssetBundle(false);
    engine::Caching::ClearCache();
    for (size_t i = 0; i < kCachedBundles; ++i) {
        const auto stored = engine::Caching::Cache().Store(
            fmt::format("b{:03}_p", i), engine::Hash128::OfContent(setup.Bundles()[i]), setup.Bundles()[i]);
        if (!stored) state.SkipWithError(stored.Text().c_str());
    }
    engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey,
                                           ManifestOf(2, setup.Bundles(), kCachedBundles).ToJson());
    int64_t frames = 0;
    double longestMs = 0;
    for (auto _ : state) {
        // As in a later run of the program: nothing of the cache is known good yet.
        state.PauseTiming();
        engine::Caching::SetRoot(engine::Caching::Cache().Root());
        state.ResumeTiming();
        frames += RunUpdate(player, frameSeconds, 0, &longestMs);
        HUResources::RemoveAllAssetBundle(false);
    }
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.counters["longest_frame_ms"] = longestMs;
}

void Update_StartFromCache100(benchmark::State& state) { StartFromCache(state, 0); }
BENCHMARK(Update_StartFromCache100)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

void Update_StartFromCache100_60fps(benchmark::State& state) { StartFromCache(state, 1.0F / 60); }
BENCHMARK(Update_StartFromCache100_60fps)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
