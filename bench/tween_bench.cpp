// Easing dispatch and tween stepping costs, each beside a baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <array>

#include "shell/tween/Ease.h"

namespace {

using keel::MyTween::Ease;

constexpr int kCurves = Ease::kTypeCount;
// Progress values cycled through, so the curves see both halves and the end.
constexpr std::array<float, 8> kProgress = {0.05F, 0.2F, 0.35F, 0.5F, 0.65F, 0.8F, 0.95F, 1.02F};

void PerCall(benchmark::State& state, int callsPerIteration) {
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * callsPerIteration,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Ease::Smooth over all 31 types, one call each per iteration.
void BM_Smooth_AllTypes(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        const float p = kProgress[i++ % kProgress.size()];
        for (int t = 0; t < kCurves; ++t) {
            benchmark::DoNotOptimize(Ease::Smooth(-3.0F, 5.0F, p, static_cast<Ease::EaseType>(t)));
        }
    }
    PerCall(state, kCurves);
}
BENCHMARK(BM_Smooth_AllTypes);

// The same 31 curves, each called directly by name.
void BM_Smooth_AllTypes_Baseline(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        const float p = kProgress[i++ % kProgress.size()];
        const float a = -3.0F;
        const float b = 5.0F;
        benchmark::DoNotOptimize(Ease::Liner(a, b, p));
        benchmark::DoNotOptimize(Ease::QuadIn(a, b, p));
        benchmark::DoNotOptimize(Ease::QuadOut(a, b, p));
        benchmark::DoNotOptimize(Ease::QuadBoth(a, b, p));
        benchmark::DoNotOptimize(Ease::CubicIn(a, b, p));
        benchmark::DoNotOptimize(Ease::CubicOut(a, b, p));
        benchmark::DoNotOptimize(Ease::CubicBoth(a, b, p));
        benchmark::DoNotOptimize(Ease::QuartIn(a, b, p));
        benchmark::DoNotOptimize(Ease::QuartOut(a, b, p));
        benchmark::DoNotOptimize(Ease::QuartBoth(a, b, p));
        benchmark::DoNotOptimize(Ease::QuintIn(a, b, p));
        benchmark::DoNotOptimize(Ease::QuintOut(a, b, p));
        benchmark::DoNotOptimize(Ease::QuintBoth(a, b, p));
        benchmark::DoNotOptimize(Ease::SineIn(a, b, p));
        benchmark::DoNotOptimize(Ease::SineOut(a, b, p));
        benchmark::DoNotOptimize(Ease::SineBoth(a, b, p));
        benchmark::DoNotOptimize(Ease::ExpoIn(a, b, p));
        benchmark::DoNotOptimize(Ease::ExpoOut(a, b, p));
        benchmark::DoNotOptimize(Ease::ExpoBoth(a, b, p));
        benchmark::DoNotOptimize(Ease::CircIn(a, b, p));
        benchmark::DoNotOptimize(Ease::CircOut(a, b, p));
        benchmark::DoNotOptimize(Ease::CircBoth(a, b, p));
        benchmark::DoNotOptimize(Ease::ElasticIn(a, b, p));
        benchmark::DoNotOptimize(Ease::ElasticOut(a, b, p));
        benchmark::DoNotOptimize(Ease::ElasticBoth(a, b, p));
        benchmark::DoNotOptimize(Ease::BackIn(a, b, p));
        benchmark::DoNotOptimize(Ease::BackOut(a, b, p));
        benchmark::DoNotOptimize(Ease::BackBoth(a, b, p));
        benchmark::DoNotOptimize(Ease::BounceOut(a, b, p));
        benchmark::DoNotOptimize(Ease::BounceIn(a, b, p));
        benchmark::DoNotOptimize(Ease::BounceBoth(a, b, p));
    }
    PerCall(state, kCurves);
}
BENCHMARK(BM_Smooth_AllTypes_Baseline);

}  // namespace
