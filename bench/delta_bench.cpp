// Patches in place of whole bundles, through the update engine against keel-serve --kbps 2000 on
// loopback. Three cases, each run back to back with its baseline in the same repetition: the same
// update of the same bundle fetched whole (the manifest lists no patch, the cache holds the base):
// - a 4 MiB bundle with one 1 KiB text entry changed;
// - a 4 MiB bundle of 20 entries with one entry replaced;
// - a new bundle (the manifest lists a patch from a base the cache does not hold), against the
//   same bundle listed without one: what the patch check costs when there is nothing to patch.
// Each reports bytes fetched (the patch's size, or the bundle's) over the bundle's size, and the
// median time with a patch over the median time fetching the bundle whole.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/AssetBundleWriter.h"
#include "engine/assets/BundlePatch.h"
#include "engine/assets/Caching.h"
#include "engine/assets/ContentSignature.h"
#include "engine/core/Player.h"
#include "engine/prefs/PreferenceStore.h"
#include "shell/resources/HUResources.h"
#include "shell/startup/AssetBundleUpdate.h"
#include "shell/startup/BundlePatching.h"
#include "support/Files.h"
#include "support/KeelServe.h"
#include "support/UpdateWorkspace.h"

namespace {

namespace fs = std::filesystem;
using namespace keel;
using Clock = std::chrono::steady_clock;

constexpr size_t kBundleBytes = 4 << 20;
constexpr int kRuns = 3;

std::vector<uint8_t> Noise(size_t n, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i + 8 <= n; i += 8) {
        const uint64_t v = random();
        std::memcpy(bytes.data() + i, &v, 8);
    }
    return bytes;
}

std::vector<uint8_t> Text(size_t n, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>('a' + random() % 26);
    return bytes;
}

// A bundle of the given entries (name, bytes), in that order.
std::vector<uint8_t> Bundle(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    engine::AssetBundleWriter writer("big_p");
    for (const auto& [name, bytes] : entries)
        writer.Add("big_p/" + name, engine::AssetType::TextAsset, "big_p/" + name, bytes);
    return writer.Write();
}

struct Versions {
    std::vector<uint8_t> base, target;
    bool baseCached = true;
};

Versions TextChanged() {
    const auto blob = Noise(kBundleBytes - 1024, 1);
    return {Bundle({{"blob.bin", blob}, {"notes.txt", Text(1024, 2)}}),
            Bundle({{"blob.bin", blob}, {"notes.txt", Text(1024, 3)}})};
}

Versions EntryReplaced() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> entries;
    for (int i = 0; i < 20; ++i) entries.emplace_back(fmt::format("e{:02}.bin", i), Noise(kBundleBytes / 20, 10 + i));
    const auto before = Bundle(entries);
    entries[7].second = Noise(kBundleBytes / 20, 99);
    return {before, Bundle(entries)};
}

Versions NoBase() {
    Versions v = TextChanged();
    v.baseCached = false;
    return v;
}

keel::bench::UpdateWorkspace& Space() {
    static keel::bench::UpdateWorkspace workspace("keel-delta-bench");
    return workspace;
}

