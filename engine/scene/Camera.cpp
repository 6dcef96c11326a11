#include "engine/scene/Camera.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "engine/core/SceneObject.h"
#include "engine/scene/EnabledList.h"
#include "engine/scene/SceneFields.h"
#include "engine/ui/FieldReader.h"
#include "engine/ui/Screen.h"

namespace keel::engine {
namespace {

// A point in the camera's own plane has no perspective size; a tiny depth of the same sign keeps
// the division finite.
float NonZero(float depth) {
    constexpr float kTiny = 1e-6F;
    if (std::fabs(depth) >= kTiny) return depth;
    return std::signbit(depth) ? -kTiny : kTiny;
}

}  // namespace

Camera* Camera::Main() {
    for (Camera* camera : EnabledList<Camera>::All())
        if (camera->GetSceneObject().CompareTag(kMainCameraTag)) return camera;
    return nullptr;
}

const std::vector<Camera*>& Camera::AllCameras() { return EnabledList<Camera>::All(); }

void Camera::OnEnable() { EnabledList<Camera>::Add(this); }
void Camera::OnDisable() { EnabledList<Camera>::Remove(this); }

Vector2Int Camera::ScreenSize() const {
    const Vector2Int size = screenSize_.value_or(Vector2Int{Screen::Width(), Screen::Height()});
    return {std::max(size.x, 1), std::max(size.y, 1)};  // a pixel at least, so conversions stay finite
}

float Camera::Aspect() const {
    if (aspect_) return *aspect_;
    const Vector2Int size = ScreenSize();
    return static_cast<float>(size.x) / static_cast<float>(size.y);
}

Vector2 Camera::HalfExtentsAt(float depth) const {
    const float halfHeight =
        orthographic_ ? orthographicSize_ : depth * std::tan(fieldOfView_ * 0.5F * std::numbers::pi_v<float> / 180.0F);
    return {halfHeight * Aspect(), halfHeight};
}

Vector3 Camera::ToCameraSpace(Vector3 world) const {
    const Node& node = GetNode();
    return node.Rotation().Inverse() * (world - node.Position());
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    const Vector3 local = ToCameraSpace(world);
    const Vector2 half = HalfExtentsAt(orthographic_ ? local.z : NonZero(local.z));
    return {0.5F + local.x / (2 * half.x), 0.5F + local.y / (2 * half.y), local.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const {
    const Vector2 half = HalfExtentsAt(viewport.z);
    const Vector3 local{(viewport.x - 0.5F) * 2 * half.x, (viewport.y - 0.5F) * 2 * half.y, viewport.z};
    const Node& node = GetNode();
    return node.Rotation() * local + node.Position();
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const {
    const Vector2Int size = ScreenSize();
    return {screen.x / static_cast<float>(size.x), screen.y / static_cast<float>(size.y), screen.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewport) const {
    const Vector2Int size = ScreenSize();
    return {viewport.x * static_cast<float>(size.x), viewport.y * static_cast<float>(size.y), viewport.z};
}

Ray Camera::ViewportPointToRay(Vector3 viewport) const {
    const Vector3 start = ViewportToWorldPoint({viewport.x, viewport.y, nearClipPlane_});
    const Node& node = GetNode();
    const Vector3 direction = orthographic_ ? node.Rotation() * Vector3{0, 0, 1} : start - node.Position();
    return {start, direction};
}

bool Camera::CanSee(const Bounds& bounds) const {
    // The view volume is the intersection of six half-spaces; the box is out of view when all its
    // corners lie outside one of them.
    int outside[6] = {};
    for (const Vector3& corner : bounds.Corners()) {
        const Vector3 p = ToCameraSpace(corner);
        const Vector2 half = HalfExtentsAt(p.z);
        outside[0] += p.z < nearClipPlane_ ? 1 : 0;
        outside[1] += p.z > farClipPlane_ ? 1 : 0;
        outside[2] += p.x < -half.x ? 1 : 0;
        outside[3] += p.x > half.x ? 1 : 0;
        outside[4] += p.y < -half.y ? 1 : 0;
        outside[5] += p.y > half.y ? 1 : 0;
    }
    for (int count : outside)
        if (count == 8) return false;
    return true;
}

void Camera::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadBool(fields, kTypeName, "orthographic", orthographic_);
    fields::ReadFloat(fields, kTypeName, "orthographicSize", orthographicSize_);
    fields::ReadFloat(fields, kTypeName, "fieldOfView", fieldOfView_);
    fields::ReadFloat(fields, kTypeName, "nearClipPlane", nearClipPlane_);
    fields::ReadFloat(fields, kTypeName, "farClipPlane", farClipPlane_);
    if (float aspect = 0; fields::ReadFloat(fields, kTypeName, "aspect", aspect)) aspect_ = aspect;
    fields::ReadEnabled(fields, kTypeName, *this);
}

nlohmann::json Camera::Serialize() const {
    nlohmann::json fields = {{"orthographic", orthographic_}, {"orthographicSize", orthographicSize_},
                             {"fieldOfView", fieldOfView_},   {"nearClipPlane", nearClipPlane_},
                             {"farClipPlane", farClipPlane_}, {"enabled", Enabled()}};
    if (aspect_) fields["aspect"] = *aspect_;
    return fields;
}

}  // namespace keel::engine
