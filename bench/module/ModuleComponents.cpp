#include "module/ModuleComponents.h"

#include <benchmark/benchmark.h>

namespace keel::bench {

void ModuleEmpty::Update() { benchmark::ClobberMemory(); }

void UpdateAll(const std::vector<std::unique_ptr<PlainHook>>& hooks) {
    for (const auto& hook : hooks) hook->Update();
}

}  // namespace keel::bench
