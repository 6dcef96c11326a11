#include "shell/resources/HUResources.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "engine/core/Application.h"
#include "engine/core/AsciiText.h"
#include "engine/core/Log.h"

namespace keel {
namespace {

using engine::Log;

// The registry in registration order; replacing an entry keeps its place.
std::vector<std::pair<std::string, HUResources::Bundle>>& Registry() {
    static std::vector<std::pair<std::string, HUResources::Bundle>> bundles;
    return bundles;
}

auto Find(std::string_view name) {
    auto& r = Registry();
    return std::find_if(r.begin(), r.end(), [&](const auto& e) { return e.first == name; });
}

}  // namespace

std::string HUResources::AssetBundleFolder() {
    return (std::filesystem::path(engine::Application::StreamingAssetsPath()) / "AssetBundles").string();
}

void HUResources::AddAssetBundle(const Bundle& assetBundle) {
    if (!assetBundle) throw std::invalid_argument("Value cannot be null. (Parameter 'assetBundle')");
    Log::Info("cached assetBundle -> " + assetBundle->Name());
    if (auto it = Find(assetBundle->Name()); it != Registry().end())
        it->second = assetBundle;
    else
        Registry().emplace_back(assetBundle->Name(), assetBundle);
}

void HUResources::AddRangeAssetBundle(const std::vector<Bundle>* assetBundles) {
    if (assetBundles == nullptr) throw std::invalid_argument("Value cannot be null. (Parameter 'assetBundles')");
    for (const Bundle& b : *assetBundles) AddAssetBundle(b);
}

std::vector<HUResources::Bundle> HUResources::Backup() {
    std::vector<Bundle> copy;
    for (const auto& [name, bundle] : Registry()) copy.push_back(bundle);
    return copy;
}

void HUResources::RemoveAssetBundle(std::string_view name, bool isUnload) {
    const auto it = Find(name);
    if (it == Registry().end()) return;
    Bundle bundle = std::move(it->second);
    Registry().erase(it);
    bundle->Unload(isUnload);
}

void HUResources::RemoveAllAssetBundle(bool isUnload) {
    for (auto& [name, bundle] : Registry()) bundle->Unload(isUnload);
    Registry().clear();
}

bool HUResources::Contains(std::string_view name) { return Find(name) != Registry().end(); }

std::string HUResources::GetPackageName(std::string_view path) {
    std::string unified(path);
    std::replace(unified.begin(), unified.end(), '\\', '/');
    return engine::AsciiLower(unified.substr(0, unified.find('/')));
}

HUResources::Bundle HUResources::ParsePath(std::string_view path) {
    const std::string package = GetPackageName(path);
    if (package.empty()) return nullptr;
    if (auto it = Find(package); it != Registry().end()) return it->second;
    Log::Error(package + " Package Not Found(" + std::string(path) + ")");
    return nullptr;
}

HUResources::AssetPtr HUResources::LoadTyped(std::string_view path, std::optional<engine::AssetType> type) {
    AssetPtr asset;
    if (Bundle bundle = ParsePath(path)) {
        const std::string name = engine::AsciiLower(path);
        asset = type ? bundle->LoadAsset(name, *type) : bundle->LoadAsset(name);
    }
    if (!asset) Log::Error("Load " + std::string(path) + " Failed");
    return asset;
}

HUResources::Assets<engine::Asset> HUResources::LoadAllMatching(std::string_view path,
                                                                std::optional<engine::AssetType> type) {
    Bundle bundle = ParsePath(path);
    if (!bundle) return std::nullopt;
    const std::string p = engine::AsciiLower(path);
    std::vector<AssetPtr> found;
    for (const std::string& assetName : bundle->GetAllAssetNames()) {
        const std::string n = engine::AsciiLower(assetName);
        if (n.size() <= p.size() || n.find(p) == std::string::npos) continue;
        if (AssetPtr a = LoadTyped(n, type)) found.push_back(std::move(a));
    }
    return found;
}

HUResources::Assets<engine::Asset> HUResources::LoadAllOfBundle(std::string_view name,
                                                                std::optional<engine::AssetType> type) {
    const auto it = Find(name);
    if (it == Registry().end()) return std::nullopt;
    return type ? it->second->LoadAllAssets(*type) : it->second->LoadAllAssets();
}

HUResources::Assets<engine::Asset> HUResources::LoadWithSubAssets(std::string_view path,
                                                                  std::optional<engine::AssetType> type) {
    Bundle bundle = ParsePath(path);
    if (!bundle) return std::nullopt;
    return type ? bundle->LoadAssetWithSubAssets(path, *type) : bundle->LoadAssetWithSubAssets(path);
}

}  // namespace keel
