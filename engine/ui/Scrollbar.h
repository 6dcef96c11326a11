#pragma once
// A scrollbar: a value in 0..1 and a handle whose length is the size (the visible fraction).
// The handle's anchors follow value and size along the bar's direction; dragging the handle or
// the bar sets the value. Value-changed runs with the new value. A scroll view keeps the size and
// value of its scrollbars and follows their value.
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/core/Ref.h"
#include "engine/math/Vector.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace keel::engine {

class UIRect;

class Scrollbar : public Selectable, public IBeginDragHandler, public IDragHandler {
public:
    static constexpr std::string_view kTypeName = "Scrollbar";
    enum class Direction : int { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
    using ValueChangedEvent = UiEvent<float>;

    float Value() const;
    // Clamped to 0..1 (and to the steps, when there are any); value-changed runs on a change.
    void SetValue(float value);
    float Size() const { return size_; }
    void SetSize(float size);
    // 0: continuous; otherwise the value snaps to that many evenly spaced steps.
    int NumberOfSteps() const { return numberOfSteps_; }
    void SetNumberOfSteps(int steps);
    Direction GetDirection() const { return direction_; }
    void SetDirection(Direction d);
    UIRect* HandleRect() const;
    void SetHandleRect(UIRect* handle);
    ValueChangedEvent& OnValueChanged() { return onValueChanged_; }

    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;

    // Selectable's members, "value", "size", "numberOfSteps", "direction" (0-3).
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

private:
    int Axis() const { return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1; }
    bool Reversed() const { return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom; }
    void UpdateHandle();
    void DragTo(Vector2 screenPoint);

    Ref<UIRect> handle_;
    ValueChangedEvent onValueChanged_;
    float value_ = 0;
    float size_ = 0.2F;
    int numberOfSteps_ = 0;
    Direction direction_ = Direction::LeftToRight;
    Vector2 grabOffset_;
};

}  // namespace keel::engine
