#include "engine/ui/CameraRay.h"

namespace keel::engine::ui_detail {

std::pair<Vector3, Vector3> RayThrough(Vector2 screenPoint, const Camera* /*camera*/) {
    return {{screenPoint.x, screenPoint.y, 0}, {0, 0, 1}};
}

Vector2 ProjectToScreen(Vector3 world, const Camera* /*camera*/) { return {world.x, world.y}; }

}  // namespace keel::engine::ui_detail
