#pragma once
// What the event system hands to event handlers: the base record (the selected object, a used
// flag), pointer events (position, press and drag state, the objects involved, the ray cast hit)
// and move events (a direction from the arrow keys).
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Vector.h"
#include "engine/ui/GraphicRaycaster.h"

namespace keel::engine {

class SceneObject;

class BaseEventData {
public:
    virtual ~BaseEventData() = default;
    // The object the event system had selected when the event was sent.
    Ref<SceneObject> selectedObject;
    // A handler may mark the event as dealt with; the system itself does not look at it.
    bool used = false;
    void Use() { used = true; }
};

class PointerEventData final : public BaseEventData {
public:
    enum class InputButton : int { Left = 0, Right = 1, Middle = 2 };
    // Touches use their finger id; the mouse is -1.
    static constexpr int kMousePointerId = -1;

    int pointerId = kMousePointerId;
    InputButton button = InputButton::Left;
    Vector2 position;
    Vector2 delta;
    Vector2 pressPosition;
    Vector2 scrollDelta;
    int clickCount = 0;
    float clickTime = 0;
    bool dragging = false;
    bool eligibleForClick = false;
    bool useDragThreshold = true;

    Ref<SceneObject> pointerEnter;
    Ref<SceneObject> pointerPress;
    Ref<SceneObject> rawPointerPress;
    Ref<SceneObject> pointerDrag;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    std::vector<Ref<SceneObject>> hovered;

    bool IsPointerMoving() const { return delta.SqrMagnitude() > 0; }
};

enum class MoveDirection : int { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

class AxisEventData final : public BaseEventData {
public:
    Vector2 moveVector;
    MoveDirection moveDir = MoveDirection::None;
};

}  // namespace keel::engine
