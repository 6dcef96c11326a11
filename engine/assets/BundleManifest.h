#pragma once
// The index of a set of bundles: every bundle by name with its direct dependencies, in stored
// order. It is the asset "AssetBundleManifest" of the bundle named after its folder
// ("AssetBundles"). Payload: {"bundles": [{"name": "ui_p", "dependencies": ["common_p"]}, ...]}.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Asset.h"

namespace keel::engine {

class BundleManifest final : public Asset {
public:
    static constexpr AssetType kType = AssetType::BundleManifest;
    static constexpr std::string_view kAssetName = "AssetBundleManifest";
    static constexpr std::string_view kBundleName = "AssetBundles";
    // The most text a manifest may have; it also holds at most JsonLimits{}.maxValues JSON values.
    static constexpr size_t kMaxTextBytes = size_t{4} << 20;

    struct Entry {
        std::string name;
        std::vector<std::string> dependencies;
    };

    // Throws AssetError when a bundle is listed twice.
    BundleManifest(std::string name, std::vector<Entry> entries);
    // Throws AssetError when the text is not JSON of the form above or past the limits above.
    static std::shared_ptr<BundleManifest> FromJsonText(std::string name, std::string_view text);
    std::string ToJsonText() const;

    std::vector<std::string> GetAllAssetBundles() const;
    // The dependencies listed for the bundle, in stored order; empty for an unknown bundle.
    std::vector<std::string> GetDirectDependencies(std::string_view bundle) const;
    // Every bundle the bundle needs, directly or through others, each once, each after the
    // bundles it needs itself (so loading in this order satisfies every dependency), following
    // the stored order. The bundle itself is never part of it, even in a cycle.
    std::vector<std::string> GetAllDependencies(std::string_view bundle) const;

private:
    const Entry* Find(std::string_view bundle) const;

    std::vector<Entry> entries_;
    std::map<std::string, size_t, std::less<>> index_;
};

}  // namespace keel::engine
