#include "module/ModuleComponents.h"

#include <benchmark/benchmark.h>

namespace keel::bench {

void ModuleEmpty::Update() { benchmark::ClobberMemory(); }

}  // namespace keel::bench
