/*
 * Maps asset types to their names in a bundle's index and back through one table, so the two
 * directions cannot disagree.
 */
#include "engine/assets/Asset.h"

#include <array>
#include <utility>

namespace keel::engine {
namespace {

// The size must match the rows: spare slots would be zero-filled, and an empty name would then
// parse as TextAsset.
constexpr std::array<std::pair<AssetType, std::string_view>, 8> kNames{{
    {AssetType::TextAsset, "TextAsset"},
    {AssetType::Template, "Template"},
    {AssetType::Texture, "Texture"},
    {AssetType::Sprite, "Sprite"},
    {AssetType::AnimationClip, "AnimationClip"},
    {AssetType::AudioClip, "AudioClip"},
    {AssetType::Font, "Font"},
    {AssetType::BundleManifest, "BundleManifest"},
}};

}  // namespace

std::string_view AssetTypeName(AssetType type) {
    for (const auto& [t, name] : kNames)
        if (t == type) return name;
    return "Unknown";
}

std::optional<AssetType> ParseAssetType(std::string_view name) {
    for (const auto& [t, n] : kNames)
        if (n == name) return t;
    return std::nullopt;
}

}  // namespace keel::engine
