#pragma once
// The base of every object loaded from an asset bundle or the built-in resources.
//
// Loaded objects are shared: callers hold std::shared_ptr and keep them as long as they like. An
// object is destroyed when its bundle is unloaded with unloadAllLoadedObjects; it then reads as
// missing (IsAlive() false, Exists() false, a Ref<T> to it null) even though a caller's pointer
// still holds its memory.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/Object.h"

namespace keel::engine {

enum class AssetType { TextAsset, Template, Texture, Sprite, AnimationClip, AudioClip, Font, BundleManifest };

// The type's name as a bundle's index writes it ("TextAsset", "Sprite" ...).
std::string_view AssetTypeName(AssetType type);
std::optional<AssetType> ParseAssetType(std::string_view name);

// A payload that cannot be read as its asset type; the text says what is wrong.
class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Asset : public Object {
public:
    const std::string& Name() const { return name_; }
    AssetType Type() const { return type_; }
    // Marks the object destroyed; what it holds stays readable for whoever still points to it.
    void Destroy() { EndLife(); }

protected:
    Asset(AssetType type, std::string name) : name_(std::move(name)), type_(type) {}

private:
    std::string name_;
    AssetType type_;
};

// True when the pointer is set and its object has not been destroyed.
inline bool Exists(const std::shared_ptr<const Asset>& asset) { return asset && asset->IsAlive(); }

// The asset type a C++ type stands for; none for Asset itself, which matches every type.
template <class T>
constexpr std::optional<AssetType> AssetTypeOf() {
    if constexpr (requires { T::kType; }) {
        return T::kType;
    } else {
        return std::nullopt;
    }
}

}  // namespace keel::engine
