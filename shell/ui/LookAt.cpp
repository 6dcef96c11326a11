/*
 * Keeps an object on its target within bounds shared by all followers. The bounds are stored
 * already narrowed by cameraSize, so Flash must run before the setters, and both setters again
 * after the view changes size.
 */
#include "shell/ui/LookAt.h"

#include <algorithm>

#include "engine/scene/Camera.h"

namespace keel {

using namespace engine;

namespace {

// The bounds behind minSize and maxSize, with the view's half extents folded in.
Vector3 _minSize;
Vector3 _maxSize;

}  // namespace

Vector3 LookAt::minSize() { return _minSize; }
// With a half extent of 5, an area from -10 to 10 is stored as -5 to 5. The getter returns the
// stored value, so passing it back would narrow it twice.
void LookAt::minSize(Vector3 value) { _minSize = value + cameraSize; }
Vector3 LookAt::maxSize() { return _maxSize; }
void LookAt::maxSize(Vector3 value) { _maxSize = value - cameraSize; }

void LookAt::Flash() {
    const Camera* main = Camera::Main();
    if (main == nullptr) return;
    const float h = main->OrthographicSize();
    cameraSize = {h * main->Aspect(), h, 0};
}

Vector3 LookAt::CameraPositionFix(Vector3 p) {
    const float x = std::min(std::max(p.x, _minSize.x), _maxSize.x);
    const float y = std::min(std::max(p.y, _minSize.y), _maxSize.y);
    return {x, y, p.z};
}

void LookAt::LateUpdate() {
    if (!_target) return;
    if (per % 5 != 0) {
        ++per;
        return;
    }
    const Vector3 at = _target->GetNode().Position();
    GetNode().SetPosition(CameraPositionFix({at.x, at.y - 1, -1}));
}

}  // namespace keel
