#pragma once
// The two camera services the UI needs, in one place: the ray through a screen point and the
// screen point of a world point. A null camera looks along +z from the screen plane z = 0.
#include <utility>

#include "engine/math/Vector.h"

namespace keel::engine {

class Camera;

namespace ui_detail {

// Origin and unit direction.
std::pair<Vector3, Vector3> RayThrough(Vector2 screenPoint, const Camera* camera);
Vector2 ProjectToScreen(Vector3 world, const Camera* camera);

}  // namespace ui_detail
}  // namespace keel::engine
