// UpdateManifest read and write of a 10,000-entry manifest, beside nlohmann::json parsing and
// dumping the same text into an unordered document (the baseline). Goal: parse under 20 ms,
// write under 10 ms.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "shell/startup/UpdateManifest.h"

namespace {

// One manifest and its JSON text are built on first use and then shared by all the benchmarks.
// Both parsers therefore read identical bytes, and both writers start from the same entries. Every
// throughput figure is based on the length of that text, which keeps the rates comparable.
constexpr int kEntries = 10000;

const keel::UpdateManifest& Manifest() {
    static const keel::UpdateManifest manifest = [] {
        keel::UpdateManifest m;
        m.Version = 42;
        // Items holds no map until emplace creates one, so this must come before reserve and the
        // inserts.
        m.Items.emplace();
        m.Items->reserve(kEntries);
        // The entries are the same on every run. The hash is taken from the name, the product
        // wraps at 32 bits (i = 2 gives 1,013,904,226), and the last number runs from 1,000,000 to
        // 1,009,999.
        for (int i = 0; i < kEntries; ++i) {
            const std::string name = "bundle_" + std::to_string(i) + "_p";
            const auto hash = keel::engine::Hash128::OfContent(name).ToString();
            (*m.Items)[name] = {name, hash, static_cast<uint32_t>(i) * 2654435761u, 1000000 + i};
        }
        return m;
    }();
    return manifest;
}

const std::string& Text() {
    static const std::string text = Manifest().ToJson();
    return text;
}

void BM_UpdateManifest_Parse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(keel::UpdateManifest::FromJson(Text()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_UpdateManifest_Parse)->Unit(benchmark::kMillisecond);

void BM_UpdateManifest_Parse_Baseline(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(Text()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_UpdateManifest_Parse_Baseline)->Unit(benchmark::kMillisecond);

void BM_UpdateManifest_Write(benchmark::State& state) {
    // Serialises afresh each time; the cached Text serves only for the byte count.
    for (auto _ : state) benchmark::DoNotOptimize(Manifest().ToJson());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_UpdateManifest_Write)->Unit(benchmark::kMillisecond);

void BM_UpdateManifest_Write_Baseline(benchmark::State& state) {
    // Parsed before the loop, so only dump is timed.
    const auto document = nlohmann::json::parse(Text());
    for (auto _ : state) benchmark::DoNotOptimize(document.dump());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Text().size()));
}
BENCHMARK(BM_UpdateManifest_Write_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace
