#pragma once
// The UI event system: turns Input into UI events each frame.
//
// Pointers are the touches (by finger id) or, when no finger is down, the mouse's left button.
// Each pointer is ray cast against the raycast-target graphics, front first; the top hit gets
// the events, passed up through its parents to the first object with a handler: enter/exit as
// the pointer moves between objects, down and up on press and release, click when released over
// what was pressed (unless the press became a drag), initialize-potential-drag on press,
// begin-drag once the pointer has moved DragThreshold pixels, then drag every frame it moves,
// drop on the object under the release and end-drag. The wheel scrolls what is under the mouse.
// The selected object gets update-selected every frame, submit on Return, cancel on Escape, and
// move on the arrow keys.
#include <map>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/math/Vector.h"
#include "engine/ui/EventData.h"

namespace keel::engine {


class EventSystem : public Component {
public:
    static constexpr std::string_view kTypeName = "EventSystem";
    static constexpr int kDefaultDragThreshold = 10;

    // The first enabled event system, or nullptr.
    static EventSystem* Current();

    SceneObject* CurrentSelectedGameObject() const { return selected_.Get(); }
    // Sends deselect to the old selection and select to the new one.
    void SetSelectedGameObject(SceneObject* object);
    int DragThreshold() const { return dragThreshold_; }
    void SetDragThreshold(int pixels) { dragThreshold_ = pixels < 0 ? 0 : pixels; }

    // Every hit at a screen point, front first.
    std::vector<RaycastResult> RaycastAll(Vector2 screenPoint) const;
    // Whether a pointer (a finger id, or -1 for the mouse) is over a raycast target now.
    bool IsPointerOverGameObject(int pointerId = PointerEventData::kMousePointerId) const;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    PointerEventData& Pointer(int id);
    void ProcessTouches();
    void ProcessMouse();
    void ProcessPointer(PointerEventData& data, bool pressed, bool released);
    void Raycast(PointerEventData& data);
    void ProcessPress(PointerEventData& data, bool pressed, bool released);
    void ProcessDrag(PointerEventData& data);
    void HandleExitAndEnter(PointerEventData& data, SceneObject* entered);
    void DeselectIfSelectionChanged(SceneObject* over);
    void ProcessSelectedKeys();

    std::map<int, PointerEventData> pointers_;
    Ref<SceneObject> selected_;
    int dragThreshold_ = kDefaultDragThreshold;
    bool selecting_ = false;
};

}  // namespace keel::engine
