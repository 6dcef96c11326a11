#pragma once
// A box collider: Center() and Size() in the node's local space, so the box turns and scales
// with the node.
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/scene/Collider.h"

namespace keel::engine {

class BoxCollider final : public Collider {
public:
    static constexpr std::string_view kTypeName = "BoxCollider";

    Vector3 Center() const { return center_; }
    void SetCenter(Vector3 center) { center_ = center; }
    Vector3 Size() const { return size_; }
    void SetSize(Vector3 size) { size_ = size; }

    std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance) const override;

    // "center", "size" ([x, y, z] each), "enabled".
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

private:
    Vector3 center_;
    Vector3 size_{1, 1, 1};
};

}  // namespace keel::engine
