#pragma once
// A scroll view: a content rectangle moved inside a viewport by dragging, the wheel or code.
//
// Normalized position per axis: (view min - content min) / (content size - view size), so the
// vertical 1 is the top and 0 the bottom, the horizontal 0 the left edge and 1 the right; beyond
// the ends it leaves 0..1. Dragging moves the content with the pointer (with elastic movement, a
// pull beyond an end is damped); on release the content keeps its velocity, which decays by the
// deceleration rate per second (inertia), and an elastic overscroll springs back within about
// the elasticity in seconds. Value-changed runs with the normalized position in the late update of
// every frame in which the content or the bounds moved, whoever moved them. Velocity is in
// content units per second and may be set. The first child of the viewport is the usual content.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UiEvent.h"

namespace keel::engine {

class Scrollbar;
class UIRect;

class ScrollView : public Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    static constexpr std::string_view kTypeName = "ScrollView";
    enum class MovementType : int { Unrestricted = 0, Elastic = 1, Clamped = 2 };
    using ValueChangedEvent = UiEvent<Vector2>;

    UIRect* Content() const;
    void SetContent(UIRect* content);
    // The viewport; without one, the scroll view's own rectangle.
    UIRect* Viewport() const;
    void SetViewport(UIRect* viewport);
    bool Horizontal() const { return horizontal_; }
    void SetHorizontal(bool value) { horizontal_ = value; }
    bool Vertical() const { return vertical_; }
    void SetVertical(bool value) { vertical_ = value; }
    MovementType Movement() const { return movementType_; }
    void SetMovement(MovementType type) { movementType_ = type; }
    float Elasticity() const { return elasticity_; }
    void SetElasticity(float seconds) { elasticity_ = seconds; }
    bool Inertia() const { return inertia_; }
    void SetInertia(bool value) { inertia_ = value; }
    // The fraction of the velocity left after one second.
    float DecelerationRate() const { return decelerationRate_; }
    void SetDecelerationRate(float rate) { decelerationRate_ = rate; }
    float ScrollSensitivity() const { return scrollSensitivity_; }
    void SetScrollSensitivity(float value) { scrollSensitivity_ = value; }
    Scrollbar* HorizontalScrollbar() const;
    void SetHorizontalScrollbar(Scrollbar* bar);
    Scrollbar* VerticalScrollbar() const;
    void SetVerticalScrollbar(Scrollbar* bar);

    Vector2 Velocity() const { return velocity_; }
    void SetVelocity(Vector2 v) { velocity_ = v; }
    bool Dragging() const { return dragging_; }
    ValueChangedEvent& OnValueChanged() { return onValueChanged_; }

    Vector2 NormalizedPosition() const;
    void SetNormalizedPosition(Vector2 value);
    float HorizontalNormalizedPosition() const { return NormalizedAxis(0); }
    void SetHorizontalNormalizedPosition(float value) { SetNormalizedAxis(value, 0); }
    float VerticalNormalizedPosition() const { return NormalizedAxis(1); }
    void SetVerticalNormalizedPosition(float value) { SetNormalizedAxis(value, 1); }
    // Stops the movement (velocity zero).
    void StopMovement() { velocity_ = {}; }

    void OnInitializePotentialDrag(PointerEventData& data) override;
    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;
    void OnScroll(PointerEventData& data) override;
    void LateUpdate() override;

    // "horizontal", "vertical", "movementType" (0-2), "elasticity", "inertia",
    // "decelerationRate", "scrollSensitivity", and "content" / "viewport": paths of objects
    // below this one, resolved when first asked for.
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

private:
    float NormalizedAxis(int axis) const;
    void SetNormalizedAxis(float value, int axis);
    // The content's and the viewport's rectangles in the viewport's space.
    void UpdateBounds(Rect& view, Rect& content) const;
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentAnchoredPosition(Vector2 position);
    const class Camera* EventCamera() const;
    void UpdateScrollbars();

    mutable Ref<UIRect> content_;
    mutable Ref<UIRect> viewport_;
    Ref<Scrollbar> horizontalScrollbar_;
    Ref<Scrollbar> verticalScrollbar_;
    std::string contentPath_;
    std::string viewportPath_;
    bool horizontal_ = true;
    bool vertical_ = true;
    MovementType movementType_ = MovementType::Elastic;
    float elasticity_ = 0.1F;
    bool inertia_ = true;
    float decelerationRate_ = 0.135F;
    float scrollSensitivity_ = 1;
    Vector2 velocity_;
    bool dragging_ = false;
    bool scrolling_ = false;
    Vector2 pointerStartLocal_;
    Vector2 contentStartPosition_;
    Vector2 prevPosition_;
    Rect prevView_;
    Rect prevContent_;
    bool hasPrev_ = false;
    bool updatingScrollbars_ = false;
    ValueChangedEvent onValueChanged_;
};

}  // namespace keel::engine
