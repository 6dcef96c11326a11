#pragma once
// Lets pointer input hit the graphics of the canvas it sits on (and of nested canvases without a
// raycaster of their own). The event system asks every enabled raycaster through RaycastAll.
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector.h"

namespace keel::engine {

class Graphic;
class SceneObject;

struct RaycastResult {
    Ref<SceneObject> gameObject;
    Ref<Graphic> graphic;
    // Position in the drawing order: higher is in front.
    int depth = 0;
    Vector2 screenPosition;
    Vector3 worldPosition;
};

class GraphicRaycaster : public Component {
public:
    static constexpr std::string_view kTypeName = "GraphicRaycaster";

    // Raycast targets of every enabled raycaster's canvas under screenPoint, front first: active,
    // enabled, not clipped away, not below a canvas group that blocks raycasts off.
    static std::vector<RaycastResult> RaycastAll(Vector2 screenPoint);
};

}  // namespace keel::engine
