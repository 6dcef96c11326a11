// Easing dispatch and tween stepping costs, each beside a baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Player.h"
#include "shell/tween/Ease.h"
#include "shell/tween/Tween.h"
#include "shell/tween/TweenState.h"
#include "support/AllocCounter.h"

namespace {

using keel::MyTween::Ease;

// Both curve benchmarks divide by this count, so it has to equal the number of calls each makes
// per iteration. The loop in BM_Smooth_AllTypes also casts 0 to kCurves - 1 to Ease::EaseType,
// which needs the enum values to run from 0 without gaps.
constexpr int kCurves = Ease::kTypeCount;
// Progress values cycled through, so the curves see both halves and the end.
constexpr std::array<float, 8> kProgress = {0.05F, 0.2F, 0.35F, 0.5F, 0.65F, 0.8F, 0.95F, 1.02F};

// Call this after the timed loop, because state.iterations() is 0 before it starts. kIsRate
// divides the number of calls by the elapsed time and kInvert turns that into seconds per call:
// 1,000 iterations of 31 calls in 310 microseconds show as 10n.
void PerCall(benchmark::State& state, int callsPerIteration) {
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()) * callsPerIteration,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Ease::Smooth over all 31 types, one call each per iteration.
void BM_Smooth_AllTypes(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        // The index carries over between iterations: iteration 0 takes 0.05, iteration 7 takes
        // 1.02 (past the end) and iteration 8 starts again at 0.05. All curves of one iteration
        // share the same progress.
        const float p = kProgress[i++ % kProgress.size()];
        for (int t = 0; t < kCurves; ++t) {
            // Without DoNotOptimize the compiler could drop a call whose result nobody reads.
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
        // The end points and the progress sequence match BM_Smooth_AllTypes, so that the two
        // figures differ by the dispatch on the type; change them in both places together.
        const float a = -3.0F;
        const float b = 5.0F;
        // One line per curve, 31 in all. A type added to the enum raises kCurves, so it needs a
        // line here too, or per_call comes out too low.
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

constexpr int kTweens = 10'000;

// The lerp every benchmarked tween uses: ease a float into its slot.
std::function<void(keel::MyTween::TweenState&)> FloatLerp(float* slot) {
    // The lambda keeps the bare pointer, so the float must stay at its address for as long as the
    // lerp can run. Both ends of the tween must be floats, since std::get<float> reads them by
    // type.
    return [slot](keel::MyTween::TweenState& s) {
        *slot = Ease::Smooth(std::get<float>(s.StartState), std::get<float>(s.EndState), s.CurTime / s.TweenTime,
                             s.easeType);
    };
}

// per_tween is seconds per tween per step, worked out as in PerCall. allocs_per_step is an average
// over the whole run: 500 allocations in 1,000 steps give 0.5.
void PerTween(benchmark::State& state, uint64_t allocations) {
    state.counters["per_tween"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTweens,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}

// One per-frame step of the Tween singleton over 10,000 running float tweens.
void BM_TweenStep_10k(benchmark::State& state) {
    keel::engine::Player player;
    // Sized once up front and never grown, because the lerps hold the addresses of its elements
    // and a reallocation would move them.
    std::vector<float> values(kTweens);
    for (int i = 0; i < kTweens; ++i) {
        // The length of 1e9 is far beyond what steps of 1/60 reach in a run, so the tweens keep
        // running and every iteration does the same work.
        keel::MyTween::TweenState::Create(0.0F, 1.0F, 1e9F, 0, false)
            ->SetLerp(FloatLerp(&values[i]))
            .SetEaseType(Ease::EaseType::QuadOut);
    }
    player.Step(1.0F / 60);  // sets the frame time that the steps below advance by
    keel::MyTween::Tween& tween = keel::MyTween::Tween::Instance();
    // Opened after the setup and the first step, so that creating the tweens is not counted as a
    // cost of stepping them.
    const keel::bench::AllocationScope allocations;
    for (auto _ : state) {
        // Updates the singleton directly instead of through player.Step, which keeps the rest of
        // the frame's work out of the timing.
        tween.Update();
        benchmark::DoNotOptimize(values.data());
    }
    PerTween(state, allocations.Count());
}
BENCHMARK(BM_TweenStep_10k);

// The same lerps called in a plain loop through std::function.
void BM_TweenStep_10k_Baseline(benchmark::State& state) {
    keel::engine::Player player;
    std::vector<float> values(kTweens);
    std::vector<std::shared_ptr<keel::MyTween::TweenState>> states;
    std::vector<std::function<void(keel::MyTween::TweenState&)>> lerps;
    for (int i = 0; i < kTweens; ++i) {
        states.push_back(keel::MyTween::TweenState::Create(0.0F, 1.0F, 1e9F, 0, false));
        states.back()->SetEaseType(Ease::EaseType::QuadOut);
        // Kept beside the state instead of being passed to SetLerp, so the loop below calls it
        // with no help from the Tween singleton.
        lerps.push_back(FloatLerp(&values[i]));
    }
    const keel::bench::AllocationScope allocations;
    for (auto _ : state) {
        for (int i = 0; i < kTweens; ++i) {
            // The player is not stepped here, so the time is advanced by hand, by the same 1/60,
            // before the lerp reads it.
            states[i]->CurTime += 1.0F / 60;
            lerps[i](*states[i]);
        }
        benchmark::DoNotOptimize(values.data());
    }
    PerTween(state, allocations.Count());
}
BENCHMARK(BM_TweenStep_10k_Baseline);

}  // namespace
