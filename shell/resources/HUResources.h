#pragma once
// The process-wide registry of loaded asset bundles and the lookup of assets by path.
//
// A path is <package>/<name>: its first segment (a backslash also separates) is the registry key
// of a bundle, and the whole path in lower case is the asset's name inside that bundle. Bundles
// stay loaded until RemoveAssetBundle or RemoveAllAssetBundle unloads them; registering a second
// bundle under a present name replaces the entry and leaves the first one loaded.
// Failures are logged at error level and give none. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetBundle.h"

namespace keel {

class HUResources {
public:
    using Bundle = std::shared_ptr<engine::AssetBundle>;
    using AssetPtr = std::shared_ptr<engine::Asset>;
    template <class T>
    using Assets = std::optional<std::vector<std::shared_ptr<T>>>;

    // The suffix of every bundle name.
    static constexpr std::string_view PackageSuffix = "_p";
    // The packaged-content folder joined with "AssetBundles": the packaged bundles and their
    // manifest. Read from the application's packaged-content setting on each call.
    static std::string AssetBundleFolder();

    // Throws std::invalid_argument naming "assetBundle" for a missing bundle.
    static void AddAssetBundle(const Bundle& assetBundle);
    // Throws std::invalid_argument naming "assetBundles" for a missing array; a missing element
    // raises AddAssetBundle's error with the elements before it registered.
    static void AddRangeAssetBundle(const std::vector<Bundle>* assetBundles);
    static void AddRangeAssetBundle(const std::vector<Bundle>& assetBundles) { AddRangeAssetBundle(&assetBundles); }
    // Every registered bundle in registration order; a copy.
    static std::vector<Bundle> Backup();
    // Removes and unloads; isUnload also destroys every object loaded from the bundle.
    static void RemoveAssetBundle(std::string_view name, bool isUnload);
    static void RemoveAllAssetBundle(bool isUnload);
    static bool Contains(std::string_view name);

    template <class T>
    static std::shared_ptr<T> Load(std::string_view path) {
        return std::static_pointer_cast<T>(LoadTyped(path, engine::AssetTypeOf<T>()));
    }
    static AssetPtr Load(std::string_view path) { return LoadTyped(path, std::nullopt); }

    // Every asset of the path's bundle whose lower-cased name is longer than the lower-cased path
    // and contains it, each loaded through Load; none when the bundle is not registered.
    template <class T>
    static Assets<T> LoadAll(std::string_view path) {
        return Cast<T>(LoadAllMatching(path, engine::AssetTypeOf<T>()));
    }
    // As LoadAll<T>, each match loaded untyped: the type is not applied to the matches.
    static Assets<engine::Asset> LoadAll(std::string_view path, std::optional<engine::AssetType> type) {
        (void)type;
        return LoadAllMatching(path, std::nullopt);
    }
    static Assets<engine::Asset> LoadAll(std::string_view path) { return LoadAllMatching(path, std::nullopt); }

    // Every asset of the type in the bundle registered under exactly that name; none otherwise.
    template <class T>
    static Assets<T> LoadAllAssets(std::string_view assetBundleName) {
        return Cast<T>(LoadAllOfBundle(assetBundleName, engine::AssetTypeOf<T>()));
    }
    static Assets<engine::Asset> LoadAllAssets(std::string_view assetBundleName,
                                               std::optional<engine::AssetType> type) {
        return LoadAllOfBundle(assetBundleName, type);
    }
    static Assets<engine::Asset> LoadAllAssets(std::string_view assetBundleName) {
        return LoadAllOfBundle(assetBundleName, std::nullopt);
    }

    // The asset named by the path (unchanged) with its sub-assets; none when the bundle is not found.
    template <class T>
    static Assets<T> LoadAssetWithSubAssets(std::string_view path) {
        return Cast<T>(LoadWithSubAssets(path, engine::AssetTypeOf<T>()));
    }
    static Assets<engine::Asset> LoadAssetWithSubAssets(std::string_view path, std::optional<engine::AssetType> type) {
        return LoadWithSubAssets(path, type);
    }
    static Assets<engine::Asset> LoadAssetWithSubAssets(std::string_view path) {
        return LoadWithSubAssets(path, std::nullopt);
    }

private:
    static std::string GetPackageName(std::string_view path);
    static Bundle ParsePath(std::string_view path);
    static AssetPtr LoadTyped(std::string_view path, std::optional<engine::AssetType> type);
    static Assets<engine::Asset> LoadAllMatching(std::string_view path, std::optional<engine::AssetType> type);
    static Assets<engine::Asset> LoadAllOfBundle(std::string_view name, std::optional<engine::AssetType> type);
    static Assets<engine::Asset> LoadWithSubAssets(std::string_view path, std::optional<engine::AssetType> type);

    template <class T>
    static Assets<T> Cast(Assets<engine::Asset> assets) {
        if (!assets) return std::nullopt;
        std::vector<std::shared_ptr<T>> out;
        out.reserve(assets->size());
        for (auto& a : *assets) out.push_back(std::static_pointer_cast<T>(std::move(a)));
        return out;
    }
};

}  // namespace keel
