/*
 * Turns pointer drags and setter calls into a value from 0 to 1 and shows it by moving the
 * handle's anchors. A drag starts in OnBeginDrag, which records where the handle was grabbed;
 * OnDrag then passes each pointer position to DragTo, which converts it to a value for SetValue.
 * SetValue snaps, places the handle and then notifies listeners if the value changed. UpdateHandle
 * does nothing without a handle, so the value works with no visuals.
 */
#include "engine/ui/Scrollbar.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/FieldReader.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ScreenPoint.h"
#include "engine/ui/UIRect.h"

namespace keel::engine {
namespace {

// NaN is tested first because clamping would let it through. Both ends count as steps, so 5 steps
// make 4 intervals: 0.3 becomes 1.2, rounds to 1 and gives 0.25. One step or none leaves the value
// continuous, which also avoids dividing by zero.
float Snap(float value, int steps) {
    value = std::isnan(value) ? 0.0F : std::clamp(value, 0.0F, 1.0F);
    if (steps > 1) value = std::round(value * static_cast<float>(steps - 1)) / static_cast<float>(steps - 1);
    return value;
}

}  // namespace

float Scrollbar::Value() const { return Snap(value_, numberOfSteps_); }

void Scrollbar::SetValue(float value) {
    const float old = Value();
    value_ = Snap(value, numberOfSteps_);
    UpdateHandle();
    // Snapped values are compared, so a small drag within one step stays silent. The handle has
    // already moved when listeners run.
    if (Value() != old) onValueChanged_.Invoke(Value());
}

void Scrollbar::SetSize(float size) {
    size_ = std::isnan(size) ? 0.0F : std::clamp(size, 0.0F, 1.0F);
    UpdateHandle();
}

void Scrollbar::SetNumberOfSteps(int steps) {
    numberOfSteps_ = std::max(steps, 0);
    SetValue(value_);
}

void Scrollbar::SetDirection(Direction d) {
    direction_ = d;
    UpdateHandle();
}

UIRect* Scrollbar::HandleRect() const { return handle_.Get(); }

void Scrollbar::SetHandleRect(UIRect* handle) {
    handle_ = handle;
    UpdateHandle();
}

void Scrollbar::UpdateHandle() {
    UIRect* handle = handle_.Get();
    if (handle == nullptr) return;
    const int axis = Axis();
    // Value 0.25 with size 0.2 starts at 0.2 and spans 0.2 to 0.4; reversed, it starts at 0.6 and
    // spans 0.6 to 0.8.
    float start = Value() * (1 - size_);
    if (Reversed()) start = 1 - start - size_;
    Vector2 anchorMin{0, 0}, anchorMax{1, 1};
    (axis == 0 ? anchorMin.x : anchorMin.y) = start;
    (axis == 0 ? anchorMax.x : anchorMax.y) = start + size_;
    handle->SetAnchorMin(anchorMin);
    handle->SetAnchorMax(anchorMax);
}

void Scrollbar::OnBeginDrag(PointerEventData& data) {
    // Cleared first, so a press outside the handle centres the handle on the pointer instead of
    // reusing an earlier grab.
    grabOffset_ = {};
    UIRect* handle = handle_.Get();
    if (handle == nullptr || !IsInteractable()) return;
    Canvas* canvas = GetSceneObject().GetComponentInParent<Canvas>();
    const Camera* camera = canvas != nullptr ? canvas->EventCamera() : nullptr;
    // Grabbing the handle keeps the grab point under the finger.
    if (ScreenPoint::RectangleContains(*handle, data.position, camera))
        if (auto local = ScreenPoint::ToLocalPointInRectangle(*handle, data.position, camera))
            grabOffset_ = *local - handle->GetRect().center();
}

void Scrollbar::OnDrag(PointerEventData& data) {
    if (IsInteractable()) DragTo(data.position);
}

void Scrollbar::DragTo(Vector2 screenPoint) {
    UIRect* handle = handle_.Get();
    // Positions are measured in the handle's parent, since the handle's anchors are fractions of
    // that rectangle.
    UIRect* track = handle != nullptr
                        ? UIRect::Of(handle->GetSceneObject().Parent() != nullptr ? *handle->GetSceneObject().Parent()
                                                                                  : handle->GetSceneObject())
                        : nullptr;
    if (track == nullptr) return;
    Canvas* canvas = GetSceneObject().GetComponentInParent<Canvas>();
    const auto local =
        ScreenPoint::ToLocalPointInRectangle(*track, screenPoint, canvas != nullptr ? canvas->EventCamera() : nullptr);
    if (!local) return;
    const Rect r = track->GetRect();
    const int axis = Axis();
    const float point = (axis == 0 ? local->x - grabOffset_.x - r.xMin() : local->y - grabOffset_.y - r.yMin());
    const float length = axis == 0 ? r.width : r.height;
    const float travel = length * (1 - size_);
    // A handle of size 1 fills the track, leaving nothing to divide by.
    if (travel <= 0) return;
    // The inverse of UpdateHandle: with length 200 and size 0.2, travel is 160, and a handle
    // centre at 100 gives (100 - 20) / 160 = 0.5.
    float value = (point - length * size_ / 2) / travel;
    if (Reversed()) value = 1 - value;
    SetValue(value);
}

void Scrollbar::Deserialize(const nlohmann::json& fields) {
    ReadSelectableFields(fields, kTypeName);
    fields::ReadFloat(fields, kTypeName, "size", size_);
    fields::ReadInt(fields, kTypeName, "numberOfSteps", numberOfSteps_);
    if (int d = 0; fields::ReadInt(fields, kTypeName, "direction", d)) {
        if (d < 0 || d > 3) throw std::invalid_argument("Scrollbar.direction must be 0 to 3");
        direction_ = static_cast<Direction>(d);
    }
    // Read after the step count so that it snaps to the loaded steps; assigning the field directly
    // runs no listeners.
    if (float v = 0; fields::ReadFloat(fields, kTypeName, "value", v)) value_ = Snap(v, numberOfSteps_);
    size_ = std::clamp(size_, 0.0F, 1.0F);
    numberOfSteps_ = std::max(numberOfSteps_, 0);
}

nlohmann::json Scrollbar::Serialize() const {
    auto fields = SelectableFields();
    fields["value"] = Value();
    fields["size"] = size_;
    fields["numberOfSteps"] = numberOfSteps_;
    fields["direction"] = static_cast<int>(direction_);
    return fields;
}

}  // namespace keel::engine
