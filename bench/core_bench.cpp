// The frame loop's own cost: component updates, routine resumes and allocations per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "support/AllocCounter.h"

// Baseline types for plain virtual calls through a vector of pointers. Outside the anonymous
// namespace, so the compiler cannot see a closed hierarchy and devirtualise the calls.
namespace keel::bench_baseline {
struct Plain {
    virtual ~Plain() = default;
    virtual void Update() = 0;
};
struct PlainA : Plain {
    void Update() override { benchmark::ClobberMemory(); }
};
struct PlainB : Plain {
    int calls = 0;
    void Update() override {
        ++calls;
        benchmark::ClobberMemory();
    }
};
}  // namespace keel::bench_baseline

namespace {

using namespace keel::engine;
using namespace keel::bench_baseline;

constexpr int kCount = 10'000;

struct Empty : Component {
    void Update() override { benchmark::ClobberMemory(); }
};

// One Step over 10,000 active components with an empty Update.
void BM_Step_10kComponents(benchmark::State& state) {
    Player player;
    for (int i = 0; i < kCount; ++i) SceneObject::Create("o")->AddComponent<Empty>();
    player.Step(0.016F);
    for (auto _ : state) player.Step(0.016F);
    state.counters["ns_per_component"] = benchmark::Counter(
        static_cast<double>(kCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Step_10kComponents)->Unit(benchmark::kMicrosecond);

void BM_Step_10kComponents_Baseline(benchmark::State& state) {
    std::vector<std::unique_ptr<Plain>> items;
    for (int i = 0; i < kCount; ++i) {
        if (i % 2 == 0)
            items.push_back(std::make_unique<PlainA>());
        else
            items.push_back(std::make_unique<PlainB>());
    }
    for (auto _ : state)
        for (auto& p : items) p->Update();
    state.counters["ns_per_component"] = benchmark::Counter(
        static_cast<double>(kCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Step_10kComponents_Baseline)->Unit(benchmark::kMicrosecond);

Routine Ticker() {
    for (;;) co_await NextFrame{};
}

// One Step resuming 10,000 routines waiting for the next frame (no components).
void BM_Step_10kRoutines(benchmark::State& state) {
    Player player;
    for (int i = 0; i < kCount; ++i) Routines::Start(Ticker());
    player.Step(0.016F);
    for (auto _ : state) player.Step(0.016F);
    state.counters["ns_per_resume"] = benchmark::Counter(
        static_cast<double>(kCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Step_10kRoutines)->Unit(benchmark::kMicrosecond);

// Allocations made by steady-state frames with components and routines running.
void BM_Step_Allocations(benchmark::State& state) {
    Player player;
    for (int i = 0; i < 1000; ++i) {
        SceneObject* o = SceneObject::Create("o");
        o->AddComponent<Empty>();
        Routines::Start(Ticker());
    }
    player.Step(0.016F);
    player.Step(0.016F);
    keel::bench::AllocationScope scope;
    int64_t frames = 0;
    for (auto _ : state) {
        player.Step(0.016F);
        ++frames;
    }
    state.counters["allocs_per_step"] = static_cast<double>(scope.Count()) / static_cast<double>(frames);
}
BENCHMARK(BM_Step_Allocations)->Unit(benchmark::kMicrosecond);

}  // namespace
