#include "engine/scene/TileMap.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/core/Node.h"
#include "engine/scene/SceneFields.h"

namespace keel::engine {
namespace {

int CellIndex(float offset, float size) { return size == 0 ? 0 : static_cast<int>(std::floor(offset / size)); }

}  // namespace

Vector3 TileMap::CellToLocal(TileCell cell) const {
    return origin_ +
           Vector3::Scale({static_cast<float>(cell.x), static_cast<float>(cell.y), static_cast<float>(cell.z)},
                          cellSize_);
}

Vector3 TileMap::CellToWorld(TileCell cell) const { return GetNode().TransformPoint(CellToLocal(cell)); }

Vector3 TileMap::GetCellCenterLocal(TileCell cell) const {
    return CellToLocal(cell) + Vector3::Scale(tileAnchor_, cellSize_);
}

Vector3 TileMap::GetCellCenterWorld(TileCell cell) const { return GetNode().TransformPoint(GetCellCenterLocal(cell)); }

TileCell TileMap::WorldToCell(Vector3 world) const {
    const Vector3 offset = GetNode().InverseTransformPoint(world) - origin_;
    return {CellIndex(offset.x, cellSize_.x), CellIndex(offset.y, cellSize_.y), CellIndex(offset.z, cellSize_.z)};
}

void TileMap::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadVector3(fields, kTypeName, "cellSize", cellSize_);
    fields::ReadVector3(fields, kTypeName, "origin", origin_);
    fields::ReadVector3(fields, kTypeName, "tileAnchor", tileAnchor_);
    fields::ReadEnabled(fields, kTypeName, *this);
}

nlohmann::json TileMap::Serialize() const {
    return {{"cellSize", fields::ToJson(cellSize_)},
            {"origin", fields::ToJson(origin_)},
            {"tileAnchor", fields::ToJson(tileAnchor_)},
            {"enabled", Enabled()}};
}

}  // namespace keel::engine
