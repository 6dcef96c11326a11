/*
 * Intersects a ray with a sphere in world space by solving the quadratic for the distance along
 * the ray, and reads and writes the collider's fields as JSON. The formula leaves out the squared
 * length of the direction, so it needs the unit direction that Ray's constructor makes.
 */
#include "engine/scene/SphereCollider.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/core/Node.h"
#include "engine/scene/SceneFields.h"

namespace keel::engine {

std::optional<RaycastHit> SphereCollider::Raycast(const Ray& ray, float maxDistance) const {
    const Node& node = GetNode();
    const Vector3 center = node.TransformPoint(center_);
    const Vector3 scale = node.LossyScale();
    // Absolute values keep the radius positive under mirrored (negative) scales.
    const float radius = std::fabs(radius_) * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});

    const Vector3 offset = ray.origin - center;
    const float along = Vector3::Dot(offset, ray.direction);
    const float outside = offset.SqrMagnitude() - radius * radius;
    if (outside < 0) return std::nullopt;               // starts inside
    if (along > 0 && outside > 0) return std::nullopt;  // points away
    // For an origin 5 before the centre and radius 1, along is -5, outside is 24 and the
    // discriminant 1, so the distance is 5 - 1 = 4.
    const float discriminant = along * along - outside;
    if (discriminant < 0) return std::nullopt;
    // The smaller root is the entry point; the clamp makes an origin exactly on the surface hit at
    // 0.
    const float distance = std::max(0.0F, -along - std::sqrt(discriminant));
    if (distance > maxDistance) return std::nullopt;
    const Vector3 point = ray.GetPoint(distance);
    return RaycastHit{point, (point - center).Normalized(), distance};
}

void SphereCollider::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadVector3(fields, kTypeName, "center", center_);
    fields::ReadFloat(fields, kTypeName, "radius", radius_);
    fields::ReadEnabled(fields, kTypeName, *this);
}

nlohmann::json SphereCollider::Serialize() const {
    return {{"center", fields::ToJson(center_)}, {"radius", radius_}, {"enabled", Enabled()}};
}

}  // namespace keel::engine
