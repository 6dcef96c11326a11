/*
 * Looks sprites up by linear search in atlas order, handing out shared pointers to the atlas's own
 * sprites.
 */
#include "engine/scene/SpriteAtlas.h"

namespace keel::engine {

std::shared_ptr<Sprite> SpriteAtlas::GetSprite(std::string_view name) const {
    for (const auto& sprite : sprites_)
        if (sprite->Name() == name) return sprite;
    return nullptr;
}

int SpriteAtlas::GetSprites(std::span<std::shared_ptr<Sprite>> out) const {
    size_t written = 0;
    for (; written < out.size() && written < sprites_.size(); ++written) out[written] = sprites_[written];
    return static_cast<int>(written);
}

int SpriteAtlas::GetSprites(std::span<std::shared_ptr<Sprite>> out, std::string_view name) const {
    size_t written = 0;
    for (const auto& sprite : sprites_) {
        // Checked before the write, so a full or empty out is never overrun. For sprites a, b, a
        // and name a, two entries are written.
        if (written == out.size()) break;
        if (sprite->Name() == name) out[written++] = sprite;
    }
    return static_cast<int>(written);
}

}  // namespace keel::engine
