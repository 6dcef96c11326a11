/*
 * Flattens the enabled canvases into one back-to-front list of graphics. CollectLayers picks and
 * sorts the layers, then CollectDrawOrder runs Walk over each layer's object tree, and all walks
 * append to one vector, so an item's index is its place in the drawing order. The clip rectangle
 * is passed down by value and narrowed at each mask, so a mask affects its own subtree and not its
 * siblings.
 */
#include "engine/ui/DrawOrder.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/UIRect.h"

namespace keel::engine {
namespace {

std::optional<Rect> Intersect(const std::optional<Rect>& clip, const Rect& r) {
    if (!clip) return r;
    const float x0 = std::max(clip->xMin(), r.xMin()), y0 = std::max(clip->yMin(), r.yMin());
    const float x1 = std::min(clip->xMax(), r.xMax()), y1 = std::min(clip->yMax(), r.yMax());
    // Disjoint rectangles give size zero, not a negative one: x from 0 to 10 against 20 to 30
    // gives x0 = 20, x1 = 10 and width max(0, -10) = 0. Such an empty clip stays distinct from
    // nullopt, which means unclipped.
    return Rect{x0, y0, std::max(0.0F, x1 - x0), std::max(0.0F, y1 - y0)};
}

void Walk(SceneObject& object, Canvas* layer, std::optional<Rect> clip, std::vector<DrawItem>& out) {
    if (!object.ActiveInHierarchy()) return;
    // The mask is applied before this object's graphics are collected, so it clips them as well as
    // the children.
    if (const auto* mask = object.GetComponent<RectMask>(); mask != nullptr && mask->Enabled())
        if (const auto* rect = UIRect::Of(object)) clip = Intersect(clip, rect->WorldRect());
    for (Graphic* g : object.GetComponents<Graphic>())
        if (g->Enabled()) out.push_back({g, layer, clip});
    for (const Node* child : object.GetNode().Children()) {
        SceneObject& c = child->GetSceneObject();
        // CollectLayers lists this canvas separately; descending here too would emit its graphics
        // twice.
        if (const auto* nested = c.GetComponent<Canvas>(); nested != nullptr && nested->Enabled() && nested->IsLayer())
            continue;
        Walk(c, layer, clip, out);
    }
}

}  // namespace

std::vector<Canvas*> CollectLayers() {
    std::vector<Canvas*> layers;
    for (Canvas* c : Canvas::AllEnabled())
        if (c->IsActiveAndEnabled() && c->IsLayer()) layers.push_back(c);
    // The pair compares the group first: an overlay canvas with order -5 gives (1, -5) and still
    // sorts after a camera canvas with order 100, (0, 100).
    const auto key = [](Canvas* c) {
        const bool overlay = c->RootCanvas()->GetRenderMode() == RenderMode::ScreenSpaceOverlay;
        return std::pair{overlay ? 1 : 0, c->SortingOrder()};
    };
    std::stable_sort(layers.begin(), layers.end(), [&](Canvas* a, Canvas* b) { return key(a) < key(b); });
    return layers;
}

std::vector<DrawItem> CollectDrawOrder() {
    std::vector<DrawItem> items;
    for (Canvas* layer : CollectLayers()) {
        // Masks above a nested layer still clip it.
        std::optional<Rect> clip;
        for (const SceneObject* o = layer->GetSceneObject().Parent(); o != nullptr; o = o->Parent())
            if (const auto* mask = o->GetComponent<RectMask>(); mask != nullptr && mask->Enabled())
                if (const auto* rect = UIRect::Of(*o)) clip = Intersect(clip, rect->WorldRect());
        Walk(layer->GetSceneObject(), layer, clip, items);
    }
    return items;
}

}  // namespace keel::engine
