/*
 * Maps world points to device pixels, y running down; for an orthographic camera the constructor
 * samples the camera four times, and later calls only add scaled vectors.
 */
#include "engine/render/SceneQuads.h"

#include "engine/scene/Camera.h"

namespace keel::engine::render {

Projector::Projector(const Camera& camera, float deviceHeight)
    : camera_(&camera), height_(deviceHeight), affine_(camera.Orthographic()) {
    if (!affine_) return;
    auto exact = [&](Vector3 w) {
        const Vector3 s = camera.WorldToScreenPoint(w);
        return Vector2{s.x, deviceHeight - s.y};
    };
    // Subtracting the origin's image leaves one world unit's step per axis.
    origin = exact({0, 0, 0});
    ex = exact({1, 0, 0}) - origin;
    ey = exact({0, 1, 0}) - origin;
    ez = exact({0, 0, 1}) - origin;
}

Vector2 Projector::operator()(Vector3 w) const {
    if (affine_) return origin + ex * w.x + ey * w.y + ez * w.z;
    const Vector3 s = camera_->WorldToScreenPoint(w);
    return {s.x, height_ - s.y};
}

}  // namespace keel::engine::render
