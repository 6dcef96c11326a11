/*
 * Finds the cells of each enabled map that the camera can see, projects their grid points row by
 * row and gathers the sprites by texture before handing them to the device. VisibleCells bounds
 * the view by the points where its four corner rays hit the map's plane, measured in cells.
 * DrawTileMaps then chooses, map by map, between whole-pixel rectangles and triangles.
 */
#include "engine/render/TileMapDrawer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "engine/core/Node.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/SceneQuads.h"
#include "engine/scene/Camera.h"
#include "engine/scene/Ray.h"
#include "engine/scene/TileMap.h"

namespace keel::engine {

TileRange VisibleCells(const TileMap& map, const Camera& camera) {
    const Vector3 size = map.CellSize();
    if (map.Width() == 0 || map.Height() == 0 || size.x == 0 || size.y == 0) return {};
    const Node& node = map.GetNode();
    // Where the view's corner rays meet the map's plane, in the map's local space.
    const Vector3 at = node.Position();
    // Need not have unit length: it stands in both the numerator and the divisor of t, so its
    // length cancels out.
    const Vector3 normal = node.TransformPoint({0, 0, 1}) - at;
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = -minX, maxY = -minX;
    for (const Vector3 corner : {Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{0, 1, 0}, Vector3{1, 1, 0}}) {
        const Ray ray = camera.ViewportPointToRay(corner);
        const float facing = Vector3::Dot(ray.direction, normal);
        // A corner ray that misses the plane (a tilted perspective view): take the whole map.
        if (std::abs(facing) < 1e-6F) return {0, 0, map.Width() - 1, map.Height() - 1};
        const float t = Vector3::Dot(at - ray.origin, normal) / facing;
        // The plane lies behind this corner's ray, so the hits would not bound the view; the whole
        // map is taken instead.
        if (t < 0) return {0, 0, map.Width() - 1, map.Height() - 1};
        const Vector3 local = node.InverseTransformPoint(ray.GetPoint(t)) - map.Origin();
        minX = std::min(minX, local.x / size.x);
        maxX = std::max(maxX, local.x / size.x);
        minY = std::min(minY, local.y / size.y);
        maxY = std::max(maxY, local.y / size.y);
    }
    auto cell = [](float v, int last) {
        // Clamping comes before the cast because converting a float outside int's range is
        // undefined. The limits reach past the map so that a view beside it gives an empty range:
        // with 10 columns and a view from 12.3 to 15, x0 is 11 and x1 is 9.
        return static_cast<int>(std::clamp(std::floor(v), -1.0F, static_cast<float>(last + 1)));
    };
    TileRange r{std::max(cell(std::min(minX, maxX), map.Width()), 0),
                std::max(cell(std::min(minY, maxY), map.Height()), 0),
                std::min(cell(std::max(minX, maxX), map.Width()), map.Width() - 1),
                std::min(cell(std::max(minY, maxY), map.Height()), map.Height() - 1)};
    if (r.x1 < r.x0 || r.y1 < r.y0) return {};
    return r;
}

TileMapDrawStats DrawTileMaps(RenderDevice& device, const Camera& camera) {
    std::vector<const TileMap*> maps(TileMap::AllEnabled().begin(), TileMap::AllEnabled().end());
    // Being stable, the sort keeps maps of equal z in their AllEnabled order.
    std::stable_sort(maps.begin(), maps.end(), [](const TileMap* a, const TileMap* b) {
        return a->GetNode().Position().z > b->GetNode().Position().z;
    });
    const render::Projector project(camera, static_cast<float>(device.Height()));
    TileMapDrawStats stats;
    std::map<std::shared_ptr<Texture>, std::vector<Vertex>> batches;
    std::map<std::shared_ptr<Texture>, std::vector<RenderDevice::TexturedRect>> rectBatches;
    std::vector<Vector2> lower, upper;  // the device points of one row's grid lines
    for (const TileMap* map : maps) {
        const TileRange r = VisibleCells(*map, camera);
        if (r.x1 < r.x0) continue;
        const Node& node = map->GetNode();
        const Vector3 size = map->CellSize(), origin = map->Origin();
        auto point = [&](int x, int y) {
            return project(node.TransformPoint(
                origin + Vector3{static_cast<float>(x) * size.x, static_cast<float>(y) * size.y, 0}));
        };
        // Cells that land upright on the device (an orthographic view of an unrotated map) are
        // copied as rectangles on whole pixels, which meet without seams; others are triangles.
        const Vector2 o = point(r.x0, r.y0), right = point(r.x0 + 1, r.y0) - o, up = point(r.x0, r.y0 + 1) - o;
        // The two sign tests turn away mirrored maps, whose rectangles would get a negative width
        // or height; up.y is negative because device y runs down.
        const bool upright =
            project.Affine() && std::abs(right.y) < 1e-3F && std::abs(up.x) < 1e-3F && right.x > 0 && up.y < 0;
        // The keys stay, so the vectors keep their capacity from map to map; a texture that only
        // an earlier map used is passed on with an empty list.
        for (auto& [texture, vertices] : batches) vertices.clear();
        for (auto& [texture, rects] : rectBatches) rects.clear();
        const size_t before = stats.cells;
        // One more grid line than cells: columns 3 to 5 are three cells between four lines.
        const auto columns = static_cast<size_t>(r.x1 - r.x0 + 2);
        lower.resize(columns);
        upper.resize(columns);
        for (size_t i = 0; i < columns; ++i) lower[i] = point(r.x0 + static_cast<int>(i), r.y0);
        for (int y = r.y0; y <= r.y1; ++y) {
            for (size_t i = 0; i < columns; ++i) upper[i] = point(r.x0 + static_cast<int>(i), y + 1);
            for (int x = r.x0; x <= r.x1; ++x) {
                const Sprite* sprite = map->SpriteAt(x, y);
                if (sprite == nullptr || !sprite->GetTexture()) continue;
                const auto i = static_cast<size_t>(x - r.x0);
                if (upright) {
                    // Edges are rounded, not sizes, so neighbours share them: grid lines at 10.4,
                    // 20.8 and 31.2 become 10, 21 and 31, giving widths 11 and 10 with no gap.
                    const float left = std::round(lower[i].x), top = std::round(upper[i].y);
                    const Rect part = sprite->GetRect();
                    // The sprite's rectangle counts y from the bottom, the copied part from the
                    // top: in a texture 64 high, y 0 with height 16 starts at 48.
                    const auto th = static_cast<float>(sprite->GetTexture()->Height());
                    rectBatches[sprite->GetTexture()].push_back(
                        {Rect(left, top, std::round(lower[i + 1].x) - left, std::round(lower[i].y) - top),
                         Rect(part.x, th - part.y - part.height, part.width, part.height), map->GetColor()});
                } else {
                    render::PushQuad(batches[sprite->GetTexture()], lower[i], lower[i + 1], upper[i], upper[i + 1],
                                     map->GetColor(), render::UvOf(sprite));
                }
                ++stats.cells;
            }
            // This row's upper grid line is the next row's lower one, so each line is projected
            // once.
            std::swap(lower, upper);
        }
        // Flushed before the next map so that nearer maps cover farther ones.
        for (const auto& [texture, vertices] : batches) device.DrawTriangles(texture, vertices);
        for (const auto& [texture, rects] : rectBatches) device.DrawRects(texture, rects);
        if (stats.cells > before) ++stats.maps;
    }
    return stats;
}

}  // namespace keel::engine
