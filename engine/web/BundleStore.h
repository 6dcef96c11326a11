#pragma once
// Where versioned bundle requests look up and keep bundle bytes. The engine's bundle cache
// implements it; tests may plug in their own. Called on the main thread only.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Hash128.h"
#include "engine/web/Status.h"

namespace keel::engine {

// A bundle name with the content hash of one version of it.
struct CachedAssetBundle {
    std::string name;
    Hash128 hash;
};

class BundleStore {
public:
    virtual ~BundleStore() = default;

    // The stored bytes of name at hash, or none when that version is not stored.
    virtual std::optional<std::vector<uint8_t>> Lookup(std::string_view name, const Hash128& hash) = 0;
    // Keeps bytes as name at hash. The request has checked that bytes hash to hash.
    virtual Status Store(std::string_view name, const Hash128& hash, std::span<const uint8_t> bytes) = 0;
};

}  // namespace keel::engine
