// A tile map's layer of cells and its palette, from code and from template fields.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"
#include "engine/core/Player.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Bitmap.h"
#include "engine/scene/TileMap.h"

namespace keel::engine {
namespace {

// Cells store plain indices, and only SpriteAt looks them up in the palette. An index with no
// sprite behind it is therefore kept and read back as 4, while its sprite is null. With size 3 by
// 2 the valid x are 0 to 2 and the valid y are 0 and 1.
TEST(TileMapCells, CellsHoldPaletteIndicesInsideTheLayerOnly) {
    Player player;
    auto* map = SceneObject::Create("map")->AddComponent<TileMap>();
    map->SetSize(3, 2);
    EXPECT_EQ(map->GetTile(0, 0), TileMap::kEmpty);
    map->SetTile(2, 1, 4);
    map->SetTile(3, 1, 4);   // outside: nothing
    map->SetTile(-1, 0, 4);  // outside: nothing
    EXPECT_EQ(map->GetTile(2, 1), 4);
    EXPECT_EQ(map->GetTile(3, 1), TileMap::kEmpty);
    EXPECT_EQ(map->SpriteAt(2, 1), nullptr) << "index 4 names no sprite of an empty palette";
}

TEST(TileMapCells, TemplateFieldsNameTheTilesAndFillTheCells) {
    Player player;
    const auto texture = Texture::FromPng("atlas", EncodePng(Bitmap(32, 16)));
    const auto grass = std::make_shared<Sprite>("atlas/grass", texture, Rect(0, 0, 16, 16), Vector2(0.5F, 0.5F), 16.0F);
    const auto water =
        std::make_shared<Sprite>("atlas/water", texture, Rect(16, 0, 16, 16), Vector2(0.5F, 0.5F), 16.0F);
    auto* source = SceneObject::Create("source")->AddComponent<TileMap>();
    // This must come before the Deserialize below: the JSON carries nothing but sprite names, so
    // the sprites have to be findable by name by then.
    source->SetTiles({grass, water});  // known by name from here on
    auto* map = SceneObject::Create("map")->AddComponent<TileMap>();
    map->Deserialize(nlohmann::json::parse(
        R"({"size": [2, 2], "tiles": ["atlas/grass", "atlas/water"], "cells": [0, 1, -1, 0], "color": [1, 1, 1, 0.5]})"));
    // Cells are listed row by row, so the entry for (x, y) is at y * 2 + x. (1, 0) reads entry 1,
    // which is water, and (0, 1) reads entry 2, which is -1 and has no sprite.
    EXPECT_EQ(map->SpriteAt(0, 0), grass.get());
    EXPECT_EQ(map->SpriteAt(1, 0), water.get());
    EXPECT_EQ(map->SpriteAt(0, 1), nullptr);
    EXPECT_EQ(map->GetColor().a, 0.5F);
    auto* copy = SceneObject::Create("copy")->AddComponent<TileMap>();
    copy->Deserialize(map->Serialize());
    EXPECT_EQ(copy->Serialize(), map->Serialize());
    // In turn: a size with one number, two cells where 2 by 2 needs four, a tile that is a number
    // instead of a name, and a cell that is a string.
    for (const char* bad : {R"({"size": [2]})", R"({"size": [2, 2], "cells": [0, 1]})", R"({"tiles": [3]})",
                            R"({"size": [1, 1], "cells": ["a"]})"})
        EXPECT_THROW(map->Deserialize(nlohmann::json::parse(bad)), std::invalid_argument) << bad;
}

}  // namespace
}  // namespace keel::engine
