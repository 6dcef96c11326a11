#pragma once
// A rectangle of a texture with a pivot: what image components and sprite renderers draw.
//
// Sprite data is a JSON object: "rect" [x, y, width, height] in texture pixels from the texture's
// bottom-left corner (default: the whole texture), "pivot" [x, y] relative to the rectangle
// (default [0.5, 0.5]), "pixelsPerUnit" (default 100), "border" [left, bottom, right, top] in
// pixels (default none): the edges a sliced image keeps unstretched. The rectangle must lie
// inside the texture, the borders inside the rectangle.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/assets/Texture.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector.h"

namespace keel::engine {

class Sprite final : public Asset {
public:
    static constexpr AssetType kType = AssetType::Sprite;
    Sprite(std::string name, std::shared_ptr<Texture> texture, Rect rect, Vector2 pivot, float pixelsPerUnit = 100)
        : Asset(kType, std::move(name)),
          texture_(std::move(texture)),
          rect_(rect),
          pivot_(pivot),
          pixelsPerUnit_(pixelsPerUnit) {}

    // Throws AssetError when the data is malformed or the rectangle leaves the texture.
    static std::shared_ptr<Sprite> FromJson(std::string name, std::shared_ptr<Texture> texture,
                                            const nlohmann::json& data);

    const std::shared_ptr<Texture>& GetTexture() const { return texture_; }
    const Rect& GetRect() const { return rect_; }
    Vector2 Pivot() const { return pivot_; }
    float PixelsPerUnit() const { return pixelsPerUnit_; }
    // Left, bottom, right, top in pixels; all zero for a sprite without borders.
    Vector4 Border() const { return border_; }
    void SetBorder(Vector4 border) { border_ = border; }

private:
    std::shared_ptr<Texture> texture_;
    Rect rect_;
    Vector2 pivot_;
    float pixelsPerUnit_;
    Vector4 border_;
};

}  // namespace keel::engine
