#pragma once
// Patches between bundle versions, made while content is built: for every bundle whose hash
// differs from the one an earlier build listed, a patch from that earlier bundle to the new one
// (BundlePatch.h), written beside the bundles as "<bundle>.<base hash>-<new hash>.patch" and
// listed in the new manifest entry, only when it is smaller than a share of the whole bundle.
// The earlier builds are their output folders, newest first; only the first few are used, and
// each base version once (two earlier builds with the same bundle give one patch).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "shell/startup/UpdateManifest.h"

namespace keel::content {

struct PatchOptions {
    std::vector<std::filesystem::path> previous;  // earlier build output folders, newest first
    size_t maxBases = 3;                          // how many of them are patched from
    double maxShare = 0.5;                        // a patch is kept only when smaller than this share
};

struct PatchFile {
    std::string name;  // the file name beside the bundles
    std::vector<uint8_t> bytes;
};

// The patches of one new bundle: listed in item.Patches, returned for writing. A base that
// cannot be read or does not match its listed hash is left out (a warning says why).
std::vector<PatchFile> MakePatchesFor(const PatchOptions& options, UpdateItem& item, std::span<const uint8_t> bundle);

// The folder holding an earlier build's bundles (<dir>/Android/AssetBundles, or <dir>/AssetBundles
// when dir is an Android folder), and its manifest file; empty when dir holds no build.
std::filesystem::path EarlierBundlesFolder(const std::filesystem::path& dir);
std::filesystem::path EarlierManifestOf(const std::filesystem::path& dir);

}  // namespace keel::content
