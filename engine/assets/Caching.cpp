/*
 * Keeps one cache and one store for the process, made by SetRoot or on first use, and adapts
 * pending cache entries to the sink interface. Store() goes through Cache(), so asking for either
 * creates both. The store refers to the cache, which fixes the order in which they are built and
 * torn down.
 */
#include "engine/assets/Caching.h"

#include <memory>

#include "engine/core/Application.h"

namespace keel::engine {
namespace {

// Members are destroyed in reverse order, so the store goes before the cache it refers to.
struct Shared {
    std::unique_ptr<BundleCache> cache;
    std::unique_ptr<BundleCacheStore> store;
};

Shared& Instance() {
    static Shared shared;
    return shared;
}

// A cache entry being written, as a sink: it owns what it writes and needs nothing of the cache.
class EntrySink final : public BundleSink {
public:
    explicit EntrySink(BundleCache::PendingEntry entry) : entry_(std::move(entry)) {}
    uint64_t ResumeOffset() const override { return entry_.ResumeOffset(); }
    std::string Validator() const override { return entry_.Validator(); }
    void PrepareResume() override { entry_.PrepareResume(); }
    bool MayResume() const override { return entry_.MayResume(); }
    Status Rewind(std::string validator) override { return entry_.Rewind(std::move(validator)); }
    void Abandon() override { entry_.Abandon(); }
    Status Append(std::span<const uint8_t> bytes) override { return entry_.Append(bytes); }
    Status Commit() override { return entry_.Commit(); }
    Hash128 Received() const override { return entry_.Received(); }
    std::filesystem::path File() const override { return entry_.File(); }

private:
    BundleCache::PendingEntry entry_;
};

}  // namespace

std::unique_ptr<BundleSink> BundleCacheStore::Begin(std::string_view name, const Hash128& hash) {
    return std::make_unique<EntrySink>(cache_.BeginResumable(name, hash));
}

void Caching::SetRoot(const std::filesystem::path& root) {
    Shared& s = Instance();
    // The store goes first because it refers to the cache replaced next. References obtained
    // earlier from Cache() or Store() end here.
    s.store.reset();
    s.cache = std::make_unique<BundleCache>(root);
    s.store = std::make_unique<BundleCacheStore>(*s.cache);
}

BundleCache& Caching::Cache() {
    if (!Instance().cache) SetRoot(std::filesystem::path(Application::PersistentDataPath()) / "bundles");
    return *Instance().cache;
}

BundleStore& Caching::Store() {
    // Called for its effect: it makes sure SetRoot has filled the store as well.
    Cache();
    return *Instance().store;
}

}  // namespace keel::engine
