#pragma once
// The engine's uniform generator, shared by the whole process and seedable for tests.
#include <cstdint>

namespace keel::engine {

class Random {
public:
    // An integer in [min, max); min when max <= min.
    static int Range(int min, int max);
    // A float in [min, max] (either order).
    static float Range(float min, float max);
    // A float in [0, 1].
    static float Value() { return Range(0.0F, 1.0F); }
    static void InitState(uint32_t seed);
};

}  // namespace keel::engine
