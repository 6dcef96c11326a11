/*
 * Finds the manifest of an earlier build's folder, looks up the bundle of the same name in it and
 * makes a patch from that old file to the new bytes. A base is used only after its content hash
 * equals the listed one, and its patch is kept only when small enough. The kept patches go two
 * ways: an entry in item.Patches for the manifest, and the bytes in the returned list for the
 * caller to write.
 */
#include "BundlePatches.h"

#include <iostream>
#include <set>

#include "ContentFiles.h"
#include "engine/assets/BundleCache.h"
#include "engine/assets/BundlePatch.h"
#include "engine/math/Hash128.h"

namespace fs = std::filesystem;

namespace keel::content {

fs::path EarlierManifestOf(const fs::path& dir) {
    for (const fs::path& file : {dir / "Android" / "UpdateManifest.txt", dir / "UpdateManifest.txt"})
        if (fs::is_regular_file(file)) return file;
    return {};
}

fs::path EarlierBundlesFolder(const fs::path& dir) {
    const fs::path manifest = EarlierManifestOf(dir);
    return manifest.empty() ? fs::path() : manifest.parent_path() / "AssetBundles";
}

std::vector<PatchFile> MakePatchesFor(const PatchOptions& options, UpdateItem& item, std::span<const uint8_t> bundle) {
    std::vector<PatchFile> patches;
    const std::string name = item.Name.value_or("");
    // Starting with the new bundle's own hash makes an unchanged bundle give no patch, since the
    // insert below then fails.
    std::set<std::string> bases{item.Hash.value_or("")};
    const size_t count = std::min(options.maxBases, options.previous.size());
    for (size_t i = 0; i < count; ++i) {
        const fs::path manifestFile = EarlierManifestOf(options.previous[i]);
        if (manifestFile.empty()) continue;
        const auto earlier = UpdateManifest::TryFromJson(ReadFileText(manifestFile));
        const UpdateItem* old = earlier && earlier->Items ? earlier->Items->find(name) : nullptr;
        if (old == nullptr || !bases.insert(old->Hash.value_or("")).second) continue;
        const fs::path file = EarlierBundlesFolder(options.previous[i]) / name;
        if (!fs::is_regular_file(file)) {
            std::cerr << "warning: " << file.string() << " is missing: no patch from it\n";
            continue;
        }
        const std::vector<uint8_t> base = ReadFileBytes(file);
        if (engine::Hash128::OfContent(base) != old->GetHash()) {
            std::cerr << "warning: " << file.string() << " is not the version its manifest lists: no patch from it\n";
            continue;
        }
        std::vector<uint8_t> patch = engine::MakeBundlePatch(base, bundle);
        // With maxShare 0.5 and a bundle of 1000 bytes, a patch of 499 bytes is kept and one of
        // 500 is dropped.
        if (static_cast<double>(patch.size()) >= options.maxShare * static_cast<double>(bundle.size())) continue;
        const std::string hash = engine::Hash128::OfContent(patch).ToString();
        PatchFile made{name + "." + *old->Hash + "-" + item.Hash.value_or("") + ".patch", std::move(patch)};
        item.Patches.push_back({*old->Hash, made.name, static_cast<int64_t>(made.bytes.size()), hash});
        patches.push_back(std::move(made));
    }
    return patches;
}

}  // namespace keel::content
