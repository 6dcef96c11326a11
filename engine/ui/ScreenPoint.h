#pragma once
// Screen points against UI rectangles. Without a camera (a screen-space overlay canvas) a screen
// point is the world point (x, y) looked at along +z; with a camera it is the camera's ray
// through that point. Either way the ray meets the rectangle's plane, which may be moved,
// rotated and scaled like any node.
#include <optional>

#include "engine/math/Vector.h"

namespace keel::engine {

class Camera;
class UIRect;

namespace ScreenPoint {

// The point where the ray through screenPoint meets the rectangle's plane, in world space;
// nothing when the ray runs parallel to the plane.
std::optional<Vector3> ToWorldPointInRectangle(const UIRect& rect, Vector2 screenPoint, const Camera* camera);
// The same point in the rectangle's local space (the pivot is the origin).
std::optional<Vector2> ToLocalPointInRectangle(const UIRect& rect, Vector2 screenPoint, const Camera* camera);
// Whether the point lies inside the rectangle (edges included).
bool RectangleContains(const UIRect& rect, Vector2 screenPoint, const Camera* camera);
// A world point on the screen: itself without a camera, else the camera's projection.
Vector2 FromWorldPoint(Vector3 world, const Camera* camera);

}  // namespace ScreenPoint
}  // namespace keel::engine
