#pragma once
// A camera follower with bounds: after all per-frame updates the object (a camera) moves to one
// unit below its target at z = -1, kept inside the bounds. Flash() takes the main camera's half
// extents (orthographic size x aspect, orthographic size), which the bound setters then fold in:
// minSize adds them, maxSize subtracts them, so the view's edges stay inside the given area.
//
// per: the follower moves on frames where per is a multiple of 5 and otherwise counts per up, so
// from 0 it follows on every frame and a configured start value only delays the first move.
#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Vector.h"

namespace keel {

class LookAt : public engine::Component {
public:
    static constexpr std::string_view kTypeName = "LookAt";

    engine::Ref<engine::SceneObject> _target;
    // The logic module's interface: the view's half extents, written by Flash (main thread).
    static inline engine::Vector3 cameraSize;
    int32_t per = 0;

    engine::SceneObject* target() const { return _target.Get(); }
    void target(engine::SceneObject* value) { _target = value; }
    // The bounds, shared by every follower; set and read on the main thread.
    static engine::Vector3 minSize();
    static void minSize(engine::Vector3 value);
    static engine::Vector3 maxSize();
    static void maxSize(engine::Vector3 value);

    // The main camera's half extents (nothing without a main camera).
    static void Flash();
    // p with x and y raised to the minimum, then lowered to the maximum (the maximum wins).
    static engine::Vector3 CameraPositionFix(engine::Vector3 p);

    void LateUpdate() override;
};

}  // namespace keel
