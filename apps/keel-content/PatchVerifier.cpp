/*
 * Proves that the patches listed for one bundle really lead from an earlier build's bundle to the
 * current one. Each patch is tested by name, presence, size and hash, and is then applied in
 * memory to a base looked up among the earlier builds. Problems are appended and the loop goes on,
 * so one run reports the faults of every patch. A patch whose base is not at hand is set aside as
 * unchecked, which is not counted as a problem.
 */
#include "PatchVerifier.h"

#include "BundlePatches.h"
#include "ContentFiles.h"
#include "engine/assets/BundleCache.h"
#include "engine/assets/BundlePatch.h"

namespace fs = std::filesystem;

namespace keel::content {
namespace {

// The base bundle of a patch in one of the earlier builds, by name and content hash.
std::optional<std::vector<uint8_t>> FindBase(const std::string& name, const engine::Hash128& base,
                                             std::span<const fs::path> previous) {
    for (const fs::path& dir : previous) {
        const fs::path file = EarlierBundlesFolder(dir) / name;
        if (EarlierBundlesFolder(dir).empty() || !fs::is_regular_file(file)) continue;
        auto bytes = ReadFileBytes(file);
        // The hash decides: a file of the same name with other content is passed over and the next
        // build is tried.
        if (engine::Hash128::OfContent(bytes) == base) return bytes;
    }
    return std::nullopt;
}

}  // namespace

void CheckPatches(const fs::path& bundles, const UpdateItem& item, std::span<const fs::path> previous,
                  PatchCheck& check, std::vector<std::string>& problems) {
    const std::string name = item.Name.value_or("");
    for (const UpdatePatch& patch : item.Patches) {
        const std::string what = name + ": patch " + patch.Name;
        // Tested before the name is joined to the folder, so a refused name is never used as a
        // path.
        if (!engine::BundleCache::IsValidBundleName(patch.Name)) {
            problems.push_back(what + " has an invalid file name");
            continue;
        }
        const fs::path file = bundles / patch.Name;
        if (!fs::is_regular_file(file)) {
            problems.push_back(what + " is missing");
            continue;
        }
        const std::vector<uint8_t> bytes = ReadFileBytes(file);
        // A wrong size is noted without ending the checks, but a wrong hash ends them, because
        // applying other bytes would prove nothing about the listed patch.
        if (static_cast<int64_t>(bytes.size()) != patch.Size)
            problems.push_back(what + ": size " + std::to_string(bytes.size()) + " differs from " +
                               std::to_string(patch.Size));
        if (engine::Hash128::OfContent(bytes) != patch.GetHash()) {
            problems.push_back(what + ": hash differs from " + patch.Hash);
            continue;
        }
        const auto base = FindBase(name, patch.GetBase(), previous);
        if (!base) {
            check.unchecked.push_back(what + " (no earlier build given holds its base " + patch.Base + ")");
            continue;
        }
        std::string error;
        const auto result = engine::ApplyBundlePatch(*base, bytes, static_cast<uint64_t>(item.Size), &error);
        if (!result) {
            problems.push_back(what + " does not apply to " + patch.Base + ": " + error);
        } else if (engine::Hash128::OfContent(*result) != item.GetHash()) {
            problems.push_back(what + " applied to " + patch.Base + " gives another hash than " +
                               item.Hash.value_or("none"));
        } else {
            ++check.applied;
        }
    }
}

}  // namespace keel::content
