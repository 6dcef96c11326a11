/*
 * Drives hover, press, drag and keyboard events from polled input. Update runs the touches or the
 * mouse through ProcessPointer, which ray casts, then handles press and release, hover and drag in
 * that order, and finally sends key events to the selected object. What must last between frames
 * lives in one PointerEventData per pointer id in pointers_, and handlers receive that same
 * record, so their changes to it steer later steps. Objects are held through Ref and read again
 * after handlers have run, since a handler may remove them.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/GraphicRaycaster.h"

namespace keel::engine {
namespace {

using T = EventTriggerType;

// Enabled systems in the order they were enabled; the front one is current. The pointers are not
// owning, so OnDisable has to take its own entry out.
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> systems;
    return systems;
}

// Nearest object that is an ancestor of both, where an object counts as its own ancestor: for a
// parent and its child the result is the parent. Null on either side, or separate trees, gives
// nullptr.
SceneObject* CommonRoot(SceneObject* a, SceneObject* b) {
    for (SceneObject* x = a; x != nullptr; x = x->Parent())
        for (SceneObject* y = b; y != nullptr; y = y->Parent())
            if (x == y) return x;
    return nullptr;
}

}  // namespace

EventSystem* EventSystem::Current() {
    const auto& systems = Systems();
    return systems.empty() ? nullptr : systems.front();
}

void EventSystem::OnEnable() { Systems().push_back(this); }

void EventSystem::OnDisable() {
    // If this was the front entry, the next enabled system becomes current. Press, hover and drag
    // state is dropped below, while the selection is kept.
    std::erase(Systems(), this);
    pointers_.clear();
}

void EventSystem::SetSelectedGameObject(SceneObject* object) {
    // A call made from inside a select or deselect handler returns here with no effect; it is not
    // queued for later.
    if (selecting_ || selected_.Get() == object) return;
    selecting_ = true;  // a deselect handler that selects again must not recurse
    BaseEventData data;
    data.selectedObject = selected_;
    ExecuteEvents::Execute(selected_.Get(), T::Deselect, data);
    // Changed only after Deselect has been sent, so during that event CurrentSelectedGameObject
    // still returns the old object, and during Select the new one.
    selected_ = object;
    data.selectedObject = selected_;
    ExecuteEvents::Execute(object, T::Select, data);
    selecting_ = false;
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screenPoint) const {
    return GraphicRaycaster::RaycastAll(screenPoint);
}

// A tracked pointer answers from the hover state of its last processing. A mouse not yet tracked
// is ray cast on the spot, and an unknown finger id gives false.
bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    const auto it = pointers_.find(pointerId);
    if (it != pointers_.end()) return it->second.pointerEnter.Get() != nullptr;
    if (pointerId == PointerEventData::kMousePointerId) return !RaycastAll(Vector2(Input::MousePosition())).empty();
    return false;
}

void EventSystem::Update() {
    // Other enabled systems stay idle, otherwise the same input would be sent once per system.
    if (Current() != this) return;
    if (Input::TouchCount() > 0) {
        ProcessTouches();
    } else {
        // A finger that went away without an Ended phase leaves its pointer behind.
        std::erase_if(pointers_, [](const auto& p) { return p.first != PointerEventData::kMousePointerId; });
        ProcessMouse();
    }
    ProcessSelectedKeys();
}

// Finds or creates the record for an id. An existing one is returned untouched, which is how a
// press survives from frame to frame.
PointerEventData& EventSystem::Pointer(int id) {
    auto [it, added] = pointers_.try_emplace(id);
    if (added) it->second.pointerId = id;
    return it->second;
}

void EventSystem::Raycast(PointerEventData& data) {
    const auto hits = RaycastAll(data.position);
    // A miss stores an empty result, so the hit of an earlier frame cannot receive this frame's
    // events.
    data.pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
}

void EventSystem::ProcessTouches() {
    for (const Touch& touch : Input::Touches()) {
        PointerEventData& data = Pointer(touch.fingerId);
        const bool pressed = touch.phase == TouchPhase::Began;
        const bool released = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
        // A new touch has no earlier position to measure from, so its delta is zero. For the
        // others the delta must be taken before position is overwritten.
        if (pressed)
            data.delta = {};
        else
            data.delta = touch.position - data.position;
        data.position = touch.position;
        ProcessPointer(data, pressed, released);
        // ProcessPointer skips hover on release, so a lifted finger gets its exit events here. The
        // erase comes last because it ends the life of data.
        if (released) {
            HandleExitAndEnter(data, nullptr);
            pointers_.erase(touch.fingerId);
        }
    }
}

void EventSystem::ProcessMouse() {
    // Even with no mouse present, a held or just released button is processed, so that a press can
    // be completed.
    if (!Input::MousePresent() && !Input::GetMouseButton(0) && !Input::GetMouseButtonUp(0)) return;
    PointerEventData& data = Pointer(PointerEventData::kMousePointerId);
    const Vector2 position = Vector2(Input::MousePosition());
    data.delta = position - data.position;
    data.position = position;
    ProcessPointer(data, Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0));
    const Vector2 wheel = Input::MouseScrollDelta();
    if (wheel.SqrMagnitude() > 0) {
        data.scrollDelta = wheel;
        // Runs after ProcessPointer because it uses the hit found there. scrollDelta is nonzero
        // only during this event.
        ExecuteEvents::ExecuteHierarchy(data.pointerCurrentRaycast.gameObject.Get(), T::Scroll, data);
        data.scrollDelta = {};
    }
}

void EventSystem::ProcessPointer(PointerEventData& data, bool pressed, bool released) {
    Raycast(data);
    data.selectedObject = selected_;
    ProcessPress(data, pressed, released);
    // Hover and drag are skipped on a release; the mouse catches up with what it is over on the
    // next frame.
    if (released) return;
    // A touch is over what it touches; the mouse hovers.
    HandleExitAndEnter(data, data.pointerCurrentRaycast.gameObject.Get());
    ProcessDrag(data);
}

// Both flags can be set in one frame; the press half then runs first and the release half
// completes it.
void EventSystem::ProcessPress(PointerEventData& data, bool pressed, bool released) {
    SceneObject* over = data.pointerCurrentRaycast.gameObject.Get();
    if (pressed) {
        data.eligibleForClick = true;
        data.delta = {};
        data.dragging = false;
        data.useDragThreshold = true;
        data.pressPosition = data.position;
        data.pointerPressRaycast = data.pointerCurrentRaycast;
        DeselectIfSelectionChanged(over);
        // Sent before PointerDown, so an object learns that the pointer entered before it is
        // pressed, even for a touch whose first frame is the press.
        if (data.pointerEnter.Get() != over) HandleExitAndEnter(data, over);
        SceneObject* press = ExecuteEvents::ExecuteHierarchy(over, T::PointerDown, data);
        // Without a PointerDown handler the nearest click handler counts as pressed, so objects
        // that handle only clicks still work.
        if (press == nullptr) press = ExecuteEvents::GetEventHandler(over, T::PointerClick);
        const float now = Time::UnscaledTime();
        if (press != nullptr && press == data.pointerPress.Get() && now - data.clickTime < 0.3F)
            ++data.clickCount;
        else
            data.clickCount = 1;
        data.clickTime = now;
        // pointerPress is the object that took the press, perhaps a parent, while rawPointerPress
        // is the hit itself.
        data.pointerPress = press;
        data.rawPointerPress = over;
        SceneObject* drag = ExecuteEvents::GetEventHandler(over, T::Drag);
        data.pointerDrag = drag;
        // A handler may clear useDragThreshold here, after it was reset above, to make the drag
        // begin on the first movement.
        if (drag != nullptr) ExecuteEvents::Execute(drag, T::InitializePotentialDrag, data);
    }
    if (!released) return;
    ExecuteEvents::Execute(data.pointerPress.Get(), T::PointerUp, data);
    // The click needs the handler found from the release point to be the pressed object. Press on
    // one child of a button and release on another child, and both searches can end at the button,
    // so it is clicked.
    SceneObject* clickHandler = ExecuteEvents::GetEventHandler(over, T::PointerClick);
    SceneObject* pressObject = data.pointerPress.Get();
    if (pressObject != nullptr && pressObject == clickHandler && data.eligibleForClick)
        ExecuteEvents::Execute(pressObject, T::PointerClick, data);
    // Drop goes out before EndDrag and before the drag fields are cleared, so the receiver can
    // still read pointerDrag.
    if (data.pointerDrag.Get() != nullptr && data.dragging) ExecuteEvents::ExecuteHierarchy(over, T::Drop, data);
    data.eligibleForClick = false;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
    if (data.pointerDrag.Get() != nullptr && data.dragging)
        ExecuteEvents::Execute(data.pointerDrag.Get(), T::EndDrag, data);
    data.dragging = false;
    data.pointerDrag = nullptr;
}

void EventSystem::ProcessDrag(PointerEventData& data) {
    SceneObject* drag = data.pointerDrag.Get();
    if (drag == nullptr || !data.IsPointerMoving()) return;
    if (!data.dragging) {
        const float threshold = static_cast<float>(dragThreshold_);
        // Squared lengths avoid a square root. With the default threshold of 10, a move of (6, 8)
        // gives 36 + 64 = 100 >= 100 and starts the drag, while (6, 7) gives 85 and does not.
        const bool far = (data.pressPosition - data.position).SqrMagnitude() >= threshold * threshold;
        if (far || !data.useDragThreshold) {
            ExecuteEvents::Execute(drag, T::BeginDrag, data);
            data.dragging = true;
            data.eligibleForClick = false;  // a press that became a drag is not a click
        }
    }
    // The frame that sends BeginDrag passes this test and sends its first Drag too.
    if (!data.dragging) return;
    // Once dragging, the press is over: what was pressed gets its up and no click.
    if (data.pointerPress.Get() != drag) {
        // If the pressed object is also the dragged one, this is skipped and its PointerUp comes
        // with the release.
        ExecuteEvents::Execute(data.pointerPress.Get(), T::PointerUp, data);
        data.eligibleForClick = false;
        data.pointerPress = nullptr;
        data.rawPointerPress = nullptr;
    }
    ExecuteEvents::Execute(data.pointerDrag.Get(), T::Drag, data);
}

// Moves the hover from the old object to the new one, parents included, and records the entered
// objects in hovered. Going from A to B under a shared parent P sends exit to A and enter to B; P
// hears nothing, as the pointer never left it.
void EventSystem::HandleExitAndEnter(PointerEventData& data, SceneObject* entered) {
    SceneObject* old = data.pointerEnter.Get();
    // Without an old object there is no chain to climb, so hovered supplies the exits. That also
    // covers an old object that has gone while its parents are still hovered.
    if (entered == nullptr || old == nullptr) {
        for (const auto& h : data.hovered) ExecuteEvents::Execute(h.Get(), T::PointerExit, data);
        data.hovered.clear();
        if (entered == nullptr) {
            data.pointerEnter = nullptr;
            return;
        }
    }
    if (old == entered) return;
    SceneObject* root = CommonRoot(old, entered);
    for (SceneObject* o = old; o != nullptr && o != root; o = o->Parent()) {
        ExecuteEvents::Execute(o, T::PointerExit, data);
        std::erase_if(data.hovered, [&](const Ref<SceneObject>& h) { return h.Get() == o; });
    }
    data.pointerEnter = entered;
    for (SceneObject* o = entered; o != nullptr && o != root; o = o->Parent()) {
        ExecuteEvents::Execute(o, T::PointerEnter, data);
        data.hovered.emplace_back(o);
    }
}

// Pressing inside the selected object keeps the selection, and pressing elsewhere clears it. The
// pressed object is not selected here.
void EventSystem::DeselectIfSelectionChanged(SceneObject* over) {
    if (ExecuteEvents::GetEventHandler(over, T::Select) != selected_.Get()) SetSelectedGameObject(nullptr);
}

void EventSystem::ProcessSelectedKeys() {
    SceneObject* selected = selected_.Get();
    if (selected == nullptr) return;
    BaseEventData data;
    data.selectedObject = selected_;
    ExecuteEvents::Execute(selected, T::UpdateSelected, data);
    // selected_ is read again for each event because the previous handler may have changed it; if
    // it was cleared, Execute gets null and sends nothing.
    if (Input::GetKeyDown(KeyCode::Return)) ExecuteEvents::Execute(selected_.Get(), T::Submit, data);
    if (Input::GetKeyDown(KeyCode::Escape)) ExecuteEvents::Execute(selected_.Get(), T::Cancel, data);
    AxisEventData move;
    move.selectedObject = selected_;
    // Later tests overwrite earlier ones, so at most one Move goes out per frame: Left and Up
    // pressed together give Up.
    if (Input::GetKeyDown(KeyCode::LeftArrow)) move.moveDir = MoveDirection::Left;
    if (Input::GetKeyDown(KeyCode::RightArrow)) move.moveDir = MoveDirection::Right;
    if (Input::GetKeyDown(KeyCode::UpArrow)) move.moveDir = MoveDirection::Up;
    if (Input::GetKeyDown(KeyCode::DownArrow)) move.moveDir = MoveDirection::Down;
    if (move.moveDir != MoveDirection::None) ExecuteEvents::Execute(selected_.Get(), T::Move, move);
}

}  // namespace keel::engine
