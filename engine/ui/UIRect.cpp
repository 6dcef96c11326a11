/*
 * Computes a rectangle's size and position from its anchors, pivot and size delta, and keeps the
 * node's local position in line with them. Sizes are worked out on demand by walking up the
 * parents. Sync is the centre: readers and setters of the anchored position call it, and it either
 * takes over a move made on the node or writes the position the layout asks for. The mutable
 * fields cache that exchange, which is why const methods can move the node. A canvas driven by the
 * screen bypasses the anchors and is placed by PlaceScreenCanvas.
 */
#include "engine/ui/UIRect.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Screen.h"
#include "engine/scene/Camera.h"
#include "engine/ui/Canvas.h"

namespace keel::engine {
namespace {

Vector2 Mul(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }

}  // namespace

UIRect* UIRect::Of(const SceneObject& object) { return object.GetComponent<UIRect>(); }

void UIRect::Awake() {
    // Set before Sync, which needs the canvas to tell whether the screen drives this rectangle.
    if (auto* canvas = GetSceneObject().GetComponent<Canvas>()) canvas_ = canvas;
    // The node may already have been placed (a template's stored position): that is the start.
    Sync();
}

const UIRect* UIRect::ParentRect() const {
    const Node* parent = GetNode().Parent();
    // The cached result is used while the parent node is the same. A parent without a rectangle is
    // looked up again on each call, so one added later is found.
    if (parent != parentNode_ || !parentRect_) {
        parentNode_ = parent;
        parentRect_ = nullptr;
        if (parent != nullptr) {
            SceneObject& p = parent->GetSceneObject();
            // A canvas is always a rectangle; one stored without it gets it here.
            UIRect* rect = UIRect::Of(p);
            if (rect == nullptr && p.GetComponent<Canvas>() != nullptr) rect = p.AddComponent<UIRect>();
            parentRect_ = rect;
        }
    }
    return parentRect_.Get();
}

bool UIRect::DrivenByScreen() const { return canvas_ != nullptr && canvas_->DrivesItsRectangle(); }

Vector2 UIRect::Pivot() const { return DrivenByScreen() ? Vector2{0.5F, 0.5F} : pivot_; }

Vector2 UIRect::Size() const {
    if (DrivenByScreen()) return {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
    const UIRect* parent = ParentRect();
    const Vector2 parentSize = parent != nullptr ? parent->Size() : Vector2{};
    // Anchors 0 and 1 in a parent 200 wide with a delta of -20 give 180. Without a parent
    // rectangle the span counts as zero and the delta alone is the size.
    return Mul(anchorMax_ - anchorMin_, parentSize) + sizeDelta_;
}

Rect UIRect::GetRect() const {
    const Vector2 size = Size();
    // The pivot is the origin, so a 100 by 40 rectangle with a centred pivot starts at (-50, -20).
    const Vector2 corner = -Mul(Pivot(), size);
    return {corner.x, corner.y, size.x, size.y};
}

Vector2 UIRect::AnchorReference() const {
    const UIRect* parent = ParentRect();
    if (parent == nullptr) return {};
    const Rect p = parent->GetRect();
    // With a parent 200 wide and centred, anchors 0.25 and 0.75 and pivot 0 give 0.25, so the
    // reference x is -100 + 50 = -50.
    const Vector2 anchor = anchorMin_ + Mul(anchorMax_ - anchorMin_, pivot_);
    return p.position() + Mul(anchor, p.size());
}

void UIRect::Sync() const {
    if (DrivenByScreen()) {
        PlaceScreenCanvas();
        return;
    }
    Node& node = GetNode();
    const Vector3 local = node.LocalPosition();
    const Vector2 reference = AnchorReference();
    // A local x or y that differs from the last one written means the node was moved from outside,
    // so the anchored position is derived from it. Otherwise the anchored position stands and the
    // node follows: if the reference goes from 50 to 100 with an anchored x of 10, the node goes
    // from 60 to 110. Local z is left alone.
    if (!hasWritten_ || local.x != written_.x || local.y != written_.y)
        anchored_ = Vector2{local.x, local.y} - reference;
    const Vector3 want{reference.x + anchored_.x, reference.y + anchored_.y, local.z};
    if (want != local) node.SetLocalPosition(want);
    written_ = Vector2(want);
    hasWritten_ = true;
}

// An overlay canvas spans the screen in pixels (world = screen): its centre is half the screen
// size. A camera canvas is the same rectangle put in front of its camera at the plane distance,
// scaled so that it fills the view.
void UIRect::PlaceScreenCanvas() const {
    Node& node = GetNode();
    const Vector2 half = Size() / 2;
    anchored_ = half;
    const Camera* camera = canvas_->GetRenderMode() == RenderMode::ScreenSpaceCamera ? canvas_->WorldCamera() : nullptr;
    if (camera != nullptr) {
        const float depth = canvas_->PlaneDistance();
        const Vector3 centre =
            camera->ScreenToWorldPoint({camera->PixelWidth() / 2.0F, camera->PixelHeight() / 2.0F, depth});
        const Vector3 top =
            camera->ScreenToWorldPoint({camera->PixelWidth() / 2.0F, static_cast<float>(camera->PixelHeight()), depth});
        // World units per pixel: the distance from the view's centre to its top edge, divided by
        // half the pixel height. A distance of 5 with 1000 pixels gives 0.01.
        const float scale = Vector3::Distance(centre, top) / (camera->PixelHeight() / 2.0F);
        node.SetPosition(centre);
        node.SetRotation(camera->GetNode().Rotation());
        node.SetLocalScale({scale, scale, scale});
    } else {
        const Vector3 want{half.x, half.y, 0};
        // Without a parent, local and world position are the same; under a parent the world
        // position has to be set.
        if (node.Parent() == nullptr) {
            if (node.LocalPosition() != want) node.SetLocalPosition(want);
        } else if (node.Position() != want) {
            node.SetPosition(want);
        }
    }
    // Recorded so that Sync doesn't mistake this placement for an outside move if the canvas stops
    // being driven by the screen.
    written_ = Vector2(node.LocalPosition());
    hasWritten_ = true;
}

void UIRect::Refresh() const {
    // Parents go first, because a node's world position depends on those above it.
    if (const UIRect* parent = ParentRect()) parent->Refresh();
    Sync();
}

Vector2 UIRect::AnchoredPosition() const {
    Sync();
    return anchored_;
}

void UIRect::SetAnchoredPosition(Vector2 v) {
    Sync();
    anchored_ = v;
    hasWritten_ = true;
    // Marks the node's present position as known; otherwise the next Sync could take it for an
    // outside move and overwrite the new value.
    written_ = Vector2(GetNode().LocalPosition());
    Sync();
}

Vector3 UIRect::AnchoredPosition3D() const {
    const Vector2 a = AnchoredPosition();
    return {a.x, a.y, GetNode().LocalPosition().z};
}

void UIRect::SetAnchoredPosition3D(Vector3 v) {
    Node& node = GetNode();
    const Vector3 local = node.LocalPosition();
    node.SetLocalPosition({local.x, local.y, v.z});
    SetAnchoredPosition(Vector2(v));
}

// Anchors and pivot keep the anchored position and the size delta, so the rectangle moves.
void UIRect::SetAnchorMin(Vector2 v) {
    // Read before the anchor changes, so a pending move of the node is measured from the old
    // reference point.
    const Vector2 kept = AnchoredPosition();
    anchorMin_ = v;
    SetAnchoredPosition(kept);
}

void UIRect::SetAnchorMax(Vector2 v) {
    const Vector2 kept = AnchoredPosition();
    anchorMax_ = v;
    SetAnchoredPosition(kept);
}

void UIRect::SetPivot(Vector2 v) {
    const Vector2 kept = AnchoredPosition();
    pivot_ = v;
    SetAnchoredPosition(kept);
}

void UIRect::SetSizeDelta(Vector2 v) {
    Sync();
    sizeDelta_ = v;
}

Vector2 UIRect::OffsetMin() const { return AnchoredPosition() - Mul(sizeDelta_, pivot_); }

Vector2 UIRect::OffsetMax() const { return AnchoredPosition() + Mul(sizeDelta_, Vector2::One() - pivot_); }

void UIRect::SetOffsetMin(Vector2 v) {
    // The opposite corner is read first and stays fixed. With offsetMax 50, a new offsetMin of -30
    // gives a delta of 80 and, at pivot 0.5, an anchored position of -30 + 40 = 10.
    const Vector2 offsetMax = OffsetMax();
    sizeDelta_ = offsetMax - v;
    SetAnchoredPosition(v + Mul(sizeDelta_, pivot_));
}

void UIRect::SetOffsetMax(Vector2 v) {
    const Vector2 offsetMin = OffsetMin();
    sizeDelta_ = v - offsetMin;
    SetAnchoredPosition(offsetMin + Mul(sizeDelta_, pivot_));
}

std::array<Vector3, 4> UIRect::GetWorldCorners() const {
    Refresh();
    const Rect r = GetRect();
    const Node& node = GetNode();
    return {node.TransformPoint({r.xMin(), r.yMin(), 0}), node.TransformPoint({r.xMin(), r.yMax(), 0}),
            node.TransformPoint({r.xMax(), r.yMax(), 0}), node.TransformPoint({r.xMax(), r.yMin(), 0})};
}

Rect UIRect::WorldRect() const {
    const auto corners = GetWorldCorners();
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
    // All four corners are needed, since rotation can make any of them the extreme.
    for (const Vector3& c : corners) {
        minX = std::min(minX, c.x);
        minY = std::min(minY, c.y);
        maxX = std::max(maxX, c.x);
        maxY = std::max(maxY, c.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

void UIRect::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    Vector2 v;
    if (fields::ReadVector2(fields, kTypeName, "anchorMin", v)) SetAnchorMin(v);
    if (fields::ReadVector2(fields, kTypeName, "anchorMax", v)) SetAnchorMax(v);
    if (fields::ReadVector2(fields, kTypeName, "pivot", v)) SetPivot(v);
    if (fields::ReadVector2(fields, kTypeName, "sizeDelta", v)) SetSizeDelta(v);
    if (fields::ReadVector2(fields, kTypeName, "anchoredPosition", v)) SetAnchoredPosition(v);
}

nlohmann::json UIRect::Serialize() const {
    const auto pair = [](Vector2 v) { return nlohmann::json::array({v.x, v.y}); };
    // The stored pivot is written, not Pivot(), which reports the middle while the screen drives
    // the rectangle. AnchoredPosition() syncs first, so direct node moves are included.
    return {{"anchorMin", pair(anchorMin_)},
            {"anchorMax", pair(anchorMax_)},
            {"pivot", pair(pivot_)},
            {"sizeDelta", pair(sizeDelta_)},
            {"anchoredPosition", pair(AnchoredPosition())}};
}

}  // namespace keel::engine
