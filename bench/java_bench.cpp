// The Java bridge: a call through the JNI backend (embedded JVM; members resolved by reflection on
// every call) beside the same call through the in-process backend, the bridge's own dispatch.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "engine/java/InProcessBridge.h"
#include "engine/java/JniBridge.h"

namespace keel::engine {
namespace {

void BM_JniBridgeStaticCall(benchmark::State& state) {
    JavaBridge& bridge = *JniBridge::Embedded();
    for (auto _ : state) benchmark::DoNotOptimize(bridge.InvokeStatic("java.lang.Math", "max", 3, 4).AsInt());
}

void BM_JniBridgeInstanceCall(benchmark::State& state) {
    JavaBridge& bridge = *JniBridge::Embedded();
    const JavaObject text = bridge.NewObject("java.lang.StringBuilder", "bench");
    for (auto _ : state) benchmark::DoNotOptimize(bridge.Invoke(text, "length").AsInt());
}

void BM_InProcessBridgeStaticCall_Baseline(benchmark::State& state) {
    InProcessBridge bridge;
    InProcessBridge::Class math;
    math.staticMethods["max"] = [](InProcessBridge::Args args) {
        return JavaValue(std::max(args[0].AsInt(), args[1].AsInt()));
    };
    bridge.Register("java.lang.Math", math);
    for (auto _ : state) benchmark::DoNotOptimize(bridge.InvokeStatic("java.lang.Math", "max", 3, 4).AsInt());
}

BENCHMARK(BM_JniBridgeStaticCall);
BENCHMARK(BM_JniBridgeInstanceCall);
BENCHMARK(BM_InProcessBridgeStaticCall_Baseline);

}  // namespace
}  // namespace keel::engine
