#pragma once
// A sphere collider: Center() in the node's local space, Radius() scaled by the largest of the
// node's world scale factors (a sphere stays round).
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/scene/Collider.h"

namespace keel::engine {

class SphereCollider final : public Collider {
public:
    static constexpr std::string_view kTypeName = "SphereCollider";

    Vector3 Center() const { return center_; }
    void SetCenter(Vector3 center) { center_ = center; }
    float Radius() const { return radius_; }
    void SetRadius(float radius) { radius_ = radius; }

    std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const override;

    // "center" [x, y, z], "radius", "enabled".
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

private:
    Vector3 center_;
    float radius_ = 0.5F;
};

}  // namespace keel::engine
