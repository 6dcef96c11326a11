#include "engine/assets/Caching.h"

#include <memory>

#include "engine/core/Application.h"

namespace keel::engine {
namespace {

struct Shared {
    std::unique_ptr<BundleCache> cache;
    std::unique_ptr<BundleCacheStore> store;
};

Shared& Instance() {
    static Shared shared;
    return shared;
}

}  // namespace

void Caching::SetRoot(const std::filesystem::path& root) {
    Shared& s = Instance();
    s.store.reset();
    s.cache = std::make_unique<BundleCache>(root);
    s.store = std::make_unique<BundleCacheStore>(*s.cache);
}

BundleCache& Caching::Cache() {
    if (!Instance().cache) SetRoot(std::filesystem::path(Application::PersistentDataPath()) / "bundles");
    return *Instance().cache;
}

BundleStore& Caching::Store() {
    Cache();
    return *Instance().store;
}

}  // namespace keel::engine
