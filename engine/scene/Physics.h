#pragma once
// Ray casts against the enabled colliders of the running scene. The nearest hit wins; a tie goes
// to the collider enabled first. Main thread only.
#include <limits>
#include <optional>
#include <vector>

#include "engine/scene/Collider.h"
#include "engine/scene/Ray.h"

namespace keel::engine {

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // The nearest hit within maxDistance; nothing for a ray without direction.
    static std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = kInfinity);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity);
    // Every collider the ray hits within maxDistance, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity);
};

}  // namespace keel::engine
