#pragma once
// An on-screen joystick. It sits on the joystick's base image; the base's parent rectangle is the
// touch area and the knob (center) is a child of the base. A touch that starts in the touch area
// and then moves by deltaMin screen units begins a drag: the base jumps to the finger (when it is
// in the touch area), the knob follows the finger inside a circle of half the base's width, and
// every frame of the drag reports a unit direction and an angle in degrees. When no finger is
// left on the screen the knob goes back to the centre, the base to where it stood at start, and
// the end of the drag is reported.
//
// Only touch 0 is read, whatever its phase. Screen points are measured with the main camera when
// the root canvas is not a screen-space overlay, without a camera otherwise.
#include <functional>
#include <nlohmann/json_fwd.hpp>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector.h"
#include "engine/ui/Image.h"
#include "engine/ui/UIRect.h"

namespace keel::engine {
class Camera;
}

namespace keel {

class MoveStick : public engine::Component {
public:
    // Knob travel in the base's local units: half the base's width, set at start.
    float radius = 0;
    // Every drag frame: the knob's angle, 0 <= angle < 360, counter-clockwise from +x.
    std::function<void(float)> onDraging;
    // Every drag frame: the unit direction toward the knob (zero with the knob at the centre).
    std::function<void(engine::Vector2)> dragDirection;
    std::function<void()> onEndDrag;
    std::function<void()> onBeginDrag;
    // The root canvas exists and is not a screen-space overlay: screen points go through the
    // main camera.
    bool worldCamera = false;
    // The per-frame drag report, set at start: dragDirection, then onDraging.
    std::function<void()> dragEvent;
    // The knob's position made unit length, refreshed whenever the knob moves.
    engine::Vector3 direction;
    // The base and knob images are shown only while dragging.
    bool endFade = true;
    // The knob always sits on the rim; otherwise it moves freely inside and stops at the rim.
    bool onCircle = false;
    // While false the joystick ignores touches (and keeps its state).
    bool open = true;
    engine::Ref<engine::UIRect> parentRect;  // the touch area
    engine::Ref<engine::UIRect> selfRect;    // the base
    engine::Ref<engine::UIRect> center;      // the knob; the base's first child unless set
    engine::Ref<engine::Image> selfImg;
    engine::Ref<engine::Image> centerImg;
    // A touch that began in the touch area is followed; it has become a drag.
    bool lastTouch = false;
    bool drag = false;
    // Where the followed touch started (z = 0).
    engine::Vector3 lastClickPosition;
    // The screen distance a followed touch must move before the drag begins (a constant: nothing
    // tunes it).
    static constexpr float deltaMin = 0.5F;

    float GetRadius() const { return radius; }
    // Nothing else: a drag in progress is neither ended nor reset.
    void SetOpen(bool value) { open = value; }
    // With endFade, shows or hides the base and knob images together.
    void SetAlpha(bool a);
    // Recomputes direction and keeps the knob on or inside the circle.
    void FlashPosition();
    bool InRectRange(engine::Vector2 screenPos) const;
    // Moves the base to screenPos when it lies in the touch area; returns whether it did.
    bool SetCirclePosition(engine::Vector2 screenPos);
    // Moves the knob to screenPos, then FlashPosition.
    void SetCenter(engine::Vector2 screenPos);
    // screenPos in rt's local coordinates (zero when the screen ray misses rt's plane).
    engine::Vector2 ScreenPosToLocalPos(const engine::UIRect& rt, engine::Vector2 pos) const;

    // "endFade", "onCircle", "open" (true/false). Callbacks are code.
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    void TakeRectangles();
    const engine::Camera* EventCamera() const;
    void ReportDrag();
    void Follow(engine::Vector2 screenPos);
    static void PlaceAt(engine::UIRect& rect, engine::Vector2 local);

    // The base's anchored position at start, where it goes back at the end of each drag.
    engine::Vector2 restPosition_;
};

}  // namespace keel
