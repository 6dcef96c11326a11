#pragma once
// Helpers for UI rectangles: scale, pivot with anchors, sizes, placing a corner at a point in the
// parent's space, and resizing around the pivot.
#include "engine/math/Vector.h"

namespace keel::engine {
class UIRect;
}

namespace keel::PaneletExtensions {

void SetDefaultScale(engine::UIRect& trans);
// pivot = anchor min = anchor max = aVec.
void SetPivotAndAnchors(engine::UIRect& trans, engine::Vector2 aVec);
engine::Vector2 GetSize(const engine::UIRect& trans);
float GetWidth(const engine::UIRect& trans);
float GetHeight(const engine::UIRect& trans);
// Local position (newPos.x, newPos.y, the current z).
void SetLocalPosition(engine::UIRect& trans, engine::Vector2 newPos);
// The named corner of the rectangle at newPos (local coordinates of the parent).
void SetLeftBottomPosition(engine::UIRect& trans, engine::Vector2 newPos);
void SetLeftTopPosition(engine::UIRect& trans, engine::Vector2 newPos);
void SetRightBottomPosition(engine::UIRect& trans, engine::Vector2 newPos);
void SetRightTopPosition(engine::UIRect& trans, engine::Vector2 newPos);
// Resizes to newSize, growing or shrinking around the pivot.
void SetSizeDelta(engine::UIRect& trans, engine::Vector2 newSize);
void SetWidth(engine::UIRect& trans, float newSize);
void SetHeight(engine::UIRect& trans, float newSize);

}  // namespace keel::PaneletExtensions
