// BetterList<int>::Add a million times against std::vector<int>::push_back, counting the heap
// allocations per run: once the pool is warm, BetterList should make none.
#include <benchmark/benchmark.h>

#include <vector>

#include "shell/core/BetterList.h"
#include "support/AllocCounter.h"

namespace {

constexpr int kCount = 1'000'000;

void FillBetterList() {
    keel::BetterList<int> list;
    for (int i = 0; i < kCount; ++i) list.Add(i);
    benchmark::DoNotOptimize(list.buffer.data.get());
    benchmark::ClobberMemory();
    list.Release();
}

// The growth is what is measured, so no reserve.
void FillVector() {
    std::vector<int> list;
    // NOLINTNEXTLINE(performance-inefficient-vector-operation)
    for (int i = 0; i < kCount; ++i) list.push_back(i);
    benchmark::DoNotOptimize(list.data());
    benchmark::ClobberMemory();
}

// push_back into a vector that kept its storage from the last run: the per-element cost alone.
void RefillVector() {
    static std::vector<int> list;
    list.clear();
    for (int i = 0; i < kCount; ++i) list.push_back(i);
    benchmark::DoNotOptimize(list.data());
    benchmark::ClobberMemory();
}

template <void (*Fill)()>
void Run(benchmark::State& state) {
    Fill();  // warms the pool: every growth length now has a spare array
    const keel::bench::AllocationScope allocations;
    for (auto _ : state) Fill();
    state.counters["allocs_per_run"] =
        benchmark::Counter(static_cast<double>(allocations.Count()), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_BetterListAdd(benchmark::State& state) { Run<FillBetterList>(state); }
void BM_BetterListAdd_Baseline(benchmark::State& state) { Run<FillVector>(state); }
void BM_BetterListAdd_WarmVectorBaseline(benchmark::State& state) { Run<RefillVector>(state); }

}  // namespace

BENCHMARK(BM_BetterListAdd_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BetterListAdd_WarmVectorBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BetterListAdd)->Unit(benchmark::kMicrosecond);
