/*
 * Serves random numbers from one generator, created and seeded from random_device on first use.
 * Its mutex is held for each draw and reseed, so threads can share it.
 */
#include "engine/core/Random.h"

#include <mutex>
#include <random>

namespace keel::engine {
namespace {

struct Generator {
    std::mutex mutex;
    std::mt19937 engine{std::random_device{}()};
};

Generator& Shared() {
    static Generator g;
    return g;
}

}  // namespace

int Random::Range(int min, int max) {
    // An empty range draws nothing and leaves the sequence where it was. It also means max - 1
    // below can neither overflow nor fall under min.
    if (max <= min) return min;
    Generator& g = Shared();
    std::lock_guard lock(g.mutex);
    return std::uniform_int_distribution<int>(min, max - 1)(g.engine);
}

float Random::Range(float min, float max) {
    if (max < min) std::swap(min, max);
    Generator& g = Shared();
    std::lock_guard lock(g.mutex);
    // Scales one draw to 0 through 1, both ends included: for the range 2 to 6, a unit of 0.25
    // gives 3.
    const float unit = static_cast<float>(g.engine() - std::mt19937::min()) /
                       static_cast<float>(std::mt19937::max() - std::mt19937::min());
    return min + (max - min) * unit;
}

void Random::InitState(uint32_t seed) {
    Generator& g = Shared();
    std::lock_guard lock(g.mutex);
    g.engine.seed(seed);
}

}  // namespace keel::engine
