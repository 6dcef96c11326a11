#pragma once
// The verify side of patches: every patch a manifest entry lists is present beside the bundles
// with its listed size and hash, and, when one of the earlier builds holds its base, applied to it
// gives the bundle's listed hash.
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "shell/startup/UpdateManifest.h"

namespace keel::content {

struct PatchCheck {
    size_t applied = 0;                  // patches applied to their base and found to give the bundle
    std::vector<std::string> unchecked;  // patches whose base no earlier build given holds
};

// Adds what is wrong with item's patches to problems.
void CheckPatches(const std::filesystem::path& bundles, const UpdateItem& item,
                  std::span<const std::filesystem::path> previous, PatchCheck& check,
                  std::vector<std::string>& problems);

}  // namespace keel::content
