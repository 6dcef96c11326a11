#include "engine/ui/CameraRay.h"

#include "engine/scene/Camera.h"

namespace keel::engine::ui_detail {

std::pair<Vector3, Vector3> RayThrough(Vector2 screenPoint, const Camera* camera) {
    if (camera == nullptr) return {{screenPoint.x, screenPoint.y, 0}, {0, 0, 1}};
    const Ray ray = camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0});
    return {ray.origin, ray.direction};
}

Vector2 ProjectToScreen(Vector3 world, const Camera* camera) {
    if (camera == nullptr) return {world.x, world.y};
    return Vector2(camera->WorldToScreenPoint(world));
}

}  // namespace keel::engine::ui_detail
