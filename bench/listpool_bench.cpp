// UtilsExtend::ListPool<int>: one Get and one Release of a warm list, against the same hand-over
// of a list through a plain std::vector slot (no pool, no atomics) as the baseline.
#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "shell/core/ListPool.h"

namespace {

using keel::UtilsExtend::ListPool;

void BM_ListPool_GetRelease(benchmark::State& state) {
    ListPool<int>::Release(std::vector<int>(64));
    for (auto _ : state) {
        std::vector<int> list = ListPool<int>::Get();
        list.push_back(1);
        benchmark::DoNotOptimize(list.data());
        ListPool<int>::Release(std::move(list));
    }
}

void BM_ListPool_GetRelease_Baseline(benchmark::State& state) {
    std::vector<int> slot(64);
    for (auto _ : state) {
        std::vector<int> list = std::move(slot);
        list.push_back(1);
        benchmark::DoNotOptimize(list.data());
        list.clear();
        slot = std::move(list);
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_ListPool_GetRelease_Baseline);
BENCHMARK(BM_ListPool_GetRelease);
