#pragma once
// Checks a built content folder: the update manifest's signature, and every bundle it lists
// against its size, hash and CRC, and that the bundle opens under its listed name.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keel::content {

struct VerifyReport {
    std::vector<std::string> problems;   // empty when everything holds
    size_t bundles = 0;                  // bundles checked
    size_t patches = 0;                  // patches applied to their base and found good
    std::vector<std::string> unchecked;  // patches whose base no earlier build given holds
    bool ok() const { return problems.empty(); }
};

// dir is the build's output folder (holding Android/) or the Android folder itself.
// previous: earlier builds, where the bases of listed patches are looked for (PatchVerifier.h).
VerifyReport VerifyContent(const std::filesystem::path& dir, std::string_view publicKeyPem,
                           std::span<const std::filesystem::path> previous = {});

}  // namespace keel::content
