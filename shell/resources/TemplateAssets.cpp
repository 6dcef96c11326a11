/*
 * Walks an object tree depth first, each parent before its children, and fills in missing sprites
 * and fonts by name. Resolve hands the root to ResolveObject, which passes components to
 * ResolveSprite or ResolveFont and adds up the failures. No state is kept here, so a later call
 * tries a failed name again.
 */
#include "shell/resources/TemplateAssets.h"

#include <string>
#include <string_view>

#include "engine/assets/Font.h"
#include "engine/assets/Sprite.h"
#include "engine/core/SceneObject.h"
#include "engine/scene/SpriteRenderer.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextLabel.h"
#include "shell/resources/HUResources.h"

namespace keel::TemplateAssets {
namespace {

// keel-content names a texture after its PNG file without the extension; the sprite is its sub-asset.
std::string_view AssetPath(std::string_view name) {
    constexpr std::string_view kPng = ".png";
    // The strict size test leaves a bare ".png" whole rather than making it an empty path; the
    // match is case-sensitive.
    if (name.size() > kPng.size() && name.substr(name.size() - kPng.size()) == kPng) name.remove_suffix(kPng.size());
    return name;
}

template <class Owner>
bool ResolveSprite(Owner& owner) {
    // A sprite already set is kept, and an empty name counts as resolved, so only failed loads are
    // counted.
    if (owner.GetSprite() || owner.SpriteName().empty()) return true;
    auto sprite = HUResources::Load<engine::Sprite>(AssetPath(owner.SpriteName()));
    if (!sprite) return false;
    owner.SetSprite(std::move(sprite));
    return true;
}

bool ResolveFont(engine::TextLabel& label) {
    if (label.GetFont() || label.FontName().empty()) return true;
    // Unlike a sprite name, a font name is passed on unchanged, extension included.
    auto font = HUResources::Load<engine::Font>(label.FontName());
    if (!font) return false;
    label.SetFont(std::move(font));
    return true;
}

size_t ResolveObject(engine::SceneObject& object) {
    size_t missing = 0;
    for (auto* image : object.GetComponents<engine::Image>()) missing += ResolveSprite(*image) ? 0 : 1;
    for (auto* renderer : object.GetComponents<engine::SpriteRenderer>()) missing += ResolveSprite(*renderer) ? 0 : 1;
    for (auto* label : object.GetComponents<engine::TextLabel>()) missing += ResolveFont(*label) ? 0 : 1;
    // One miss here plus children returning 1 and 2 gives 4.
    for (const engine::Node* child : object.GetNode().Children()) missing += ResolveObject(child->GetSceneObject());
    return missing;
}

}  // namespace

size_t Resolve(engine::SceneObject& root) { return ResolveObject(root); }

}  // namespace keel::TemplateAssets
