/*
 * Intersects world rays with a box that may be turned and scaled by its node. Raycast carries the
 * ray into the node's local space, where the box is axis-aligned, narrows the stretch of ray
 * inside the three pairs of faces, and takes the point and normal back to world space. The box is
 * read from the node on each call, so nothing needs refreshing when the node moves.
 */
#include "engine/scene/BoxCollider.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/core/Node.h"
#include "engine/scene/SceneFields.h"

namespace keel::engine {
namespace {

float Axis(Vector3 v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

std::optional<RaycastHit> BoxCollider::Raycast(const Ray& ray, float maxDistance) const {
    // In the box's local space the world distance t still runs linearly along the ray, so the
    // slab test there gives world distances directly.
    const Node& node = GetNode();
    const Vector3 origin = node.InverseTransformPoint(ray.origin);
    // Subtracting two transformed points cancels the translation but keeps the scale. Do not
    // normalize it: with node scale 2, a unit ray along x from -5 becomes origin -2.5, step 0.5,
    // and a box of size 1 is entered at (-0.5 + 2.5) / 0.5 = 4, the world distance.
    const Vector3 step = node.InverseTransformPoint(ray.origin + ray.direction) - origin;
    // A negative size describes the same box as its positive counterpart.
    const Vector3 half{std::fabs(size_.x) / 2, std::fabs(size_.y) / 2, std::fabs(size_.z) / 2};
    float enter = -std::numeric_limits<float>::infinity();
    float exit = std::numeric_limits<float>::infinity();
    int enterAxis = -1;
    for (int axis = 0; axis < 3; ++axis) {
        const float o = Axis(origin, axis) - Axis(center_, axis);
        const float d = Axis(step, axis);
        const float h = Axis(half, axis);
        // A ray parallel to these faces either misses outright or is not limited by this axis;
        // dividing by d would be meaningless.
        if (d == 0) {
            if (o < -h || o > h) return std::nullopt;
            continue;
        }
        float t0 = (-h - o) / d;
        float t1 = (h - o) / d;
        if (t0 > t1) std::swap(t0, t1);
        // The last pair of faces to be entered is the one actually hit, so its axis gives the
        // normal.
        if (t0 > enter) {
            enter = t0;
            enterAxis = axis;
        }
        exit = std::min(exit, t1);
    }
    // A negative entry means the box is behind the ray or around its start; entry after exit means
    // the ray passes by. No axis is set when the step is zero on all three.
    if (enterAxis < 0 || enter < 0 || enter > exit || enter > maxDistance) return std::nullopt;

    // The face normal goes back to world space through the inverse transpose of the scale.
    const Vector3 scale = node.LossyScale();
    // Moving towards +axis meets the low face, whose normal points to -axis.
    const float sign = Axis(step, enterAxis) > 0 ? -1.0F : 1.0F;
    Vector3 normal;
    if (enterAxis == 0) normal.x = sign / (scale.x == 0 ? 1 : scale.x);
    if (enterAxis == 1) normal.y = sign / (scale.y == 0 ? 1 : scale.y);
    if (enterAxis == 2) normal.z = sign / (scale.z == 0 ? 1 : scale.z);
    return RaycastHit{ray.GetPoint(enter), (node.Rotation() * normal).Normalized(), enter};
}

void BoxCollider::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadVector3(fields, kTypeName, "center", center_);
    fields::ReadVector3(fields, kTypeName, "size", size_);
    fields::ReadEnabled(fields, kTypeName, *this);
}

nlohmann::json BoxCollider::Serialize() const {
    return {{"center", fields::ToJson(center_)}, {"size", fields::ToJson(size_)}, {"enabled", Enabled()}};
}

}  // namespace keel::engine
