#include "engine/scene/SpriteRenderer.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/SceneObject.h"
#include "engine/scene/Camera.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/VisibilityHandler.h"
#include "engine/ui/FieldReader.h"
#include "engine/ui/KnownAssets.h"

namespace keel::engine {
Vector2 SpriteRenderer::SpriteSize(const Sprite& sprite) {
    const float ppu = sprite.PixelsPerUnit() > 0 ? sprite.PixelsPerUnit() : 100.0F;
    return sprite.GetRect().size() / ppu;
}

void SpriteRenderer::SetSprite(std::shared_ptr<Sprite> sprite) {
    KnownAssets<Sprite>::Remember(sprite);
    spriteName_ = sprite ? sprite->Name() : std::string();
    sprite_ = std::move(sprite);
    if (sprite_ && drawMode_ == SpriteDrawMode::Simple) size_ = SpriteSize(*sprite_);
}

Vector2 SpriteRenderer::DrawnSize() const {
    if (!sprite_) return {};
    return drawMode_ == SpriteDrawMode::Simple ? SpriteSize(*sprite_) : size_;
}

Bounds SpriteRenderer::WorldBounds() const {
    const Node& node = GetNode();
    if (!sprite_) return {node.Position(), {}};
    const Vector2 size = DrawnSize();
    const Vector2 pivot = sprite_->Pivot();
    const Vector2 low{-pivot.x * size.x, -pivot.y * size.y};
    const Vector2 high = low + size;
    Vector3 lo = node.TransformPoint({low.x, low.y, 0});
    Vector3 hi = lo;
    for (const Vector2 corner : {Vector2{high.x, low.y}, Vector2{low.x, high.y}, high}) {
        const Vector3 p = node.TransformPoint({corner.x, corner.y, 0});
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    return {(lo + hi) / 2, (hi - lo) / 2};
}

bool SpriteRenderer::SeenByAnyCamera() const {
    if (!sprite_) return false;
    const Bounds bounds = WorldBounds();
    return std::any_of(Camera::AllCameras().begin(), Camera::AllCameras().end(),
                       [&](const Camera* camera) { return camera->CanSee(bounds); });
}

void SpriteRenderer::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    for (VisibilityHandler* handler : GetSceneObject().GetComponents<VisibilityHandler>()) {
        if (visible)
            handler->OnBecameVisible();
        else
            handler->OnBecameInvisible();
    }
}

void SpriteRenderer::LateUpdate() { SetVisible(SeenByAnyCamera()); }

void SpriteRenderer::OnDisable() { SetVisible(false); }

void SpriteRenderer::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadColor(fields, kTypeName, "color", color_);
    fields::ReadEnum(fields, kTypeName, "drawMode", SpriteDrawMode::Tiled, drawMode_);
    fields::ReadEnum(fields, kTypeName, "tileMode", SpriteTileMode::Adaptive, tileMode_);
    fields::ReadVector2(fields, kTypeName, "size", size_);
    if (fields::ReadString(fields, kTypeName, "sprite", spriteName_))
        if (auto known = KnownAssets<Sprite>::Find(spriteName_)) sprite_ = std::move(known);
    fields::ReadEnabled(fields, kTypeName, *this);
}

nlohmann::json SpriteRenderer::Serialize() const {
    return {{"color", {color_.r, color_.g, color_.b, color_.a}}, {"drawMode", static_cast<int>(drawMode_)},
            {"tileMode", static_cast<int>(tileMode_)},           {"size", fields::ToJson(size_)},
            {"sprite", sprite_ ? sprite_->Name() : spriteName_}, {"enabled", Enabled()}};
}

}  // namespace keel::engine
