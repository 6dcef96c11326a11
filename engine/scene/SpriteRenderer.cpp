/*
 * Keeps a sprite with its drawing settings and works out the rectangle it covers in the world.
 * Each LateUpdate tests that box against the cameras and passes the result to SetVisible, which
 * tells the object's handlers about changes. OnDisable goes through SetVisible too, so hiding is
 * reported the same way.
 */
#include "engine/scene/SpriteRenderer.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/FieldReader.h"
#include "engine/core/KnownAssets.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/Camera.h"
#include "engine/scene/EnabledList.h"
#include "engine/scene/SceneFields.h"
#include "engine/scene/VisibilityHandler.h"

namespace keel::engine {
Vector2 SpriteRenderer::SpriteSize(const Sprite& sprite) {
    // Falls back to 100 when the sprite's value is not positive, which avoids dividing by zero.
    const float ppu = sprite.PixelsPerUnit() > 0 ? sprite.PixelsPerUnit() : 100.0F;
    return sprite.GetRect().size() / ppu;
}

void SpriteRenderer::SetSprite(std::shared_ptr<Sprite> sprite) {
    KnownAssets<Sprite>::Remember(sprite);
    // The name is copied before the move below empties the pointer.
    spriteName_ = sprite ? sprite->Name() : std::string();
    sprite_ = std::move(sprite);
    if (sprite_ && drawMode_ == SpriteDrawMode::Simple) size_ = SpriteSize(*sprite_);
}

Vector2 SpriteRenderer::DrawnSize() const {
    if (!sprite_) return {};
    // Simple mode ignores size_, which SetSize or Deserialize may have set to something other than
    // the sprite's size.
    return drawMode_ == SpriteDrawMode::Simple ? SpriteSize(*sprite_) : size_;
}

Bounds SpriteRenderer::WorldBounds() const {
    const Node& node = GetNode();
    if (!sprite_) return {node.Position(), {}};
    // The drawn rectangle is a parallelogram in the world: its centre and the half-width and
    // half-height edge vectors give the box around it (extents |u| + |v|).
    const Vector2 size = DrawnSize();
    const Vector2 pivot = sprite_->Pivot();
    // The pivot sits at the local origin, so a 2 by 1 sprite with pivot (0, 0) has its middle at
    // (1, 0.5).
    const Vector3 middle{(0.5F - pivot.x) * size.x, (0.5F - pivot.y) * size.y, 0};
    const Vector3 center = node.TransformPoint(middle);
    // Subtracting the transformed centre cancels the translation and leaves the rotated, scaled
    // half edge. A 2 by 2 sprite turned 45 degrees gives u (0.71, 0.71) and v (-0.71, 0.71), so
    // extents of 1.41 in x and y.
    const Vector3 u = node.TransformPoint(middle + Vector3{size.x / 2, 0, 0}) - center;
    const Vector3 v = node.TransformPoint(middle + Vector3{0, size.y / 2, 0}) - center;
    return {center,
            {std::fabs(u.x) + std::fabs(v.x), std::fabs(u.y) + std::fabs(v.y), std::fabs(u.z) + std::fabs(v.z)}};
}

bool SpriteRenderer::SeenByAnyCamera() const {
    if (!sprite_) return false;
    const Bounds bounds = WorldBounds();
    return std::any_of(Camera::AllCameras().begin(), Camera::AllCameras().end(),
                       [&](const Camera* camera) { return camera->CanSee(bounds); });
}

void SpriteRenderer::SetVisible(bool visible) {
    if (visible_ == visible) return;
    // Set before the handlers run, so IsVisible() already gives the new state inside them.
    visible_ = visible;
    for (VisibilityHandler* handler : GetSceneObject().GetComponents<VisibilityHandler>()) {
        if (visible)
            handler->OnBecameVisible();
        else
            handler->OnBecameInvisible();
    }
}

void SpriteRenderer::LateUpdate() { SetVisible(SeenByAnyCamera()); }

const std::vector<SpriteRenderer*>& SpriteRenderer::AllEnabled() { return EnabledList<SpriteRenderer>::All(); }

void SpriteRenderer::OnEnable() { EnabledList<SpriteRenderer>::Add(this); }

void SpriteRenderer::OnDisable() {
    EnabledList<SpriteRenderer>::Remove(this);
    // Reports the change at once without asking the cameras; a renderer that was already hidden
    // calls no handler.
    SetVisible(false);
}

void SpriteRenderer::Deserialize(const nlohmann::json& fields) {
    fields::RequireObject(fields, kTypeName);
    fields::ReadColor(fields, kTypeName, "color", color_);
    fields::ReadEnum(fields, kTypeName, "drawMode", SpriteDrawMode::Tiled, drawMode_);
    fields::ReadEnum(fields, kTypeName, "tileMode", SpriteTileMode::Adaptive, tileMode_);
    fields::ReadVector2(fields, kTypeName, "size", size_);
    // A name that finds no sprite is still stored, so Serialize can write it back while there is
    // no sprite. The found sprite is assigned directly because SetSprite would replace the size
    // just read in simple mode.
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