// Version 2 on a throttled keel-serve, listing a patch from version 1 or not.
class Served {
public:
    Served(const std::string& tag, const Versions& v, bool listPatch) : folder_(Space().Root() / tag) {
        const fs::path bundles = folder_ / "Android" / "AssetBundles";
        test::WriteBytes(bundles / "big_p", v.target);
        UpdateItem item{"big_p", engine::Hash128::OfContent(v.target).ToString(), 0,
                        static_cast<int64_t>(v.target.size())};
        if (listPatch) {
            const auto patch = engine::MakeBundlePatch(v.base, v.target);
            patchBytes_ = patch.size();
            test::WriteBytes(bundles / "big_p.patch", patch);
            item.Patches.push_back({engine::Hash128::OfContent(v.base).ToString(), "big_p.patch",
                                    static_cast<int64_t>(patch.size()), engine::Hash128::OfContent(patch).ToString()});
        }
        UpdateManifest manifest;
        manifest.Version = 2;
        manifest.Items.emplace();
        manifest.Items->insert_or_assign("big_p", item);
        const auto keys = engine::ContentSignature::GenerateKeyPair();
        publicKey_ = keys.publicKeyPem;
        test::WriteText(folder_ / "Android" / "UpdateManifest.txt", manifest.ToJson());
        test::WriteText(folder_ / "Android" / "UpdateManifest.txt.sig",
                        engine::ContentSignature::Sign(keys.privateKeyPem, manifest.ToJson()));
        server_.emplace(folder_, std::vector<std::string>{"--kbps", "2000", "--quiet"});
    }
    std::string Address() const { return server_->Address(); }
    const std::string& PublicKey() const { return publicKey_; }
    size_t PatchBytes() const { return patchBytes_; }

private:
    fs::path folder_;
    std::string publicKey_;
    size_t patchBytes_ = 0;
    std::optional<bench::KeelServe> server_;
};

// One update from version 1 (its bundle in a fresh cache when the case has a base) to what
// served lists; returns its seconds.
double RunUpdate(engine::Player& player, const Served& served, const Versions& v, int run) {
    HUResources::RemoveAllAssetBundle(false);
    BundlePatching::Reset();
    engine::Caching::SetRoot(Space().Root() / fmt::format("cache-{}", run));
    if (v.baseCached) {
        if (!engine::Caching::Cache().Store("big_p", engine::Hash128::OfContent(v.base), v.base))
            throw std::runtime_error("cannot store the base");
    }
    engine::PreferenceStore::Default().Set(AssetBundleUpdate::kVersionKey, R"({"Version":1,"Items":{}})");
    AssetBundleUpdate update(served.Address(), (Space().Root() / "packaged").string());
    update.SetContentPublicKey(served.PublicKey());
    bool failed = false;
    const auto began = Clock::now();
    const auto id = engine::Routines::Start(update.Start(nullptr, nullptr, [&](const std::string&) { failed = true; }));
    while (engine::Routines::IsRunning(id) && !failed) player.Step(1.0F / 60);
    if (failed) throw std::runtime_error("the update reported a failure");
    return std::chrono::duration<double>(Clock::now() - began).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The update listing a patch against the same update without one, alternating in each repetition.
void Case(benchmark::State& state, Versions (*make)(), const std::string& tag) {
    const Versions v = make();
    const Served patched(tag + "-patch", v, true);
    const Served whole(tag + "-whole", v, false);
    engine::Player player;
    static int runs = 0;
    std::vector<double> withPatch, withoutPatch;
    for (auto _ : state) {
        for (int i = 0; i < kRuns; ++i) {
            withPatch.push_back(RunUpdate(player, patched, v, ++runs));
            withoutPatch.push_back(RunUpdate(player, whole, v, ++runs));
        }
    }
    const double fetched =
        v.baseCached ? static_cast<double>(patched.PatchBytes()) : static_cast<double>(v.target.size());
    state.counters["bundle_bytes"] = static_cast<double>(v.target.size());
    state.counters["fetched_bytes"] = fetched;
    state.counters["fetched_pct"] = 100.0 * fetched / static_cast<double>(v.target.size());
    state.counters["patch_s"] = Median(withPatch);
    state.counters["whole_s"] = Median(withoutPatch);
    state.counters["time_ratio"] = Median(withPatch) / Median(withoutPatch);
}

}  // namespace

BENCHMARK_CAPTURE(Case, TextEntryChanged4MiB, TextChanged, "text")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Case, OneOf20EntriesReplaced4MiB, EntryReplaced, "entry")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Case, NewBundleNoBase4MiB, NoBase, "new")->Iterations(1)->Unit(benchmark::kSecond);
