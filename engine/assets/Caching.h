#pragma once
// The process's bundle cache: a BundleCache rooted in the persistent data folder (or wherever the
// program points it), with the store interface versioned bundle requests use. Main thread only.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/BundleCache.h"
#include "engine/web/BundleStore.h"

namespace keel::engine {

class Caching {
public:
    // Roots the cache at a folder; until then it lies in "<persistent data>/bundles".
    static void SetRoot(const std::filesystem::path& root);
    static BundleCache& Cache();
    // The store that versioned bundle requests read and fill.
    static BundleStore& Store();

    static bool Ready() { return Cache().Ready(); }
    static bool ClearCache() { return Cache().ClearAll(); }
    static size_t ClearOtherCachedVersions(std::string_view name, const Hash128& keep) {
        return Cache().RemoveOtherVersions(name, keep);
    }
    static std::vector<std::filesystem::path> GetCachePaths() { return Cache().CacheFolders(); }
};

// A BundleStore over a BundleCache.
class BundleCacheStore final : public BundleStore {
public:
    explicit BundleCacheStore(BundleCache& cache) : cache_(cache) {}
    // An entry whose bytes no longer hash to its version (damaged on disk) is not served, so the
    // request fetches a fresh copy and stores it over the damaged one.
    std::optional<std::vector<uint8_t>> Lookup(std::string_view name, const Hash128& hash) override {
        auto bytes = cache_.Read(name, hash);
        if (bytes && Hash128::OfContent(*bytes) != hash) return std::nullopt;
        return bytes;
    }
    std::string Store(std::string_view name, const Hash128& hash, std::span<const uint8_t> bytes) override {
        return cache_.Store(name, hash, bytes).error;
    }

private:
    BundleCache& cache_;
};

}  // namespace keel::engine
