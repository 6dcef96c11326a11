// The frame loop's own cost: component updates, routine resumes and allocations per frame. The
// component frames and their baselines are repeated (median and spread reported), and one
// benchmark times a frame and its baseline in turn to give their ratio directly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/Player.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "module/ModuleComponents.h"
#include "support/AllocCounter.h"
#include "support/Repetitions.h"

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

// The frames' component types, outside the anonymous namespace for the same reason: a logic
// module's types are open to derivation, so the frame's calls stay virtual calls.
namespace keel::bench_components {
using engine::Component;
struct Empty : Component {
    void Update() override { benchmark::ClobberMemory(); }
};
// Two types in turn, as the baseline's PlainA and PlainB.
struct EmptyA : Component {
    void Update() override { benchmark::ClobberMemory(); }
};
struct EmptyB : Component {
    int calls = 0;
    void Update() override {
        ++calls;
        benchmark::ClobberMemory();
    }
};
}  // namespace keel::bench_components

namespace {

using namespace keel::engine;
using namespace keel::bench_baseline;
using namespace keel::bench_components;

constexpr int kCount = 10'000;

// Time per component (the inverse of a rate), shown with its unit.
void PerComponent(benchmark::State& state) {
    state.counters["ns_per_component"] = benchmark::Counter(
        static_cast<double>(kCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::vector<std::unique_ptr<Plain>> PlainItems() {
    std::vector<std::unique_ptr<Plain>> items;
    for (int i = 0; i < kCount; ++i) {
        if (i % 2 == 0)
            items.push_back(std::make_unique<PlainA>());
        else
            items.push_back(std::make_unique<PlainB>());
    }
    return items;
}

template <class AddOne>
void StepOver10k(benchmark::State& state, AddOne addOne) {
    Player player;
    for (int i = 0; i < kCount; ++i) addOne(*SceneObject::Create("o"), i);
    player.Step(0.016F);
    for (auto _ : state) player.Step(0.016F);
    PerComponent(state);
}

// One Step over 10,000 active components with an empty Update.
void BM_Step_10kComponents(benchmark::State& state) {
    StepOver10k(state, [](SceneObject& o, int) { o.AddComponent<Empty>(); });
}
BENCHMARK(BM_Step_10kComponents)->Unit(benchmark::kMicrosecond)->Apply(keel::bench::Repeated);

// The same with two component types in turn, so that every component begins a run of its own.
void BM_Step_10kComponentsOfTwoTypesInTurn(benchmark::State& state) {
    StepOver10k(state, [](SceneObject& o, int i) {
        if (i % 2 == 0)
            o.AddComponent<EmptyA>();
        else
            o.AddComponent<EmptyB>();
    });
}
BENCHMARK(BM_Step_10kComponentsOfTwoTypesInTurn)->Unit(benchmark::kMicrosecond)->Apply(keel::bench::Repeated);

// The same frame with a component type from a shared object (keel_benchmodule), where a logic
// module's components live, added by that shared object's code as a module adds its own: the
// frame loop in keel_engine reaches code across neighbouring shared objects, as in the player.
void BM_Step_10kModuleComponents(benchmark::State& state) {
    StepOver10k(state, [](SceneObject& o, int) { keel::bench::AddModuleEmpty(o); });
}
BENCHMARK(BM_Step_10kModuleComponents)->Unit(benchmark::kMicrosecond)->Apply(keel::bench::Repeated);

// The module's type added by the benchmark program instead: the pass then runs code of the
// program that calls the module's Update through the symbol table, for every component.
void BM_Step_10kModuleComponentsAddedByTheProgram(benchmark::State& state) {
    StepOver10k(state, [](SceneObject& o, int) { o.AddComponent<keel::bench::ModuleEmpty>(); });
}
BENCHMARK(BM_Step_10kModuleComponentsAddedByTheProgram)->Unit(benchmark::kMicrosecond)->Apply(keel::bench::Repeated);

void BM_Step_10kComponents_Baseline(benchmark::State& state) {
    const std::vector<std::unique_ptr<Plain>> items = PlainItems();
    for (auto _ : state)
        for (const auto& p : items) p->Update();
    PerComponent(state);
}
BENCHMARK(BM_Step_10kComponents_Baseline)->Unit(benchmark::kMicrosecond)->Apply(keel::bench::Repeated);

// BM_Step_10kComponents and its baseline timed in turn within each iteration, so that both see
// the same machine at the same moment; "ratio" is the Step's time over the plain calls' time.
void BM_Step_10kComponents_RatioToBaseline(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Player player;
    for (int i = 0; i < kCount; ++i) SceneObject::Create("o")->AddComponent<Empty>();
    player.Step(0.016F);
    const std::vector<std::unique_ptr<Plain>> items = PlainItems();
    Clock::duration stepTime{};
    Clock::duration plainTime{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        player.Step(0.016F);
        const auto t1 = Clock::now();
        for (const auto& p : items) p->Update();
        const auto t2 = Clock::now();
        stepTime += t1 - t0;
        plainTime += t2 - t1;
    }
    state.counters["ratio"] =
        std::chrono::duration<double>(stepTime).count() / std::chrono::duration<double>(plainTime).count();
}
BENCHMARK(BM_Step_10kComponents_RatioToBaseline)->Unit(benchmark::kMicrosecond)->Apply(keel::bench::Repeated);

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
// plain virtual calls cost over the distance from keel_engine to the program's code.
void BM_Step_10kComponents_BaselineFromASharedObject(benchmark::State& state) {
    std::vector<std::unique_ptr<keel::bench::PlainHook>> hooks;
    for (int i = 0; i < kCount; ++i) {
        if (i % 2 == 0)
            hooks.push_back(std::make_unique<FarHookA>());
        else
            hooks.push_back(std::make_unique<FarHookB>());
    }
    for (auto _ : state) keel::bench::UpdateAll(hooks);
    PerComponent(state);
}
BENCHMARK(BM_Step_10kComponents_BaselineFromASharedObject)->Unit(benchmark::kMicrosecond)->Apply(keel::bench::Repeated);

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
