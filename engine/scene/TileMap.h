#pragma once
// A grid of cells laid out in its node's space. Cell (x, y, z) covers the box from
// origin + (x, y, z) × cell size to the next cell; the tile anchor (default the middle of the x-y
// face) is the point of a cell that counts as its centre. World positions follow the node.
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/math/Vector.h"

namespace keel::engine {

struct TileCell {
    int x = 0, y = 0, z = 0;
    constexpr bool operator==(const TileCell&) const = default;
};

class TileMap final : public Component {
public:
    static constexpr std::string_view kTypeName = "TileMap";

    Vector3 CellSize() const { return cellSize_; }
    void SetCellSize(Vector3 size) { cellSize_ = size; }
    // Local position of the lower corner of cell (0, 0, 0).
    Vector3 Origin() const { return origin_; }
    void SetOrigin(Vector3 origin) { origin_ = origin; }
    // Fractions of a cell's size from its lower corner to the point taken as its centre.
    Vector3 TileAnchor() const { return tileAnchor_; }
    void SetTileAnchor(Vector3 anchor) { tileAnchor_ = anchor; }

    Vector3 CellToLocal(TileCell cell) const;
    Vector3 CellToWorld(TileCell cell) const;
    Vector3 GetCellCenterLocal(TileCell cell) const;
    Vector3 GetCellCenterWorld(TileCell cell) const;
    // The cell holding a world point (an axis of zero cell size gives 0 on that axis).
    TileCell WorldToCell(Vector3 world) const;

    // "cellSize", "origin", "tileAnchor" ([x, y, z] each), "enabled".
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

private:
    Vector3 cellSize_{1, 1, 0};
    Vector3 origin_;
    Vector3 tileAnchor_{0.5F, 0.5F, 0};
};

}  // namespace keel::engine
