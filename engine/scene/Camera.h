#pragma once
// A camera: the view a scene is seen through and the conversions between world, viewport and
// screen coordinates. It looks along its node's forward axis (+z) with +y up and +x to the right;
// viewport coordinates run from (0, 0) at the bottom left to (1, 1) at the top right, screen
// coordinates are the same in pixels, and the z of a viewport or screen point is the depth along
// the forward axis in world units. The node's position and rotation place the view; its scale is
// not part of it.
//
// Orthographic: OrthographicSize is half the view's height in world units. Perspective:
// FieldOfView is the vertical angle in degrees. Aspect is width / height, taken from the screen
// size unless set. The main camera is the first enabled camera whose object is tagged
// "MainCamera". Main thread only.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Vector.h"
#include "engine/scene/Bounds.h"
#include "engine/scene/Ray.h"

namespace keel::engine {

class Camera final : public Component {
public:
    static constexpr std::string_view kTypeName = "Camera";
    static constexpr std::string_view kMainCameraTag = "MainCamera";

    // The main camera, or nullptr when no enabled camera carries the tag.
    static Camera* Main();
    // Every enabled camera on an active object, in the order they were enabled.
    static const std::vector<Camera*>& AllCameras();

    bool Orthographic() const { return orthographic_; }
    void SetOrthographic(bool orthographic) { orthographic_ = orthographic; }
    float OrthographicSize() const { return orthographicSize_; }
    void SetOrthographicSize(float size) { orthographicSize_ = size; }
    float FieldOfView() const { return fieldOfView_; }
    void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }
    float NearClipPlane() const { return nearClipPlane_; }
    void SetNearClipPlane(float distance) { nearClipPlane_ = distance; }
    float FarClipPlane() const { return farClipPlane_; }
    void SetFarClipPlane(float distance) { farClipPlane_ = distance; }

    // The pixel size of what the camera draws into: the Screen unless the camera is given a
    // target size of its own.
    int PixelWidth() const { return ScreenSize().x; }
    int PixelHeight() const { return ScreenSize().y; }
    void SetScreenSize(int width, int height) { screenSize_ = Vector2Int{width, height}; }
    void ResetScreenSize() { screenSize_.reset(); }

    // Width / height: the value set, else the ratio of the pixel size.
    float Aspect() const;
    void SetAspect(float aspect) { aspect_ = aspect; }
    void ResetAspect() { aspect_.reset(); }

    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
    Vector3 ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    // The ray from the near plane through a screen point (its z is ignored): along the forward
    // axis for an orthographic camera, away from the camera's position for a perspective one.
    Ray ScreenPointToRay(Vector3 screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }
    Ray ViewportPointToRay(Vector3 viewport) const;

    // Whether any part of the box may lie inside the view volume (between the clip planes). The
    // test is conservative: a box near a corner of the volume may count as seen.
    bool CanSee(const Bounds& bounds) const;

    // "orthographic", "orthographicSize", "fieldOfView", "nearClipPlane", "farClipPlane",
    // "aspect" (absent: from the screen), "enabled". Throws std::invalid_argument naming the
    // field when a value has the wrong form.
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    Vector2Int ScreenSize() const;
    // Half the view's width and height at a depth along the forward axis.
    Vector2 HalfExtentsAt(float depth) const;
    Vector3 ToCameraSpace(Vector3 world) const;

    bool orthographic_ = false;
    float orthographicSize_ = 5;
    float fieldOfView_ = 60;
    float nearClipPlane_ = 0.3F;
    float farClipPlane_ = 1000;
    std::optional<float> aspect_;
    std::optional<Vector2Int> screenSize_;
};

}  // namespace keel::engine
