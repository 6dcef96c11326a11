/*
 * Verifies cache entries on worker threads ahead of their use. Each worker takes the next index
 * under the lock, hashes that entry with the lock released, then marks it as hashed; WaitFor moves
 * the window forward and blocks on that mark.
 */
#include "shell/startup/CacheVerifier.h"

#include <algorithm>
#include <utility>

namespace keel {

CacheVerifier::CacheVerifier(const engine::BundleCache& cache, std::vector<engine::CachedAssetBundle> entries,
                             int workers)
    : cache_(cache), entries_(std::move(entries)), hashed_(entries_.size(), false) {
    // Raised to 1 before the cast, as a negative int would become a huge size_t. 4 workers for 2
    // entries give 2 threads, and no entries give none.
    const size_t count = std::min(static_cast<size_t>(std::max(workers, 1)), entries_.size());
    for (size_t i = 0; i < count; ++i) workers_.emplace_back([this](const std::stop_token& stop) { Work(stop); });
}

CacheVerifier::~CacheVerifier() {
    // All workers are told to stop before the first join, so they wind down together.
    for (auto& worker : workers_) worker.request_stop();
    workers_.clear();
}

bool CacheVerifier::WaitFor(size_t index, std::chrono::steady_clock::duration limit) {
    if (index >= entries_.size()) return true;
    std::unique_lock lock(mutex_);
    if (index > waited_) {
        waited_ = index;
        moreWork_.notify_all();
    }
    return hashedWaited_.wait_for(lock, limit, [&] { return hashed_[index]; });
}

void CacheVerifier::Work(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        const bool go =
            moreWork_.wait(lock, stop, [&] { return next_ >= entries_.size() || next_ < waited_ + kAhead; });
        if (!go || next_ >= entries_.size()) return;
        const size_t index = next_++;
        lock.unlock();
        // The result is the cache's note of known-good entries; nothing else is kept here.
        (void)cache_.Verified(entries_[index].name, entries_[index].hash);
        lock.lock();
        // Needs the lock even for different entries, since a vector of bool packs neighbouring
        // flags together.
        hashed_[index] = true;
        if (index == waited_) hashedWaited_.notify_one();
    }
}

}  // namespace keel
