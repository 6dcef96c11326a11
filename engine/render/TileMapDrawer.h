#pragma once
// Draws the enabled tile maps through a camera, farthest first: of each map only the cells whose
// face the camera's view reaches, so the cost follows the screen, not the map. Batched by texture
// (an atlas's tiles are one draw). Main thread only.
#include <cstddef>

namespace keel::engine {

class Camera;
class RenderDevice;
class TileMap;

struct TileMapDrawStats {
    size_t maps = 0;   // maps that drew a cell
    size_t cells = 0;  // cells drawn
};

TileMapDrawStats DrawTileMaps(RenderDevice& device, const Camera& camera);
// One map's visible cells (inclusive ranges; empty when x1 < x0), exposed for tests and the
// benchmark.
struct TileRange {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
TileRange VisibleCells(const TileMap& map, const Camera& camera);

}  // namespace keel::engine
