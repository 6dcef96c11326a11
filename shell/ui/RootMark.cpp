/*
 * Lays a bar between two points when FlashPosition is called; setting the points alone moves
 * nothing, and Awake must have found the rectangle first.
 */
#include "shell/ui/RootMark.h"

#include <cmath>

#include "engine/core/SceneObject.h"

namespace keel {

using namespace engine;

void RootMark::Awake() {
    rect = UIRect::Of(GetSceneObject());
    if (rect) y = rect->SizeDelta().y;
}

void RootMark::FlashPosition() {
    const Vector2 v = endPoint - startPoint;
    const float length = v.Magnitude() * 100;
    if (rect) rect->SetSizeDelta({length, y});
    const Vector2 unit = v.Magnitude() > 0.00001F ? v * (1.0F / v.Magnitude()) : Vector2{};
    // length carries the factor 100, so dividing by 200 leaves half the distance: points 4 apart
    // give 400 and a step of 2.
    const Vector2 middle = startPoint + unit * (length / 200);
    Node& node = GetNode();
    node.SetLocalPosition({middle.x, middle.y, 0});
    const float theta = std::atan2(v.y, v.x) * 57.29578F;
    node.SetLocalRotation(Quaternion::Euler(0, 0, theta));
    if (Node* child = node.GetChild(0)) child->SetLocalRotation(Quaternion::Euler(0, 0, -theta));
}

}  // namespace keel
