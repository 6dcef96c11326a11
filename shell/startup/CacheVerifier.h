#pragma once
// Hashes the bundle-cache entries of a start from the cache on worker threads, in the order the
// main thread will open them and at most a few entries ahead of the one it waits for. The cache
// notes every entry it verified as known good, so the main thread's own read of the entry then
// only compares the file's identity instead of hashing the file again. A missing or damaged entry
// is merely passed here: the main thread's read finds it and handles it as it always has.
//
// Threads: WaitFor is called on one thread (the main thread); the workers use only
// BundleCache::Verified and this object's state under its lock. Destruction stops the workers
// (one entry's hash may still finish) and joins them.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/assets/BundleCache.h"
#include "engine/web/BundleStore.h"

namespace keel {

class CacheVerifier {
public:
    // Entries past the one waited for that the workers may verify already.
    static constexpr size_t kAhead = 8;

    // The cache must outlive the verifier. workers >= 1.
    CacheVerifier(const engine::BundleCache& cache, std::vector<engine::CachedAssetBundle> entries, int workers);
    ~CacheVerifier();
    CacheVerifier(const CacheVerifier&) = delete;
    CacheVerifier& operator=(const CacheVerifier&) = delete;

    // Whether entry `index` has been hashed (good or not), waiting for that at most `limit`;
    // also lets the workers run up to kAhead entries past it. An index past the end is ready.
    bool WaitFor(size_t index, std::chrono::steady_clock::duration limit);

private:
    void Work(const std::stop_token& stop);

    const engine::BundleCache& cache_;
    const std::vector<engine::CachedAssetBundle> entries_;
    std::mutex mutex_;
    std::condition_variable_any moreWork_;  // the workers': the window moved on
    std::condition_variable hashedWaited_;  // the main thread's: the entry it waits for is hashed
    size_t next_ = 0;                       // the first entry no worker has taken
    size_t waited_ = 0;                     // the entry the main thread waits for (or waited for last)
    std::vector<bool> hashed_;
    std::vector<std::jthread> workers_;  // last: stopped and joined before the state goes
};

}  // namespace keel
