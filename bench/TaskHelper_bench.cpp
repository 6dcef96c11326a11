// The frame task scheduler's step with 100,000 tasks: all one-shot and due in the same step, and
// all repeating and not yet due; each beside calling 100,000 empty std::function callbacks in a
// loop. allocs_per_step counts the heap allocations inside the timed steps (the goal is 0).
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "shell/frame/TaskHelper.h"
#include "support/AllocCounter.h"

namespace {

using keel::TaskHelper;

// Each scheduler benchmark fills TaskHelper, times RunTasks alone and then checks how many tasks
// remain, so that a step which did the wrong work is reported as an error. TaskHelper's state is
// static and shared by the benchmarks, which is why they reset it before and after. One-shots are
// used up by a step and must be added again for every iteration; repeating tasks are added once
// and stay.
constexpr int kTasks = 100'000;

void Report(benchmark::State& state, uint64_t allocations) {
    state.counters["allocs_per_step"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
    // Inverting the rate gives time per task: a 1 ms step over 100,000 tasks shows as 10 ns.
    state.counters["ns_per_task"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTasks * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TaskStepOneShotsDue_Baseline(benchmark::State& state) {
    std::vector<std::function<void()>> callbacks(kTasks, [] {});
    uint64_t allocations = 0;
    for (auto _ : state) {
        const keel::bench::AllocationScope scope;
        for (auto& callback : callbacks) callback();
        benchmark::ClobberMemory();
        allocations += scope.Count();
    }
    Report(state, allocations);
}

void BM_TaskStepOneShotsDue(benchmark::State& state) {
    TaskHelper::Reset();
    uint64_t allocations = 0;
    for (auto _ : state) {
        // Adding the tasks stays outside both the timer and the allocation scope, so neither
        // figure includes the cost of NewTask.
        state.PauseTiming();
        for (int i = 0; i < kTasks; ++i) TaskHelper::NewTask(0, [] {});
        state.ResumeTiming();
        const keel::bench::AllocationScope scope;
        TaskHelper::RunTasks(1.0);
        allocations += scope.Count();
    }
    // Anything left means that some one-shots did not run and the timing covers less than kTasks.
    if (TaskHelper::TaskCount() != 0) state.SkipWithError("tasks left after their step");
    Report(state, allocations);
    TaskHelper::Reset();
}

void BM_TaskStepRepeatingNotDue(benchmark::State& state) {
    TaskHelper::Reset();
    for (int i = 0; i < kTasks; ++i) TaskHelper::NewRoundTask(60'000, [](TaskHelper::GameTaskCell&) {});
    uint64_t allocations = 0;
    for (auto _ : state) {
        const keel::bench::AllocationScope scope;
        TaskHelper::RunTasks(1.0);
        allocations += scope.Count();
    }
    // The reverse of the one-shot check: every task must still be there after all the steps.
    if (TaskHelper::TaskCount() != kTasks) state.SkipWithError("repeating tasks lost");
    Report(state, allocations);
    TaskHelper::Reset();
}

}  // namespace

BENCHMARK(BM_TaskStepOneShotsDue_Baseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TaskStepOneShotsDue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TaskStepRepeatingNotDue)->Unit(benchmark::kMicrosecond);
