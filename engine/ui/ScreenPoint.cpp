/*
 * Finds where a screen point falls on a UI rectangle: the ray through the point is cut with the
 * rectangle's plane, the hit is taken into local space, and that is compared with the edges. Each
 * step passes on the empty result of the one before.
 */
#include "engine/ui/ScreenPoint.h"

#include <cmath>

#include "engine/core/Node.h"
#include "engine/ui/CameraRay.h"
#include "engine/ui/UIRect.h"

namespace keel::engine::ScreenPoint {

std::optional<Vector3> ToWorldPointInRectangle(const UIRect& rect, Vector2 screenPoint, const Camera* camera) {
    rect.Refresh();
    const Node& node = rect.GetNode();
    const Vector3 normal = node.Rotation() * Vector3{0, 0, 1};
    const auto [origin, direction] = ui_detail::RayThrough(screenPoint, camera);
    const float facing = Vector3::Dot(direction, normal);
    // A ray this close to parallel would make the division below blow up.
    if (std::fabs(facing) < 1e-6F) return std::nullopt;
    // For a ray from z = 0 along +z and an unrotated rectangle at z = 5, this is 5 / 1 = 5.
    const float t = Vector3::Dot(node.Position() - origin, normal) / facing;
    return origin + direction * t;
}

std::optional<Vector2> ToLocalPointInRectangle(const UIRect& rect, Vector2 screenPoint, const Camera* camera) {
    const auto world = ToWorldPointInRectangle(rect, screenPoint, camera);
    if (!world) return std::nullopt;
    return Vector2(rect.GetNode().InverseTransformPoint(*world));
}

bool RectangleContains(const UIRect& rect, Vector2 screenPoint, const Camera* camera) {
    const auto local = ToLocalPointInRectangle(rect, screenPoint, camera);
    if (!local) return false;
    const Rect r = rect.GetRect();
    return local->x >= r.xMin() && local->x <= r.xMax() && local->y >= r.yMin() && local->y <= r.yMax();
}

Vector2 FromWorldPoint(Vector3 world, const Camera* camera) { return ui_detail::ProjectToScreen(world, camera); }

}  // namespace keel::engine::ScreenPoint
