#include "engine/scene/Camera.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include "engine/core/FieldReader.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/scene/EnabledList.h"
#include "engine/scene/SceneFields.h"

namespace keel::engine {
namespace {

// A point in the camera's own plane has no perspective size; a tiny depth of the same sign keeps
// the division finite.
float NonZero(float depth) {
    constexpr float kTiny = 1e-6F;
    if (std::fabs(depth) >= kTiny) return depth;
    return std::signbit(depth) ? -kTiny : kTiny;
}

// A rotation as its 3 x 3 matrix, for turning many vectors (or a box's extents) at little cost.
struct RotationMatrix {
    float m[3][3];
    explicit RotationMatrix(Quaternion q) {
        const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
        const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
        const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
        m[0][0] = 1 - 2 * (yy + zz), m[0][1] = 2 * (xy - wz), m[0][2] = 2 * (xz + wy);
        m[1][0] = 2 * (xy + wz), m[1][1] = 1 - 2 * (xx + zz), m[1][2] = 2 * (yz - wx);
        m[2][0] = 2 * (xz - wy), m[2][1] = 2 * (yz + wx), m[2][2] = 1 - 2 * (xx + yy);
    }
    Vector3 Apply(Vector3 v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    // |M| v: the half extents of the box around a rotated box of half extents v.
    Vector3 ApplyAbsolute(Vector3 v) const {
        auto row = [&](int r) {
            return std::fabs(m[r][0]) * v.x + std::fabs(m[r][1]) * v.y + std::fabs(m[r][2]) * v.z;
        };
        return {row(0), row(1), row(2)};
    }
};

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
    // Renderers ask this of every camera each frame, so the box goes into camera space once: its
    // centre rotated, its extents grown to the box around the rotated box (|R| e). The view
    // volume is the intersection of six half-spaces; the box is out of view when all the corners
    // of that camera-space box lie outside one of them.
    const Node& node = GetNode();
    const RotationMatrix toCamera(node.Rotation().Inverse());
    const Vector3 center = toCamera.Apply(bounds.center - node.Position());
    const Vector3 extents = toCamera.ApplyAbsolute(bounds.extents);
    const Vector2 unitHalf = HalfExtentsAt(1);  // per unit of depth for a perspective view
    int outside[6] = {};
    for (const Vector3& p : Bounds{center, extents}.Corners()) {
        const Vector2 half = orthographic_ ? unitHalf : unitHalf * p.z;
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
