#pragma once
// Feeds one transfer's bundle sink on writer threads, so that the transfer thread only receives:
// the bytes are copied into a queue and a writer job appends them (hashing and writing) in the
// order they came. At most kMaxHeld bytes wait per transfer; past that Offer says Full and the
// transfer is paused until the writer calls the resume hook (posted back to the transfer thread).
// Then() runs its step once every offered byte has been appended, so that a commit, an abandon or
// the sink's release never overlaps an append. Offer and Then are called on the transfer thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/web/BundleStore.h"
#include "engine/web/Status.h"
#include "engine/web/detail/WorkQueue.h"

namespace keel::engine::detail {

class SinkWriter : public std::enable_shared_from_this<SinkWriter> {
public:
    static constexpr size_t kMaxHeld = size_t{2} << 20;

    enum class Offered { Queued, Full, Failed };

    // sink must outlive every job of this writer (the jobs hold keepAlive, which owns it).
    SinkWriter(BundleSink& sink, std::shared_ptr<void> keepAlive, WorkQueue& writers, std::function<void()> resume);

    Offered Offer(std::span<const uint8_t> bytes);
    // The first failure of an append, or ok.
    Status Failure() const;
    void Then(std::function<void()> step);

private:
    void Drain();

    BundleSink& sink_;
    std::shared_ptr<void> keepAlive_;
    WorkQueue& writers_;
    std::function<void()> resume_;
    mutable std::mutex mutex_;
    std::vector<uint8_t> queued_;
    size_t held_ = 0;  // queued plus being appended
    bool writing_ = false;
    bool paused_ = false;
    Status failure_;
    std::function<void()> then_;
};

}  // namespace keel::engine::detail
