#pragma once
// Checks a built content folder: the update manifest's signature, and every bundle it lists
// against its size, hash and CRC, and that the bundle opens under its listed name.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace keel::content {

struct VerifyReport {
    std::vector<std::string> problems;  // empty when everything holds
    size_t bundles = 0;                 // bundles checked
    bool ok() const { return problems.empty(); }
};

// dir is the build's output folder (holding Android/) or the Android folder itself.
VerifyReport VerifyContent(const std::filesystem::path& dir, std::string_view publicKeyPem);

}  // namespace keel::content
