#pragma once
// A set of sprites packed for drawing together, looked up by name. The atlas shares its sprites;
// a lookup hands out the same sprite objects, not copies.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Sprite.h"

namespace keel::engine {

class SpriteAtlas {
public:
    SpriteAtlas(std::string name, std::vector<std::shared_ptr<Sprite>> sprites)
        : name_(std::move(name)), sprites_(std::move(sprites)) {}

    const std::string& Name() const { return name_; }
    int SpriteCount() const { return static_cast<int>(sprites_.size()); }
    // The first sprite of that name, or nullptr.
    std::shared_ptr<Sprite> GetSprite(std::string_view name) const;
    // Fills out with the sprites in atlas order, as many as fit; returns how many were written.
    int GetSprites(std::span<std::shared_ptr<Sprite>> out) const;
    // The same with only the sprites of that name; the rest of out is left as it is.
    int GetSprites(std::span<std::shared_ptr<Sprite>> out, std::string_view name) const;

private:
    std::string name_;
    std::vector<std::shared_ptr<Sprite>> sprites_;
};

}  // namespace keel::engine
