// Amount formatting per call, each beside fmt::format("{}", x) of the same values (the *_Baseline
// cases): the ratio of the two times is the cost of the game's forms over plain number text.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>
#include <cstdint>

#include "shell/core/Format.h"

namespace {

using keel::UtilsExtend::DotLeft;
using keel::UtilsExtend::NumShow;
using keel::UtilsExtend::NumSplit;

// Every band of the abbreviations, both signs.
constexpr std::array<int64_t, 8> kAmounts{0, 999, 1500, -1999, 1234567, 2500000000, -98765432101, 5000000000000};
constexpr std::array<double, 8> kDecimals{0.5, 3.14159, -2.675, 1234.5678, 0.0049, 99999.995, -0.125, 1e9 + 0.25};

template <typename T, size_t N, typename F>
void Cycle(benchmark::State& state, const std::array<T, N>& values, F&& format) {
    size_t i = 0;
    for (auto _ : state) {
        auto text = format(values[i]);
        benchmark::DoNotOptimize(text);
        i = (i + 1) % N;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NumShow(benchmark::State& s) {
    Cycle(s, kAmounts, [](int64_t v) { return NumShow(v); });
}
void BM_NumShow_Baseline(benchmark::State& s) {
    Cycle(s, kAmounts, [](int64_t v) { return fmt::format("{}", v); });
}
void BM_NumSplit(benchmark::State& s) {
    Cycle(s, kAmounts, [](int64_t v) { return NumSplit(v); });
}
void BM_NumSplit_Baseline(benchmark::State& s) {
    Cycle(s, kAmounts, [](int64_t v) { return fmt::format("{}", v); });
}
void BM_DotLeft(benchmark::State& s) {
    Cycle(s, kDecimals, [](double v) { return DotLeft(v, 2); });
}
void BM_DotLeft_Baseline(benchmark::State& s) {
    Cycle(s, kDecimals, [](double v) { return fmt::format("{}", v); });
}

BENCHMARK(BM_NumShow);
BENCHMARK(BM_NumShow_Baseline);
BENCHMARK(BM_NumSplit);
BENCHMARK(BM_NumSplit_Baseline);
BENCHMARK(BM_DotLeft);
BENCHMARK(BM_DotLeft_Baseline);

}  // namespace
