#pragma once
// A grid of cells laid out in its node's space. Cell (x, y, z) covers the box from
// origin + (x, y, z) × cell size to the next cell; the tile anchor (default the middle of the x-y
// face) is the point of a cell that counts as its centre. World positions follow the node.
//
// What it shows: a palette of tile sprites (usually cut from one atlas texture) and a layer of
// Width() × Height() cells at z = 0, each holding a palette index or kEmpty. The renderer draws
// the cells the main camera sees (and only those, so a large map costs what the screen shows),
// each its sprite stretched over the cell's x-y face, tinted by the colour, behind the sprite
// renderers. Main thread only.
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"

namespace keel::engine {

class Sprite;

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

    static constexpr int kEmpty = -1;
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Resizes the layer; every cell becomes empty.
    void SetSize(int width, int height);
    const std::vector<std::shared_ptr<Sprite>>& Tiles() const { return tiles_; }
    void SetTiles(std::vector<std::shared_ptr<Sprite>> tiles);
    // The palette index in a cell, kEmpty outside the layer. Setting outside it does nothing.
    int GetTile(int x, int y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_ ? cells_[static_cast<size_t>(y) * width_ + x] : kEmpty;
    }
    void SetTile(int x, int y, int tile);
    // The sprite a cell shows, or null.
    const Sprite* SpriteAt(int x, int y) const {
        const int t = GetTile(x, y);
        return t >= 0 && t < static_cast<int>(tiles_.size()) ? tiles_[static_cast<size_t>(t)].get() : nullptr;
    }
    Color GetColor() const { return color_; }
    void SetColor(Color color) { color_ = color; }

    // The enabled maps, in the order they were enabled (main thread).
    static const std::vector<TileMap*>& AllEnabled();

    // "cellSize", "origin", "tileAnchor" ([x, y, z] each), "size" ([width, height]), "tiles"
    // (sprite names, resolved like a sprite renderer's), "cells" (width × height palette indices,
    // row y = 0 first, -1 empty), "color", "enabled".
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    std::vector<std::shared_ptr<Sprite>> tiles_;
    std::vector<std::string> tileNames_;
    std::vector<int32_t> cells_;
    int width_ = 0;
    int height_ = 0;
    Color color_ = Color::White();
    Vector3 cellSize_{1, 1, 0};
    Vector3 origin_;
    Vector3 tileAnchor_{0.5F, 0.5F, 0};
};

}  // namespace keel::engine
