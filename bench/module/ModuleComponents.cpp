#include "module/ModuleComponents.h"

#include <benchmark/benchmark.h>

namespace keel::bench {

void ModuleEmpty::Update() { benchmark::ClobberMemory(); }

ModuleEmpty* AddModuleEmpty(engine::SceneObject& object) { return object.AddComponent<ModuleEmpty>(); }

void UpdateAll(const std::vector<std::unique_ptr<PlainHook>>& hooks) {
    for (const auto& hook : hooks) hook->Update();
}

}  // namespace keel::bench
