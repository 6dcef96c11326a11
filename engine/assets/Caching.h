#pragma once
// The process's bundle cache: a BundleCache rooted in the persistent data folder (or wherever the
// program points it), with the store interface versioned bundle requests use. Main thread only.
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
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
    static size_t ClearOtherCachedVersions(std::string_view name, std::span<const Hash128> keep) {
        return Cache().RemoveOtherVersions(name, keep);
    }
    static std::vector<std::filesystem::path> GetCachePaths() { return Cache().CacheFolders(); }
};

// A BundleStore over a BundleCache. Finds serve only good entries (BundleCache::Verified), so a
// request for a damaged entry fetches a fresh copy and stores it over the damaged one. Sinks are
// resumable entries: a transfer that fails leaves its partial for the next attempt to continue.
class BundleCacheStore final : public BundleStore {
public:
    explicit BundleCacheStore(BundleCache& cache) : cache_(cache) {}
    std::optional<std::filesystem::path> Find(std::string_view name, const Hash128& hash) override {
        return cache_.Verified(name, hash);
    }
    std::unique_ptr<BundleSink> Begin(std::string_view name, const Hash128& hash) override;

private:
    BundleCache& cache_;
};

}  // namespace keel::engine
