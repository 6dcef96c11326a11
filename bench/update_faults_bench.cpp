// What failures cost the update engine: one remote update of 60 bundles of 128 KiB (a signed
// manifest, an empty cache, frames paced at 60 fps) from keel-serve without failures, and from a
// keel-serve that fails 30% of its requests (--fail-rate 0.3, a seed of its own per iteration), in
// the same iteration and in alternating order. No dialog holds a failed step: every repeat waits
// the engine's back-off, from a first wait of 0.5 s, and the remote manifest's reads get the quick
// repeats of an unattended start, as keel-player --auto-retry 0.5 does. The
// failure-free run is the baseline; each iteration's ratio is the failing run's time over it, and
// the report gives the medians of both times, of the ratios, of the time the failures added and
// of the failures reported (steps that failed and backed off in full).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/Caching.h"
#include "engine/assets/ContentSignature.h"
#include "engine/core/Player.h"
#include "engine/core/Routine.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/AssetBundleUpdate.h"
#include "shell/startup/RetryBackOff.h"
#include "support/Files.h"
#include "support/KeelServe.h"
#include "support/UpdateWorkspace.h"

namespace {

namespace fs = std::filesystem;
using namespace keel;
using Clock = std::chrono::steady_clock;

constexpr int kBundles = 60;
constexpr size_t kPayload = 128 * 1024;
constexpr double kFailRate = 0.3;
constexpr double kFirstWait = 0.5;
constexpr float kFrame = 1.0F / 60;
// Iterations, one seed each.
constexpr int kSeeds = 9;

keel::bench::UpdateWorkspace& Space() {
    static keel::bench::UpdateWorkspace workspace("keel-update-faults-bench");
    return workspace;
}

// The server's folder: the bundles (random bytes, so each is about its payload's size) and the
// manifest signed with a key of this run.
struct ServedSet {
    fs::path folder;
    std::string publicKey;
};

const ServedSet& Served() {
    static const ServedSet set = [] {
        ServedSet made{Space().Root() / "served", {}};
        UpdateManifest manifest;
        manifest.Version = 2;
        manifest.Items.emplace();
        std::mt19937_64 random(31);
        for (int i = 0; i < kBundles; ++i) {
            const std::string name = fmt::format("f{:03}_p", i);
            std::vector<uint8_t> payload(kPayload);
            for (uint8_t& byte : payload) byte = static_cast<uint8_t>(random());
            engine::AssetBundleWriter writer(name);
            writer.Add(name + "/data", engine::AssetType::TextAsset, "data", std::move(payload));
            const std::vector<uint8_t> bytes = writer.Write();
            test::WriteBytes(made.folder / "Android" / "AssetBundles" / name, bytes);
            manifest.Items->insert_or_assign(name, UpdateItem{name, engine::Hash128::OfContent(bytes).ToString(), 0,
                                                              static_cast<int64_t>(bytes.size())});
        }
        const auto keys = engine::ContentSignature::GenerateKeyPair();
        made.publicKey = keys.publicKeyPem;
        const std::string text = manifest.ToJson();
        test::WriteText(made.folder / "Android" / "UpdateManifest.txt", text);
        test::WriteText(made.folder / "Android" / "UpdateManifest.txt.sig",
                        engine::ContentSignature::Sign(keys.privateKeyPem, text));
        return made;
    }();
    return set;
}

struct Run {
    double seconds = 0;
    int reported = 0;
};

// One Start to its end from the server at address into a new, empty cache, frames paced at 60 fps.
Run RunUpdate(engine::Player& player, const std::string& address, const fs::path& cache, uint64_t seed) {
    HUResources::RemoveAllAssetBundle(false);
    engine::Caching::SetRoot(cache);
    // A cache manifest that lists nothing, newer than the (empty) package: every bundle is fetched.
    engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, R"({"Version":1,"Items":{}})");
    AssetBundleUpdate update(address, (Space().Root() / "packaged").string());
    update.SetContentPublicKey(Served().publicKey);
    update.SetRetryBackOff(RetryPolicy{.first = kFirstWait}, seed);
    AssetBundleUpdate::unattendedRepeats = AssetBundleUpdate::kUnattendedRepeats;
    Run run;
    const auto began = Clock::now();
    const auto id =
        engine::Routines::Start(update.Start(nullptr, nullptr, [&](const std::string&) { ++run.reported; }));
    auto next = began;
    while (engine::Routines::IsRunning(id)) {
        if (Clock::now() - began > std::chrono::minutes(2)) {
            engine::Routines::Stop(id);
            throw std::runtime_error("the update did not end within 2 minutes");
        }
        player.Step(kFrame);
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(kFrame));
        std::this_thread::sleep_until(next);
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    if (!HUResources::Contains(fmt::format("f{:03}_p", kBundles - 1))) throw std::runtime_error("not installed");
    return run;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Update_60x128KiB_60fps_FailRate30_VsFailureFree(benchmark::State& state) {
    const ServedSet& set = Served();
    const keel::bench::KeelServe clean(set.folder);
    engine::Player player;
    std::vector<double> cleans;
    std::vector<double> faulty;
    std::vector<double> ratios;
    std::vector<double> extra;
    std::vector<double> reported;
    int made = 0;
    const auto cacheFolder = [&made] { return Space().Root() / fmt::format("cache-{}", ++made); };
    for (auto _ : state) {
        const auto seed = static_cast<uint64_t>(ratios.size()) + 1;
        // A server of its own per seed, so its draws start from that seed.
        const keel::bench::KeelServe failing(
            set.folder, {"--fail-rate", fmt::format("{}", kFailRate), "--seed", std::to_string(seed)});
        const bool cleanFirst = ratios.size() % 2 == 0;
        Run baseline;
        if (cleanFirst) baseline = RunUpdate(player, clean.Address(), cacheFolder(), seed);
        const Run withFailures = RunUpdate(player, failing.Address(), cacheFolder(), seed);
        if (!cleanFirst) baseline = RunUpdate(player, clean.Address(), cacheFolder(), seed);
        if (baseline.reported != 0) throw std::runtime_error("the failure-free run reported a failure");
        state.SetIterationTime(withFailures.seconds);
        cleans.push_back(baseline.seconds);
        faulty.push_back(withFailures.seconds);
        ratios.push_back(withFailures.seconds / baseline.seconds);
        extra.push_back(withFailures.seconds - baseline.seconds);
        reported.push_back(withFailures.reported);
    }
    state.counters["failure_free_ms"] = Median(cleans) * 1000;
    state.counters["fail30_ms"] = Median(faulty) * 1000;
    state.counters["x_failure_free"] = Median(ratios);
    state.counters["x_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["x_max"] = *std::max_element(ratios.begin(), ratios.end());
    // What the failures cost, whatever the baseline: a retried manifest alone waits 0.25-0.5 s.
    state.counters["extra_ms"] = Median(extra) * 1000;
    state.counters["reported"] = Median(reported);
    engine::Caching::SetRoot(Space().Root() / "cache");
}
BENCHMARK(Update_60x128KiB_60fps_FailRate30_VsFailureFree)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kSeeds);

}  // namespace
