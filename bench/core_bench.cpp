// The frame loop's own cost: component updates, routine resumes and allocations per frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/Player.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "module/ModuleComponents.h"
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

// The same frame with a component type from a shared object (keel_benchmodule), where a logic
// module's components live: the hooks are reached across neighbouring shared objects, as in the
// player. BM_Step_10kComponents above calls into the benchmark program instead.
void BM_Step_10kModuleComponents(benchmark::State& state) {
    Player player;
    for (int i = 0; i < kCount; ++i) SceneObject::Create("o")->AddComponent<keel::bench::ModuleEmpty>();
    player.Step(0.016F);
    for (auto _ : state) player.Step(0.016F);
    state.counters["ns_per_component"] = benchmark::Counter(
        static_cast<double>(kCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Step_10kModuleComponents)->Unit(benchmark::kMicrosecond);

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

struct FarHookA : keel::bench::PlainHook {
    void Update() override { benchmark::ClobberMemory(); }
};
struct FarHookB : keel::bench::PlainHook {
    int calls = 0;
    void Update() override {
        ++calls;
        benchmark::ClobberMemory();
    }
};

// The baseline's calls made from a shared object into types of this program: what the same
// plain virtual calls cost over the distance BM_Step_10kComponents's calls travel.
void BM_Step_10kComponents_BaselineFromASharedObject(benchmark::State& state) {
    std::vector<std::unique_ptr<keel::bench::PlainHook>> hooks;
    for (int i = 0; i < kCount; ++i) {
        if (i % 2 == 0)
            hooks.push_back(std::make_unique<FarHookA>());
        else
            hooks.push_back(std::make_unique<FarHookB>());
    }
    for (auto _ : state) keel::bench::UpdateAll(hooks);
    state.counters["ns_per_component"] = benchmark::Counter(
        static_cast<double>(kCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Step_10kComponents_BaselineFromASharedObject)->Unit(benchmark::kMicrosecond);

struct Counted : Component {
    int value = 1;
};

// Copies a Ref out of a list and reads through it, for each of 10,000 live components.
void BM_RefCopyResolve(benchmark::State& state) {
    Player player;
    std::vector<Ref<Counted>> refs;
    for (int i = 0; i < kCount; ++i) refs.emplace_back(SceneObject::Create("o")->AddComponent<Counted>());
    for (auto _ : state) {
        int sum = 0;
        for (const Ref<Counted>& stored : refs) {
            Ref<Counted> copy = stored;
            benchmark::DoNotOptimize(copy);
            if (copy) sum += copy->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_ref"] = benchmark::Counter(
        static_cast<double>(kCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RefCopyResolve)->Unit(benchmark::kMicrosecond);

// The same reads through raw pointers to the same components.
void BM_RefCopyResolve_Baseline(benchmark::State& state) {
    Player player;
    std::vector<Counted*> pointers;
    for (int i = 0; i < kCount; ++i) pointers.push_back(SceneObject::Create("o")->AddComponent<Counted>());
    for (auto _ : state) {
        int sum = 0;
        for (Counted* stored : pointers) {
            Counted* copy = stored;
            benchmark::DoNotOptimize(copy);
            if (copy != nullptr) sum += copy->value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["ns_per_ref"] = benchmark::Counter(
        static_cast<double>(kCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RefCopyResolve_Baseline)->Unit(benchmark::kMicrosecond);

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
