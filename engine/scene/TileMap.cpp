/*
 * Converts between grid cells and positions, and stores a layer of palette indices with the
 * sprites they pick. Local positions are the origin plus the cell scaled by the cell size; the
 * world versions pass that through the node's transform, and WorldToCell undoes the same steps in
 * reverse. tiles_ and tileNames_ run in parallel, and cells_ holds width_ × height_ entries, which
 * SetSize keeps in step. Deserialize fills this state from JSON and Serialize writes it back under
 * the same keys.
 */
#include "engine/scene/TileMap.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "engine/assets/Sprite.h"
#include "engine/core/FieldReader.h"
#include "engine/core/KnownAssets.h"
#include "engine/core/Node.h"
#include "engine/scene/EnabledList.h"
#include "engine/scene/SceneFields.h"

namespace keel::engine {
namespace {

// Floors rather than truncates, so positions below the origin get negative cells: offset -0.5 with
// size 1 gives -1, where a plain cast would give 0 and merge two cells. A zero size, the default
// on z, must not reach the division.
int CellIndex(float offset, float size) { return size == 0 ? 0 : static_cast<int>(std::floor(offset / size)); }

}  // namespace

Vector3 TileMap::CellToLocal(TileCell cell) const {
    return origin_ +
           Vector3::Scale({static_cast<float>(cell.x), static_cast<float>(cell.y), static_cast<float>(cell.z)},
                          cellSize_);
}

Vector3 TileMap::CellToWorld(TileCell cell) const { return GetNode().TransformPoint(CellToLocal(cell)); }

// With cell size (1, 1, 0), anchor (0.5, 0.5, 0) and an origin of zero, cell (2, 3, 0) gives (2.5,
// 3.5, 0).
Vector3 TileMap::GetCellCenterLocal(TileCell cell) const {
    return CellToLocal(cell) + Vector3::Scale(tileAnchor_, cellSize_);
}

Vector3 TileMap::GetCellCenterWorld(TileCell cell) const { return GetNode().TransformPoint(GetCellCenterLocal(cell)); }

TileCell TileMap::WorldToCell(Vector3 world) const {
    const Vector3 offset = GetNode().InverseTransformPoint(world) - origin_;
    return {CellIndex(offset.x, cellSize_.x), CellIndex(offset.y, cellSize_.y), CellIndex(offset.z, cellSize_.z)};
}

const std::vector<TileMap*>& TileMap::AllEnabled() { return EnabledList<TileMap>::All(); }
void TileMap::OnEnable() { EnabledList<TileMap>::Add(this); }
void TileMap::OnDisable() { EnabledList<TileMap>::Remove(this); }

void TileMap::SetSize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // Widens before multiplying, so the product is not computed in int. Old contents go even when
    // the size stays the same.
    cells_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), kEmpty);
}

void TileMap::SetTiles(std::vector<std::shared_ptr<Sprite>> tiles) {
    tileNames_.clear();
    // Names are taken before the vector is moved away below. A null tile still gets an entry, an
    // empty name, so that palette indices match in both lists.
    for (const auto& tile : tiles) {
        KnownAssets<Sprite>::Remember(tile);
        tileNames_.push_back(tile ? tile->Name() : std::string());
    }
    tiles_ = std::move(tiles);
}

void TileMap::SetTile(int x, int y, int tile) {
    // Rows lie one after another: in a layer 3 wide, cell (1, 1) is entry 1 × 3 + 1 = 4. The tile
    // value is not checked against the palette; SpriteAt gives null for an index outside it.
    if (x >= 0 && y >= 0 && x < width_ && y < height_) cells_[static_cast<size_t>(y) * width_ + x] = tile;
}

void TileMap::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadVector3(fields, kTypeName, "cellSize", cellSize_);
    fields::ReadVector3(fields, kTypeName, "origin", origin_);
    fields::ReadVector3(fields, kTypeName, "tileAnchor", tileAnchor_);
    fields::ReadColor(fields, kTypeName, "color", color_);
    // Throws, so the code after each check runs only on input that passed it.
    auto fail = [](const char* member, const char* what) {
        throw std::invalid_argument(std::string(kTypeName) + "." + member + " " + what);
    };
    if (const auto size = fields.find("size"); size != fields.end()) {
        if (!size->is_array() || size->size() != 2 || !(*size)[0].is_number_integer() ||
            !(*size)[1].is_number_integer())
            fail("size", "must be [width, height]");
        // Must come before "cells", whose length is checked against the new layer. Without a
        // "cells" field the layer stays empty.
        SetSize((*size)[0].get<int>(), (*size)[1].get<int>());
    }
    if (const auto tiles = fields.find("tiles"); tiles != fields.end()) {
        if (!tiles->is_array()) fail("tiles", "must be a list of sprite names");
        tiles_.clear();
        tileNames_.clear();
        for (const auto& name : *tiles) {
            if (!name.is_string()) fail("tiles", "must be a list of sprite names");
            tileNames_.push_back(name.get<std::string>());
            // The name is kept beside the lookup result, so a sprite that is not found can still
            // be written out by Serialize.
            tiles_.push_back(KnownAssets<Sprite>::Find(tileNames_.back()));
        }
    }
    if (const auto cells = fields.find("cells"); cells != fields.end()) {
        if (!cells->is_array() || cells->size() != cells_.size())
            fail("cells", "must hold width × height palette indices");
        for (size_t i = 0; i < cells_.size(); ++i) {
            if (!(*cells)[i].is_number_integer()) fail("cells", "must hold whole numbers");
            cells_[i] = (*cells)[i].get<int32_t>();
        }
    }
    fields::ReadEnabled(fields, kTypeName, *this);
}

nlohmann::json TileMap::Serialize() const {
    nlohmann::json names = nlohmann::json::array();
    // A live sprite's current name wins; the stored name stands in where the sprite pointer is
    // null.
    for (size_t i = 0; i < tiles_.size(); ++i) names.push_back(tiles_[i] ? tiles_[i]->Name() : tileNames_[i]);
    return {{"cellSize", fields::ToJson(cellSize_)},
            {"origin", fields::ToJson(origin_)},
            {"tileAnchor", fields::ToJson(tileAnchor_)},
            {"size", {width_, height_}},
            {"tiles", std::move(names)},
            {"cells", cells_},
            {"color", {color_.r, color_.g, color_.b, color_.a}},
            {"enabled", Enabled()}};
}

}  // namespace keel::engine
