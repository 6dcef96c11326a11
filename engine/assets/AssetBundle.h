#pragma once
// A bundle of assets in one zip archive.
//
// The archive holds "bundle.json",
//   {"name": "prefab_p",
//    "assets": [{"name": "prefab_p/canvas", "type": "Template", "entry": "prefab_p/canvas.template.json",
//                "subAssets": [{"name": "...", "type": "...", "entry": "..."}]}]}
// and one entry per payload. Asset names are lower case and begin with the bundle's name and "/"
// (the bundle manifest's own asset "assetbundlemanifest" excepted). A Sprite carries its data in
// its descriptor instead of an entry ("rect", "pivot", "pixelsPerUnit", see Sprite.h); as a
// sub-asset of a Texture it cuts that texture, as a main asset it names its texture in "texture".
//
// The index is checked when the bundle opens; payloads are read when an asset is first loaded
// and the loaded object is kept, so loading a name twice gives the same object. Lookups by name
// ignore letter case. Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"

namespace keel::engine {

class AssetBundle {
    struct Token {};

public:
    static constexpr std::string_view kIndexEntry = "bundle.json";
    static constexpr uint64_t kDefaultUncompressedLimit = uint64_t{1} << 30;

    // The most bytes one bundle's entries may inflate to, all entries together, counted as they
    // are read; an entry whose header states more than what is left is refused before any of it
    // is read. Applies to bundles opened afterwards. Any thread.
    static void SetUncompressedLimit(uint64_t bytes);
    static uint64_t UncompressedLimit();

    // Opens a bundle; a malformed one gives none, with the reason logged as an error and, when
    // asked for, written to *error.
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<uint8_t> bytes, std::string* error = nullptr);
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& path, std::string* error = nullptr);

    struct Impl;
    AssetBundle(Token, std::unique_ptr<Impl> impl);
    ~AssetBundle();
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

    const std::string& Name() const;
    bool IsLoaded() const;
    bool Contains(std::string_view name) const;
    // Names of the main assets in stored order; empty once unloaded.
    std::vector<std::string> GetAllAssetNames() const;

    // The asset of that name; when its own type is not the one asked for, its first sub-asset of
    // that type. None when there is no such asset (silently) or its payload cannot be read (logged).
    std::shared_ptr<Asset> LoadAsset(std::string_view name) const;
    std::shared_ptr<Asset> LoadAsset(std::string_view name, AssetType type) const;
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view name) const {
        return std::static_pointer_cast<T>(Load(name, AssetTypeOf<T>()));
    }

    // Every asset with its sub-assets, in stored order, of the type when one is given.
    std::vector<std::shared_ptr<Asset>> LoadAllAssets() const { return LoadAll(std::nullopt); }
    std::vector<std::shared_ptr<Asset>> LoadAllAssets(AssetType type) const { return LoadAll(type); }
    template <class T>
    std::vector<std::shared_ptr<T>> LoadAllAssets() const {
        return Cast<T>(LoadAll(AssetTypeOf<T>()));
    }

    // The asset of that name followed by its sub-assets, of the type when one is given.
    std::vector<std::shared_ptr<Asset>> LoadAssetWithSubAssets(std::string_view name) const {
        return LoadWithSubAssets(name, std::nullopt);
    }
    std::vector<std::shared_ptr<Asset>> LoadAssetWithSubAssets(std::string_view name, AssetType type) const {
        return LoadWithSubAssets(name, type);
    }
    template <class T>
    std::vector<std::shared_ptr<T>> LoadAssetWithSubAssets(std::string_view name) const {
        return Cast<T>(LoadWithSubAssets(name, AssetTypeOf<T>()));
    }

    // Closes the archive. With unloadAllLoadedObjects every object loaded from the bundle is
    // destroyed (reads as missing); without, they stay usable. Loads fail afterwards.
    void Unload(bool unloadAllLoadedObjects);

private:
    static std::shared_ptr<AssetBundle> Open(std::unique_ptr<Impl> impl, std::string* error);
    std::shared_ptr<Asset> Load(std::string_view name, std::optional<AssetType> type) const;
    std::vector<std::shared_ptr<Asset>> LoadAll(std::optional<AssetType> type) const;
    std::vector<std::shared_ptr<Asset>> LoadWithSubAssets(std::string_view name, std::optional<AssetType> type) const;
    template <class T>
    static std::vector<std::shared_ptr<T>> Cast(std::vector<std::shared_ptr<Asset>> assets) {
        std::vector<std::shared_ptr<T>> out;
        out.reserve(assets.size());
        for (auto& a : assets) out.push_back(std::static_pointer_cast<T>(std::move(a)));
        return out;
    }

    std::unique_ptr<Impl> impl_;
};

}  // namespace keel::engine
