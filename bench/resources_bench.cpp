// Loading bundles that the cache already holds through versioned requests: frames and CPU time.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/Caching.h"
#include "engine/core/Player.h"
#include "shell/resources/AssetBundleLoader.h"

namespace {

using namespace keel;
using engine::Hash128;

constexpr int kBundles = 1000;
constexpr size_t kBundleSize = 16 * 1024;

struct CachedSet {
    std::filesystem::path root;
    std::vector<std::pair<std::string, Hash128>> bundles;
};

// Stores each bundle under the hash of its own bytes in a fresh cache root and returns the same
// name and hash pairs, so a request made from them matches its entry. The caller removes the
// folder.
CachedSet MakeCachedSet() {
    CachedSet set;
    std::string pattern = (std::filesystem::temp_directory_path() / "keel-bench-XXXXXX").string();
    set.root = mkdtemp(pattern.data());
    engine::Caching::SetRoot(set.root);
    for (int i = 0; i < kBundles; ++i) {
        const std::string name = fmt::format("b{}_p", i);
        engine::AssetBundleWriter writer(name);
        // The fill byte wraps at 256, so bundle 256 gets the same payload as bundle 0; the name
        // still tells their entries apart.
        std::vector<uint8_t> payload(kBundleSize, static_cast<uint8_t>(i));
        writer.Add(name + "/data", engine::AssetType::TextAsset, "data", payload);
        const std::vector<uint8_t> bytes = writer.Write();
        const Hash128 hash = Hash128::OfContent(bytes);
        if (!engine::Caching::Cache().Store(name, hash, bytes)) throw std::runtime_error("cannot store " + name);
        set.bundles.emplace_back(name, hash);
    }
    return set;
}

// Awaits each load before starting the next, so the frames waited add up over the set. Both
// references are held across suspensions, so what they refer to must outlive the routine.
engine::Routine LoadAll(const CachedSet& set, int& loaded) {
    for (const auto& [name, hash] : set.bundles)
        co_await AssetBundleLoader::LoadAssetBundle("http://127.0.0.1:9/unused/", name, hash, 0,
                                                    [&loaded](const auto& state, auto bundle) {
                                                        // Counts a load only when the state is present and
                                                        // empty and a bundle came with it.
                                                        if (state && state->empty() && bundle) ++loaded;
                                                    });
}

// Sums the CPU time of all the process's threads, so work off the main thread counts and sleeping
// does not.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_LoadCachedBundles(benchmark::State& state) {
    const CachedSet set = MakeCachedSet();
    engine::Player player;
    double frames = 0;
    double cpu = 0;
    int runs = 0;
    for (auto _ : state) {
        int loaded = 0;
        const double cpuStart = CpuSeconds();
        const engine::RoutineId id = engine::Routines::Start(LoadAll(set, loaded));
        int stepped = 0;
        while (engine::Routines::IsRunning(id)) {
            player.Step(1.0F / 60);
            ++stepped;
        }
        cpu += CpuSeconds() - cpuStart;
        frames += stepped;
        ++runs;
        if (loaded != kBundles) state.SkipWithError("a cached bundle did not load");
    }
    // Both sums run over all iterations: 10,000 steps in 5 runs of 1,000 bundles give 2 frames per
    // bundle, and 0.25 s of CPU time gives 50 us.
    state.counters["frames_waited_per_bundle"] = frames / runs / kBundles;
    state.counters["cpu_us_per_bundle"] = cpu / runs / kBundles * 1e6;
    std::filesystem::remove_all(set.root);
}
BENCHMARK(BM_LoadCachedBundles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
