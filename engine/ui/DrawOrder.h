#pragma once
// The drawing order of the UI, back to front: what a renderer draws and what pointer input hits
// (front first).
//
// Layers are the enabled root canvases and the nested canvases that override sorting. Camera and
// world canvases come first, overlay canvases last (on top); within each group by sorting order,
// then in the order they were enabled. Inside a layer the graphics are in hierarchy order
// (depth first, parents before children), leaving out inactive objects, disabled graphics and
// the subtrees of nested layers. Each item carries the world clipping rectangle of the masks
// above it.
#include <optional>
#include <vector>

#include "engine/math/Rect.h"

namespace keel::engine {

class Canvas;
class Graphic;

struct DrawItem {
    Graphic* graphic;
    Canvas* layer;
    std::optional<Rect> clip;
};

std::vector<DrawItem> CollectDrawOrder();
// The layers alone, in drawing order.
std::vector<Canvas*> CollectLayers();

}  // namespace keel::engine
