// The side files of the content build read from hostile text: a sprite sheet (read within its
// limits as the resources folder reads it, then cut from a 64x32 texture) and an animation clip.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/assets/AnimationClip.h"
#include "engine/assets/SpriteSheet.h"
#include "engine/assets/Texture.h"
#include "engine/core/BoundedJson.h"

namespace {

std::vector<uint8_t> PngHeader(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(v >> shift));
    png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return png;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto texture = keel::engine::Texture::FromPng("sheet", PngHeader(64, 32));
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        (void)keel::engine::AnimationClip::FromJsonText("clip", text);
    } catch (const std::exception&) {
    }
    const auto sheet = keel::engine::ReadJson(text, keel::engine::kSpriteSheetLimits);
    if (!sheet) return 0;
    try {
        (void)keel::engine::CutSprites(texture, keel::engine::SpriteSheetDescriptors(&sheet.value, "sheet"));
    } catch (const std::exception&) {  // AssetError: a malformed sheet
    }
    return 0;
}
