/*
 * Passes body bytes from the receiving thread to a writer job through a queue under a mutex. Offer
 * fills the queue and starts Drain when no job is running; Drain appends in batches with the lock
 * released, wakes a paused transfer and finally runs the step that Then left.
 */
#include "engine/web/detail/SinkWriter.h"

#include <utility>

namespace keel::engine::detail {

SinkWriter::SinkWriter(BundleSink& sink, std::shared_ptr<void> keepAlive, WorkQueue& writers,
                       std::function<void()> resume)
    : sink_(sink), keepAlive_(std::move(keepAlive)), writers_(writers), resume_(std::move(resume)) {}

SinkWriter::Offered SinkWriter::Offer(std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    if (!failure_) return Offered::Failed;
    // Tested before adding, so held_ can pass kMaxHeld by less than one offer.
    if (held_ >= kMaxHeld) {
        paused_ = true;
        return Offered::Full;
    }
    queued_.insert(queued_.end(), bytes.begin(), bytes.end());
    held_ += bytes.size();
    if (!writing_) {
        writing_ = true;
        writers_.Push([self = shared_from_this()] { self->Drain(); });
    }
    return Offered::Queued;
}

Status SinkWriter::Failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

void SinkWriter::Then(std::function<void()> step) {
    {
        std::lock_guard lock(mutex_);
        if (writing_) {
            then_ = std::move(step);
            return;
        }
    }
    step();
}

void SinkWriter::Drain() {
    std::vector<uint8_t> batch;
    std::unique_lock lock(mutex_);
    while (!queued_.empty()) {
        batch.swap(queued_);
        queued_.clear();
        // After a failure, later batches are dropped but still leave held_, and a paused transfer
        // is woken to learn of it.
        const bool append = static_cast<bool>(failure_);
        lock.unlock();
        Status appended = append ? sink_.Append(batch) : Status();
        lock.lock();
        if (!appended) failure_ = std::move(appended);
        held_ -= batch.size();
        if (paused_ && (held_ < kMaxHeld || !failure_)) {
            paused_ = false;
            resume_();
        }
    }
    // Cleared under the lock that saw the queue empty, so the next Offer starts a new job.
    writing_ = false;
    std::function<void()> next = std::move(then_);
    then_ = nullptr;
    lock.unlock();
    if (next) next();
}

}  // namespace keel::engine::detail
