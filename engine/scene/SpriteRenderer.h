#pragma once
// Draws a sprite in the world. Simple mode draws the sprite at its own size (its rectangle in
// pixels over its pixels per unit); sliced and tiled modes draw it over Size(), stretching the
// middle or repeating the sprite (tile mode continuous or adaptive). The drawn rectangle sits on
// the sprite's pivot at the node's origin, in the node's x-y plane.
//
// Visibility: once a frame, after the per-frame updates (LateUpdate), the renderer checks whether
// its world bounds lie in the view of any enabled camera; when that changes it calls
// OnBecameVisible / OnBecameInvisible on the VisibilityHandler components of its object. A
// renderer without a sprite, disabled or on an inactive object is not visible.
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "engine/assets/Sprite.h"
#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/scene/Bounds.h"

namespace keel::engine {

enum class SpriteDrawMode { Simple = 0, Sliced = 1, Tiled = 2 };
enum class SpriteTileMode { Continuous = 0, Adaptive = 1 };

class SpriteRenderer final : public Component {
public:
    static constexpr std::string_view kTypeName = "SpriteRenderer";

    const std::shared_ptr<Sprite>& GetSprite() const { return sprite_; }
    // In simple mode Size() becomes the sprite's own size.
    void SetSprite(std::shared_ptr<Sprite> sprite);
    // The name of the sprite, also while a stored name has not been resolved to one.
    const std::string& SpriteName() const { return spriteName_; }
    const Color& GetColor() const { return color_; }
    void SetColor(const Color& color) { color_ = color; }
    SpriteDrawMode DrawMode() const { return drawMode_; }
    void SetDrawMode(SpriteDrawMode mode) { drawMode_ = mode; }
    SpriteTileMode TileMode() const { return tileMode_; }
    void SetTileMode(SpriteTileMode mode) { tileMode_ = mode; }
    // The drawn size in local units for sliced and tiled modes.
    Vector2 Size() const { return size_; }
    void SetSize(Vector2 size) { size_ = size; }

    // The sprite's size in world units before the node's scale: rectangle / pixels per unit.
    static Vector2 SpriteSize(const Sprite& sprite);
    // The world box around the drawn rectangle (zero at the node's position without a sprite).
    Bounds WorldBounds() const;
    bool IsVisible() const { return visible_; }

    // "color", "drawMode" (0 simple, 1 sliced, 2 tiled), "tileMode" (0 continuous, 1 adaptive),
    // "size" [w, h], "sprite" (a name: a sprite some component has been given under that name
    // is taken, so copies keep theirs; others are for whoever loads the template to set),
    // "enabled". Throws std::invalid_argument naming the field when a value has the wrong form.
    void Deserialize(const nlohmann::json& fields);
    nlohmann::json Serialize() const;

    void LateUpdate() override;
    void OnDisable() override;

private:
    Vector2 DrawnSize() const;
    bool SeenByAnyCamera() const;
    void SetVisible(bool visible);

    std::shared_ptr<Sprite> sprite_;
    std::string spriteName_;
    Color color_ = Color::White();
    SpriteDrawMode drawMode_ = SpriteDrawMode::Simple;
    SpriteTileMode tileMode_ = SpriteTileMode::Continuous;
    Vector2 size_{1, 1};
    bool visible_ = false;
};

}  // namespace keel::engine
