#pragma once
// The base of the shapes physics ray casts can hit. A collider takes part while it is enabled
// on an active object; its shape follows its node (position, rotation, scale).
#include <limits>
#include <optional>

#include "engine/core/Component.h"
#include "engine/math/Vector.h"
#include "engine/scene/Ray.h"

namespace keel::engine {

class Collider;

struct RaycastHit {
    Vector3 point;
    Vector3 normal;  // unit, facing the ray's side of the surface
    float distance = 0;
    Collider* collider = nullptr;
};

class Collider : public Component {
public:
    // Where the ray first enters this shape within maxDistance (the hit's collider is left for
    // Physics to fill in). A ray that starts inside the shape does not hit it.
    virtual std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const = 0;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace keel::engine
