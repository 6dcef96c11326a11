#pragma once
// How a PNG's sprites are described: the optional "<image>.sprite.json" beside it holds either
// one sprite ({"rect", "pivot", "pixelsPerUnit", "border"}, see Sprite.h) or {"sprites": [...]}, each
// with an optional "name". Without the file, or for a sprite without a name, the sprite covers
// the whole image / is named after the image file.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture.h"

namespace keel::engine {

// The sprite descriptors (as a bundle index holds them) for a sheet, or for none (nullptr).
// Throws AssetError when the sheet is malformed.
nlohmann::json SpriteSheetDescriptors(const nlohmann::json* sheet, const std::string& imageName);

// The sprites the descriptors cut from the texture. Throws AssetError for a rectangle outside it.
std::vector<std::shared_ptr<Sprite>> CutSprites(const std::shared_ptr<Texture>& texture,
                                                const nlohmann::json& descriptors);

}  // namespace keel::engine
