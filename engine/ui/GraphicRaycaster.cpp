/*
 * Finds what lies under a screen point by walking the draw order from its last item to its first,
 * so hits come out front first. Each graphic must pass its own flags, its serving raycaster and
 * its canvas groups before the ray is tested against its rectangle and clip.
 */
#include "engine/ui/GraphicRaycaster.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DrawOrder.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ScreenPoint.h"
#include "engine/ui/UIRect.h"

namespace keel::engine {
namespace {

// The raycaster that serves a graphic: the nearest one on a canvas object at or above it.
const GraphicRaycaster* ServingRaycaster(const SceneObject& object) {
    for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        if (o->GetComponent<Canvas>() == nullptr) continue;
        // The search ends here even if this raycaster is disabled, so RaycastAll drops the graphic
        // instead of asking a canvas further up.
        if (const auto* r = o->GetComponent<GraphicRaycaster>()) return r;
    }
    return nullptr;
}

bool Inside(const Rect& clip, Vector3 p) {
    return p.x >= clip.xMin() && p.x <= clip.xMax() && p.y >= clip.yMin() && p.y <= clip.yMax();
}

}  // namespace

std::vector<RaycastResult> GraphicRaycaster::RaycastAll(Vector2 screenPoint) {
    std::vector<RaycastResult> hits;
    const auto items = CollectDrawOrder();
    // With an empty list the signed index starts at -1 and the loop is skipped. Skipped graphics
    // keep their index, so depths in the result can have gaps.
    for (int depth = static_cast<int>(items.size()) - 1; depth >= 0; --depth) {
        const DrawItem& item = items[static_cast<size_t>(depth)];
        Graphic& g = *item.graphic;
        if (!g.RaycastTarget() || !g.IsActiveAndEnabled()) continue;
        const SceneObject& object = g.GetSceneObject();
        const GraphicRaycaster* raycaster = ServingRaycaster(object);
        if (raycaster == nullptr || !raycaster->IsActiveAndEnabled()) continue;
        if (!CanvasGroup::AllowsRaycasts(object)) continue;
        const Camera* camera = item.layer->EventCamera();
        const UIRect& rect = g.RectTransform();
        const auto world = ScreenPoint::ToWorldPointInRectangle(rect, screenPoint, camera);
        if (!world || !ScreenPoint::RectangleContains(rect, screenPoint, camera)) continue;
        if (item.clip && !Inside(*item.clip, *world)) continue;
        hits.push_back({const_cast<SceneObject*>(&object), &g, depth, screenPoint, *world});
    }
    return hits;
}

}  // namespace keel::engine
