/*
 * Checks a build folder from its update manifest outwards and collects what it finds as lines of
 * text instead of stopping at the first fault. VerifyContent checks the signature, then has
 * CheckBundle compare each entry with its file, then checks the patches and last the bundle
 * manifest. Only a missing or unreadable update manifest ends the run early, as the later steps
 * work from its items. A file that exists but cannot be opened for reading throws ContentError
 * instead of adding a line.
 */
#include "ContentVerifier.h"

#include <algorithm>

#include "ContentFiles.h"
#include "PatchVerifier.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleCache.h"
#include "engine/assets/BundleManifest.h"
#include "engine/assets/ContentSignature.h"
#include "shell/resources/ContentCpu.h"
#include "shell/startup/UpdateManifest.h"

namespace fs = std::filesystem;

namespace keel::content {
namespace {

// The first three checks return at once, since without a valid name and a file there is nothing to
// compare. The later ones add up, so one damaged file can give several problems.
void CheckBundle(const fs::path& bundles, const std::string& key, const UpdateItem& item,
                 std::vector<std::string>& problems) {
    const std::string name = item.Name.value_or("");
    if (name != key) return problems.push_back("entry " + key + " is named " + name);
    if (!engine::BundleCache::IsValidBundleName(name)) return problems.push_back("invalid bundle name " + name);
    const fs::path file = bundles / name;
    if (!fs::is_regular_file(file)) return problems.push_back(name + ": file is missing");
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    if (static_cast<int64_t>(bytes.size()) != item.Size)
        problems.push_back(name + ": size " + std::to_string(bytes.size()) + " differs from " +
                           std::to_string(item.Size));
    if (engine::Hash128::OfContent(bytes) != item.GetHash())
        problems.push_back(name + ": hash " + engine::Hash128::OfContent(bytes).ToString() + " differs from " +
                           item.Hash.value_or("none"));
    // A CRC of 0 in the entry counts as none recorded and skips the comparison.
    if (item.CRC != 0 && Crc32(bytes) != item.CRC) problems.push_back(name + ": CRC differs");
    std::string error;
    const auto bundle = engine::AssetBundle::LoadFromMemory(bytes, &error);
    // A bundle's own name may differ from the listed one only when the entry has a Cpu and
    // CpuVariantName joins the two into the listed name. Without a Cpu they must be equal.
    if (!bundle) {
        problems.push_back(name + ": " + error);
    } else if (bundle->Name() != name && !(item.Cpu && CpuVariantName(bundle->Name(), *item.Cpu) == name)) {
        // (a bundle built per CPU, "scripts_p.arm64", calls itself by its bundle's name)
        problems.push_back(name + ": the bundle calls itself " + bundle->Name());
    }
}

}  // namespace

VerifyReport VerifyContent(const fs::path& dir, std::string_view publicKeyPem, std::span<const fs::path> previous) {
    VerifyReport report;
    // When neither place holds a manifest this falls back to dir, and the problem reported below
    // names the path there.
    const fs::path android = fs::exists(dir / "Android" / "UpdateManifest.txt") ? dir / "Android" : dir;
    const fs::path manifestFile = android / "UpdateManifest.txt";
    const fs::path signatureFile = android / "UpdateManifest.txt.sig";
    if (!fs::is_regular_file(manifestFile)) {
        report.problems.push_back(manifestFile.string() + " is missing");
        return report;
    }
    const std::string text = ReadFileText(manifestFile);
    // A missing or wrong signature is noted but does not stop the run, so the bundles are still
    // checked.
    if (!fs::is_regular_file(signatureFile)) {
        report.problems.push_back("UpdateManifest.txt.sig is missing");
    } else if (!engine::ContentSignature::Verify(publicKeyPem, text, ReadFileText(signatureFile))) {
        report.problems.push_back("the signature does not match UpdateManifest.txt and the public key");
    }
    const auto manifest = UpdateManifest::TryFromJson(text);
    if (!manifest || !manifest->Items) {
        report.problems.push_back("UpdateManifest.txt is not a readable manifest");
        return report;
    }
    const fs::path bundles = android / "AssetBundles";
    for (const auto& [key, item] : *manifest->Items) {
        CheckBundle(bundles, key, item, report.problems);
        // Counts entries looked at, including those that just added problems.
        ++report.bundles;
    }
    // One PatchCheck gathers the results over all items. Patches left unchecked go into their own
    // list, so they do not make ok() false.
    PatchCheck patches;
    for (const auto& [key, item] : *manifest->Items) CheckPatches(bundles, item, previous, patches, report.problems);
    report.patches = patches.applied;
    report.unchecked = std::move(patches.unchecked);
    std::string error;
    const auto index =
        engine::AssetBundle::LoadFromFile(bundles / std::string(engine::BundleManifest::kBundleName), &error);
    // A bundle that does not open and one without the manifest asset both end as a null listed;
    // the loader's reason is added only if it gave one.
    const auto listed = index ? index->LoadAsset<engine::BundleManifest>(engine::BundleManifest::kAssetName) : nullptr;
    if (!listed) {
        report.problems.push_back("the bundle manifest AssetBundles cannot be read" +
                                  (error.empty() ? "" : ": " + error));
    } else {
        const auto all = listed->GetAllAssetBundles();
        // Compared by key: with a_p and b_p in the update manifest and only a_p listed, b_p gives
        // one problem.
        for (const auto& [key, item] : *manifest->Items) {
            if (std::find(all.begin(), all.end(), key) == all.end())
                report.problems.push_back("the bundle manifest does not list " + key);
        }
    }
    return report;
}

}  // namespace keel::content
