/*
 * Scrolls by changing the content's anchored position, while every measurement is made in the
 * viewport's space through UpdateBounds. Drag and wheel handlers place the content at once;
 * LateUpdate then runs the glide or spring, measures drag velocity, and reports changes to the
 * scrollbars and listeners by comparing with the previous report. CalculateOffset is the shared
 * rule for the ends: it gives the correction that brings the content back over the view, and each
 * movement type uses it differently. Scrollbars feed back through SetNormalizedAxis, with a flag
 * that breaks the loop.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/core/FieldReader.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ScreenPoint.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/SmoothDamp.h"
#include "engine/ui/UIRect.h"

namespace keel::engine {
namespace {

// Axis 0 is x and any other value is y, which lets the code below treat both directions with one
// loop.
float& At(Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float At(const Vector2& v, int axis) { return axis == 0 ? v.x : v.y; }
float Min(const Rect& r, int axis) { return axis == 0 ? r.xMin() : r.yMin(); }
float Extent(const Rect& r, int axis) { return axis == 0 ? r.width : r.height; }

// How far a drag beyond an end moves the content: less and less the further it is pulled.
float RubberDelta(float overStretching, float viewSize) {
    // An empty view would divide by zero below. Otherwise the result keeps the sign of the pull
    // and approaches viewSize without reaching it.
    if (viewSize <= 0) return 0;
    const float sign = overStretching < 0 ? -1.0F : 1.0F;
    return (1 - 1 / ((std::fabs(overStretching) * 0.55F / viewSize) + 1)) * viewSize * sign;
}

// A point of node's space in ancestor's space, step by step up the chain, so that plain offsets
// stay exact; a node that is not below the ancestor goes through world space.
Vector3 IntoAncestor(const Node& node, const Node& ancestor, Vector3 p) {
    if (!node.IsChildOf(ancestor)) return ancestor.InverseTransformPoint(node.TransformPoint(p));
    // Each step scales, then rotates, then translates. With no rotation, scale 2 and position 5, a
    // point at x = 10 becomes 10 * 2 + 5 = 25 in the parent.
    for (const Node* n = &node; n != &ancestor; n = n->Parent())
        p = n->LocalRotation() * Vector3::Scale(p, n->LocalScale()) + n->LocalPosition();
    return p;
}

UIRect* ResolvePath(const SceneObject& from, const std::string& path) {
    if (path.empty()) return nullptr;
    const Node* node = from.GetNode().Find(path);
    return node != nullptr ? UIRect::Of(node->GetSceneObject()) : nullptr;
}

}  // namespace

UIRect* ScrollView::Content() const {
    // The path is looked up on demand and the result cached in a mutable member, so a path that
    // finds nothing is tried again at the next call.
    if (!content_ && !contentPath_.empty()) content_ = ResolvePath(GetSceneObject(), contentPath_);
    return content_.Get();
}

void ScrollView::SetContent(UIRect* content) {
    content_ = content;
    // Makes the next LateUpdate report the position even if the new content happens to have the
    // same bounds as the old.
    hasPrev_ = false;
}

UIRect* ScrollView::Viewport() const {
    if (!viewport_ && !viewportPath_.empty()) viewport_ = ResolvePath(GetSceneObject(), viewportPath_);
    if (UIRect* v = viewport_.Get()) return v;
    return UIRect::Of(GetSceneObject());
}

void ScrollView::SetViewport(UIRect* viewport) { viewport_ = viewport; }

Scrollbar* ScrollView::HorizontalScrollbar() const { return horizontalScrollbar_.Get(); }
Scrollbar* ScrollView::VerticalScrollbar() const { return verticalScrollbar_.Get(); }

void ScrollView::SetHorizontalScrollbar(Scrollbar* bar) {
    horizontalScrollbar_ = bar;
    if (bar != nullptr)
        bar->OnValueChanged().AddListener([this, bar](float v) {
            // The flag ignores changes UpdateScrollbars itself makes. Listeners of earlier bars
            // stay attached, so the comparison is what keeps a replaced bar from moving the
            // content.
            if (!updatingScrollbars_ && HorizontalScrollbar() == bar) SetNormalizedAxis(v, 0);
        });
}

void ScrollView::SetVerticalScrollbar(Scrollbar* bar) {
    verticalScrollbar_ = bar;
    if (bar != nullptr)
        bar->OnValueChanged().AddListener([this, bar](float v) {
            if (!updatingScrollbars_ && VerticalScrollbar() == bar) SetNormalizedAxis(v, 1);
        });
}

void ScrollView::UpdateBounds(Rect& view, Rect& content) const {
    const UIRect* viewport = Viewport();
    const UIRect* c = Content();
    view = viewport != nullptr ? viewport->GetRect() : Rect{};
    if (c == nullptr || viewport == nullptr) {
        content = {};
        return;
    }
    // The limits start at opposite extremes so that the first corner replaces all four.
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
    c->Refresh();
    const Rect local = c->GetRect();
    // All four corners are needed because under rotation any of them can be the outermost.
    for (Vector3 p : {Vector3{local.xMin(), local.yMin(), 0}, Vector3{local.xMax(), local.yMax(), 0},
                      Vector3{local.xMin(), local.yMax(), 0}, Vector3{local.xMax(), local.yMin(), 0}}) {
        p = IntoAncestor(c->GetNode(), viewport->GetNode(), p);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    // Content smaller than the view counts as the view's size, placed by the content's pivot.
    Vector2 size{maxX - minX, maxY - minY};
    Vector2 centre{(minX + maxX) / 2, (minY + maxY) / 2};
    const Vector2 pivot = c->Pivot();
    for (int axis = 0; axis < 2; ++axis) {
        // Example: a view from 0 to 400 and content from 300 to 400 with pivot 1 give an excess of
        // 300. The centre moves from 350 to 350 - 300 * 0.5 = 200 and the size becomes 400, so the
        // content counts as exactly filling the view.
        const float excess = Extent(view, axis) - At(size, axis);
        if (excess <= 0) continue;
        At(centre, axis) -= excess * (At(pivot, axis) - 0.5F);
        At(size, axis) = Extent(view, axis);
    }
    content = {centre.x - size.x / 2, centre.y - size.y / 2, size.x, size.y};
}

// Returns the correction needed if the content were first moved by delta; nothing is moved here. A
// zero delta asks about the present position. An axis with scrolling turned off gets no
// correction.
Vector2 ScrollView::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType_ == MovementType::Unrestricted) return offset;
    Rect view, content;
    UpdateBounds(view, content);
    const float minX = content.xMin() + delta.x, maxX = content.xMax() + delta.x;
    const float minY = content.yMin() + delta.y, maxY = content.yMax() + delta.y;
    if (horizontal_) {
        // UpdateBounds makes the content at least as large as the view, so only one side can show
        // a gap. With the view from 0 to 200 and the content from 10 to 500, the offset is -10.
        if (minX > view.xMin())
            offset.x = view.xMin() - minX;
        else if (maxX < view.xMax())
            offset.x = view.xMax() - maxX;
    }
    if (vertical_) {
        if (maxY < view.yMax())
            offset.y = view.yMax() - maxY;
        else if (minY > view.yMin())
            offset.y = view.yMin() - minY;
    }
    return offset;
}

float ScrollView::NormalizedAxis(int axis) const {
    Rect view, content;
    UpdateBounds(view, content);
    const float hidden = Extent(content, axis) - Extent(view, axis);
    // With nothing hidden the division has no meaning, so the answer is one of the two ends.
    if (hidden <= 0) return Min(view, axis) > Min(content, axis) ? 1.0F : 0.0F;
    // With view min 0, content min -100 and sizes 200 and 600, this is 100 / 400 = 0.25.
    return (Min(view, axis) - Min(content, axis)) / hidden;
}

Vector2 ScrollView::NormalizedPosition() const { return {NormalizedAxis(0), NormalizedAxis(1)}; }

void ScrollView::SetNormalizedPosition(Vector2 value) {
    SetNormalizedAxis(value.x, 0);
    SetNormalizedAxis(value.y, 1);
}

// The inverse of NormalizedAxis. The value is not clamped, and the move is made even on an axis
// whose scrolling is turned off, because it bypasses SetContentAnchoredPosition.
void ScrollView::SetNormalizedAxis(float value, int axis) {
    UIRect* c = Content();
    if (c == nullptr) return;
    Rect view, content;
    UpdateBounds(view, content);
    const float hidden = Extent(content, axis) - Extent(view, axis);
    // For value 0.25, view min 0 and 400 hidden, the content's min must be at -100; from -40 it
    // moves by -60.
    const float wantedMin = Min(view, axis) - value * hidden;
    Vector2 position = c->AnchoredPosition();
    const float moved = wantedMin - Min(content, axis);
    // Returning here also leaves the velocity alone, so setting the position it already has does
    // not stop a glide.
    if (std::fabs(moved) <= 0.01F) return;
    At(position, axis) += moved;
    c->SetAnchoredPosition(position);
    At(velocity_, axis) = 0;
}

// Callers must have checked that there is content. Axes with scrolling turned off keep their
// current position, whatever was asked for.
void ScrollView::SetContentAnchoredPosition(Vector2 position) {
    UIRect* c = Content();
    const Vector2 current = c->AnchoredPosition();
    if (!horizontal_) position.x = current.x;
    if (!vertical_) position.y = current.y;
    if (position != current) c->SetAnchoredPosition(position);
}

const Camera* ScrollView::EventCamera() const {
    Canvas* canvas = GetSceneObject().GetComponentInParent<Canvas>();
    return canvas != nullptr ? canvas->EventCamera() : nullptr;
}

void ScrollView::OnInitializePotentialDrag(PointerEventData& data) {
    // Clearing the velocity here halts a glide even when no drag follows.
    if (data.button == PointerEventData::InputButton::Left) velocity_ = {};
}

void ScrollView::OnBeginDrag(PointerEventData& data) {
    UIRect* viewport = Viewport();
    if (data.button != PointerEventData::InputButton::Left || !IsActiveAndEnabled() || Content() == nullptr ||
        viewport == nullptr)
        return;
    const auto local = ScreenPoint::ToLocalPointInRectangle(*viewport, data.position, EventCamera());
    if (!local) return;
    // OnDrag works from these two start values and not from the previous event, so rounding does
    // not add up and the content stays tied to the pointer.
    pointerStartLocal_ = *local;
    contentStartPosition_ = Content()->AnchoredPosition();
    dragging_ = true;
}

void ScrollView::OnDrag(PointerEventData& data) {
    UIRect* viewport = Viewport();
    if (!dragging_ || data.button != PointerEventData::InputButton::Left || !IsActiveAndEnabled() ||
        Content() == nullptr)
        return;
    const auto local = ScreenPoint::ToLocalPointInRectangle(*viewport, data.position, EventCamera());
    if (!local) return;
    Vector2 position = contentStartPosition_ + (*local - pointerStartLocal_);
    const Vector2 offset = CalculateOffset(position - Content()->AnchoredPosition());
    // This puts the content exactly at the end it was pulled past; clamped movement stops there.
    position += offset;
    // Elastic movement gives part of the pull back. Pulled 100 past an end of a 200 view, the
    // content shows 200 * (1 - 1 / 1.275), about 43, beyond it.
    if (movementType_ == MovementType::Elastic) {
        Rect view, content;
        UpdateBounds(view, content);
        if (offset.x != 0) position.x -= RubberDelta(offset.x, view.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, view.height);
    }
    SetContentAnchoredPosition(position);
}

void ScrollView::OnEndDrag(PointerEventData& data) {
    // The velocity is kept, and from now on LateUpdate lets the content glide or spring back.
    if (data.button == PointerEventData::InputButton::Left) dragging_ = false;
}

void ScrollView::OnScroll(PointerEventData& data) {
    if (!IsActiveAndEnabled() || Content() == nullptr) return;
    Vector2 delta = data.scrollDelta;
    delta.y *= -1;  // the wheel turned away shows what is above
    if (vertical_ && !horizontal_) {
        // A view that scrolls one way takes the stronger wheel direction, so an ordinary vertical
        // wheel also moves a horizontal list.
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal_ && !vertical_) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    // Lasts until the end of the next LateUpdate and makes the spring three times slower there, so
    // it fights the wheel less.
    scrolling_ = true;
    Vector2 position = Content()->AnchoredPosition() + delta * scrollSensitivity_;
    // Only clamped movement is corrected at once; an elastic overshoot is left for LateUpdate to
    // pull back.
    if (movementType_ == MovementType::Clamped) position += CalculateOffset(position - Content()->AnchoredPosition());
    SetContentAnchoredPosition(position);
}

void ScrollView::LateUpdate() {
    UIRect* c = Content();
    if (c == nullptr) return;
    const float dt = Time::UnscaledDeltaTime();
    const Vector2 offset = CalculateOffset({});
    // A zero dt is kept out because the steps below are scaled by time. At rest within the ends,
    // the whole block is skipped.
    if (!dragging_ && dt > 0 && (offset != Vector2{} || velocity_ != Vector2{})) {
        Vector2 position = c->AnchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float& speed = At(velocity_, axis);
            if (movementType_ == MovementType::Elastic && At(offset, axis) != 0) {
                const float smoothTime = scrolling_ ? elasticity_ * 3 : elasticity_;
                const float target = At(position, axis) + At(offset, axis);
                At(position, axis) = SmoothDamp(At(position, axis), target, speed, smoothTime, dt);
                if (std::fabs(speed) < 1) speed = 0;
                // The spring's tail would creep for many frames: under half a unit it has arrived.
                if (speed == 0 && std::fabs(target - At(position, axis)) < 0.5F) At(position, axis) = target;
            } else if (inertia_) {
                // Raising the rate to dt makes the decay independent of frame rate: at 0.135, a
                // speed of 1000 falls to about 367 after half a second, however many frames that
                // took.
                speed *= std::pow(decelerationRate_, dt);
                // The decay alone never reaches zero, so slow movement is cut off to let the
                // content come to rest.
                if (std::fabs(speed) < 1) speed = 0;
                At(position, axis) += speed * dt;
            } else {
                speed = 0;
            }
        }
        // The glide may have carried the content past an end in this frame.
        if (movementType_ == MovementType::Clamped) position += CalculateOffset(position - c->AnchoredPosition());
        SetContentAnchoredPosition(position);
    }
    if (dragging_ && inertia_ && dt > 0) {
        // Must run before prevPosition_ is updated below, as it measures the distance moved since
        // the last report.
        const Vector2 measured = (c->AnchoredPosition() - prevPosition_) / dt;
        // Blending smooths out jerky pointer input: a 0.02 s frame takes over 20% of the measured
        // speed. The cap keeps frames longer than 0.1 s from overshooting it.
        velocity_ = Vector2::Lerp(velocity_, measured, std::min(dt * 10, 1.0F));
    }
    Rect view, content;
    UpdateBounds(view, content);
    const Vector2 position = c->AnchoredPosition();
    // The bounds are compared as well as the position, so resizing the viewport or the content is
    // also reported.
    if (!hasPrev_ || view != prevView_ || content != prevContent_ || position != prevPosition_) {
        UpdateScrollbars();
        onValueChanged_.Invoke(NormalizedPosition());
        prevView_ = view;
        prevContent_ = content;
        // Read again because listeners may have moved the content. The bounds stored above are
        // from before they ran, so such a move shows up as a change in the next frame.
        prevPosition_ = c->AnchoredPosition();
        hasPrev_ = true;
    }
    scrolling_ = false;
}

void ScrollView::UpdateScrollbars() {
    Rect view, content;
    UpdateBounds(view, content);
    // Setting a bar can run its listener, which would write the rounded value back into the
    // content; the flag holds that off until both bars are done.
    updatingScrollbars_ = true;
    const auto update = [&](Scrollbar* bar, int axis) {
        if (bar == nullptr) return;
        const float extent = Extent(content, axis);
        // The handle shrinks while overscrolled: a view of 200 on content of 800 gives 0.25, and
        // 40 beyond an end gives 160 / 800 = 0.2.
        bar->SetSize(extent > 0 ? std::clamp((Extent(view, axis) - std::fabs(At(CalculateOffset({}), axis))) / extent,
                                             0.0F, 1.0F)
                                : 1.0F);
        bar->SetValue(NormalizedAxis(axis));
    };
    update(HorizontalScrollbar(), 0);
    update(VerticalScrollbar(), 1);
    updatingScrollbars_ = false;
}

void ScrollView::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadBool(fields, kTypeName, "horizontal", horizontal_);
    fields::ReadBool(fields, kTypeName, "vertical", vertical_);
    if (int type = 0; fields::ReadInt(fields, kTypeName, "movementType", type)) {
        if (type < 0 || type > 2) throw std::invalid_argument("ScrollView.movementType must be 0, 1 or 2");
        movementType_ = static_cast<MovementType>(type);
    }
    fields::ReadFloat(fields, kTypeName, "elasticity", elasticity_);
    fields::ReadBool(fields, kTypeName, "inertia", inertia_);
    fields::ReadFloat(fields, kTypeName, "decelerationRate", decelerationRate_);
    fields::ReadFloat(fields, kTypeName, "scrollSensitivity", scrollSensitivity_);
    // Dropping the old reference makes Content() resolve the new path the next time it is asked.
    if (fields::ReadString(fields, kTypeName, "content", contentPath_)) content_ = nullptr;
    if (fields::ReadString(fields, kTypeName, "viewport", viewportPath_)) viewport_ = nullptr;
}

// An object's path below this one, for copies: "" when it is not below.
namespace {
std::string PathBelow(const SceneObject& root, const UIRect* rect) {
    if (rect == nullptr) return {};
    std::string path;
    for (const Node* n = &rect->GetNode(); n != nullptr; n = n->Parent()) {
        // Reaching the root ends the climb, so the root's own rectangle also gives an empty path.
        if (n == &root.GetNode()) return path;
        // Names are put in front while climbing, giving the top-down form that ResolvePath looks
        // up, such as "Viewport/Content".
        path = path.empty() ? n->GetSceneObject().Name() : n->GetSceneObject().Name() + "/" + path;
    }
    return {};
}
}  // namespace

// A live reference takes precedence and is turned back into a path; otherwise the stored path is
// written, so one not yet resolved survives the copy. The viewport member is read directly, since
// Viewport() would put the view's own rectangle in place of a missing one.
nlohmann::json ScrollView::Serialize() const {
    std::string viewportPath = viewport_ ? PathBelow(GetSceneObject(), viewport_.Get()) : viewportPath_;
    return {{"horizontal", horizontal_},
            {"vertical", vertical_},
            {"movementType", static_cast<int>(movementType_)},
            {"elasticity", elasticity_},
            {"inertia", inertia_},
            {"decelerationRate", decelerationRate_},
            {"scrollSensitivity", scrollSensitivity_},
            {"content", content_ ? PathBelow(GetSceneObject(), content_.Get()) : contentPath_},
            {"viewport", viewportPath}};
}

}  // namespace keel::engine
