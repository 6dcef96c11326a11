#pragma once
// A UI rectangle: where a UI object sits inside its parent's rectangle.
//
// Anchors (min, max) are fractions of the parent's rectangle; the pivot is a fraction of this
// rectangle. With equal anchors the size is the size delta; with stretched anchors it is the
// anchored span plus the size delta. The anchored position is the pivot's offset from the anchor
// reference point (the anchors' span interpolated by the pivot). Offsets are the corners'
// distances from their anchors: offsetMin = anchored - sizeDelta * pivot, offsetMax =
// anchored + sizeDelta * (1 - pivot).
//
// The node's local position follows from these values. It is brought up to date whenever the
// rectangle is read, so a parent that changed size moves its children; a local position set on
// the node directly is taken over as the new anchored position. A root canvas in screen space
// drives its own rectangle: it is the Screen, pivot in the middle.
#include <array>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

namespace keel::engine {

class Canvas;
class SceneObject;

class UIRect : public Component {
public:
    static constexpr std::string_view kTypeName = "UIRect";

    // The UI rectangle of an object, or nullptr.
    static UIRect* Of(const SceneObject& object);

    Vector2 AnchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vector2 v);
    Vector2 AnchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vector2 v);
    Vector2 Pivot() const;
    void SetPivot(Vector2 v);
    Vector2 AnchoredPosition() const;
    void SetAnchoredPosition(Vector2 v);
    // The anchored position with the node's local z.
    Vector3 AnchoredPosition3D() const;
    void SetAnchoredPosition3D(Vector3 v);
    Vector2 SizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vector2 v);
    Vector2 OffsetMin() const;
    void SetOffsetMin(Vector2 v);
    Vector2 OffsetMax() const;
    void SetOffsetMax(Vector2 v);

    // This rectangle in its own local space: the pivot is the origin.
    Rect GetRect() const;
    Vector2 Size() const;
    // The corners in world space: bottom-left, top-left, top-right, bottom-right.
    std::array<Vector3, 4> GetWorldCorners() const;
    // The axis-aligned bounds of the world corners (x and y).
    Rect WorldRect() const;
    // Brings the local positions of this rectangle and of every UI rectangle above it up to date.
    void Refresh() const;

    // "anchorMin", "anchorMax", "pivot", "anchoredPosition", "sizeDelta" ([x, y] each); a template
    // without "anchoredPosition" keeps the stored node position.
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void Awake() override;

private:
    friend class Canvas;
    const UIRect* ParentRect() const;
    // Where the anchored position is measured from, in the parent's local space.
    Vector2 AnchorReference() const;
    bool DrivenByScreen() const;
    void Sync() const;
    void PlaceScreenCanvas() const;

    Vector2 anchorMin_{0.5F, 0.5F};
    Vector2 anchorMax_{0.5F, 0.5F};
    Vector2 pivot_{0.5F, 0.5F};
    Vector2 sizeDelta_{100, 100};
    mutable Vector2 anchored_;
    mutable Vector2 written_;  // the node's local x, y as last written here
    mutable bool hasWritten_ = false;
    mutable const Node* parentNode_ = nullptr;
    mutable Ref<UIRect> parentRect_;
    Canvas* canvas_ = nullptr;  // the canvas on this object, set by the canvas
};

}  // namespace keel::engine
