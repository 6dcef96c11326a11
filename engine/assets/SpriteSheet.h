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
#include "engine/core/BoundedJson.h"

namespace keel::engine {

// What a sheet may hold when it is read: its tree is copied once more into the descriptors.
inline constexpr JsonLimits kSpriteSheetLimits{size_t{2} << 20, JsonLimits{}.maxDepth, 100000};

// The sprite descriptors (as a bundle index holds them) for a sheet, or for none (nullptr).
// Throws AssetError when the sheet is malformed.
nlohmann::json SpriteSheetDescriptors(const nlohmann::json* sheet, const std::string& imageName);

// The sprites the descriptors cut from the texture. Throws AssetError for a rectangle outside it.
std::vector<std::shared_ptr<Sprite>> CutSprites(const std::shared_ptr<Texture>& texture,
                                                const nlohmann::json& descriptors);

}  // namespace keel::engine
