/*
 * Helpers that place and resize a UI rectangle through its node's local position, which is where
 * the pivot sits. The corner setters work out where the pivot must go for a corner to land on the
 * given point and leave the move to PlacePivot. They use the size and pivot of the moment, so set
 * those before placing a corner.
 */
#include "shell/ui/PaneletExtensions.h"

#include "engine/core/Node.h"
#include "engine/ui/UIRect.h"

namespace keel::PaneletExtensions {

using engine::Vector2;
using engine::Vector3;

void SetDefaultScale(engine::UIRect& trans) { trans.GetNode().SetLocalScale({1, 1, 1}); }

void SetPivotAndAnchors(engine::UIRect& trans, Vector2 aVec) {
    trans.SetPivot(aVec);
    trans.SetAnchorMin(aVec);
    trans.SetAnchorMax(aVec);
}

Vector2 GetSize(const engine::UIRect& trans) { return trans.GetRect().size(); }
float GetWidth(const engine::UIRect& trans) { return trans.GetRect().width; }
float GetHeight(const engine::UIRect& trans) { return trans.GetRect().height; }

namespace {

// Puts the pivot at newPos moved by the given fractions of the size.
void PlacePivot(engine::UIRect& trans, Vector2 newPos, Vector2 sizeFactor) {
    const Vector2 size = GetSize(trans);
    // z is carried over, so a move in the plane keeps the depth.
    const float z = trans.GetNode().LocalPosition().z;
    trans.GetNode().SetLocalPosition({newPos.x + sizeFactor.x * size.x, newPos.y + sizeFactor.y * size.y, z});
}

}  // namespace

void SetLocalPosition(engine::UIRect& trans, Vector2 newPos) { PlacePivot(trans, newPos, {0, 0}); }

void SetLeftBottomPosition(engine::UIRect& trans, Vector2 newPos) {
    const Vector2 pivot = trans.Pivot();
    PlacePivot(trans, newPos, {pivot.x, pivot.y});
}

void SetLeftTopPosition(engine::UIRect& trans, Vector2 newPos) {
    const Vector2 pivot = trans.Pivot();
    // The top edge lies (1 - pivot.y) of the height above the pivot, so with pivot.y 0.25 and
    // height 100 the pivot goes 75 below newPos.y.
    PlacePivot(trans, newPos, {pivot.x, -(1 - pivot.y)});
}

void SetRightBottomPosition(engine::UIRect& trans, Vector2 newPos) {
    const Vector2 pivot = trans.Pivot();
    PlacePivot(trans, newPos, {-(1 - pivot.x), pivot.y});
}

void SetRightTopPosition(engine::UIRect& trans, Vector2 newPos) {
    const Vector2 pivot = trans.Pivot();
    PlacePivot(trans, newPos, {-(1 - pivot.x), -(1 - pivot.y)});
}

void SetSizeDelta(engine::UIRect& trans, Vector2 newSize) {
    const Vector2 d = newSize - GetSize(trans);
    const Vector2 pivot = trans.Pivot();
    // The change is shared out by the pivot: from 100 to 140 wide with pivot.x 0.25, the left edge
    // moves out by 10 and the right by 30.
    const Vector2 offsetMin = trans.OffsetMin() - Vector2{d.x * pivot.x, d.y * pivot.y};
    const Vector2 offsetMax = trans.OffsetMax() + Vector2{d.x * (1 - pivot.x), d.y * (1 - pivot.y)};
    trans.SetOffsetMin(offsetMin);
    trans.SetOffsetMax(offsetMax);
}

void SetWidth(engine::UIRect& trans, float newSize) { SetSizeDelta(trans, {newSize, GetSize(trans).y}); }
void SetHeight(engine::UIRect& trans, float newSize) { SetSizeDelta(trans, {GetSize(trans).x, newSize}); }

}  // namespace keel::PaneletExtensions
