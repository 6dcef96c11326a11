#pragma once
// The hand-over of one client's messages from the I/O threads to the main thread: an unbounded
// intrusive multi-producer single-consumer FIFO of batches (Vyukov's design), each batch a run of
// records linked through their own `next` field. Enqueue never blocks and never allocates; a
// producer hands over a whole batch with one atomic exchange, and the consumer walks a batch
// without writing to its records, so a record's cache line is not pulled back and forth once
// per message. Dequeue runs on one thread only.
#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

#include "shell/net/ReceiveData.h"

namespace keel {

class ReceiveDataQueue {
public:
    ReceiveDataQueue() = default;
    ~ReceiveDataQueue() {
        while (TryDequeue()) {
        }
    }
    ReceiveDataQueue(const ReceiveDataQueue&) = delete;
    ReceiveDataQueue& operator=(const ReceiveDataQueue&) = delete;

    // Records one producer gathers and hands over together, with one atomic exchange.
    class Batch;

    // Any thread.
    void Enqueue(std::unique_ptr<ReceiveData> record) {
        ReceiveData* one = record.release();
        one->next.store(nullptr, std::memory_order_relaxed);
        PushBatch(one);
    }
    // Hands over every record of the batch, in order, and empties it. Any thread.
    void Publish(Batch& batch);

    // --- the consumer thread only ---

    // The oldest record, or null when the queue is empty. The record stays linked to the rest of
    // its batch through `next`; the caller owns it and must not change `next` before the
    // following Take (a run of taken records can so be handed on as a chain).
    ReceiveData* Take() {
        if (!current_ && !(current_ = TakeBatch())) return nullptr;
        ReceiveData* taken = current_;
        current_ = taken->next.load(std::memory_order_relaxed);
        // The records were written on another thread: asking for them one link at a time would
        // wait on each in turn.
        __builtin_prefetch(taken->ahead);
        return taken;
    }
    // The oldest record, unlinked, or null when the queue is empty.
    std::unique_ptr<ReceiveData> TryDequeue() {
        ReceiveData* taken = Take();
        if (taken) taken->next.store(nullptr, std::memory_order_relaxed);
        return std::unique_ptr<ReceiveData>(taken);
    }

    bool Empty() const {
        return !current_ && tail_ == &stub_ && stub_.nextBatch.load(std::memory_order_acquire) == nullptr;
    }

private:
    void PushBatch(ReceiveData* first) {
        first->nextBatch.store(nullptr, std::memory_order_relaxed);
        ReceiveData* previous = head_.exchange(first, std::memory_order_acq_rel);
        previous->nextBatch.store(first, std::memory_order_release);
    }

    // The first record of the oldest batch, or null.
    ReceiveData* TakeBatch() {
        ReceiveData* tail = tail_;
        ReceiveData* next = tail->nextBatch.load(std::memory_order_acquire);
        if (tail == &stub_) {
            if (!next) return nullptr;
            tail_ = next;
            tail = next;
            next = next->nextBatch.load(std::memory_order_acquire);
        }
        if (!next && tail != head_.load(std::memory_order_acquire)) next = AwaitLink(tail);
        if (!next) {
            // tail is the last batch: put the stub behind it so tail can be handed out.
            PushBatch(&stub_);
            next = AwaitLink(tail);
        }
        tail_ = next;
        return tail;
    }

    // A producer has swapped the head but not yet linked its batch; that takes a few
    // instructions, so wait for it rather than report a gap in the middle of the queue.
    static ReceiveData* AwaitLink(ReceiveData* node) {
        ReceiveData* next;
        while (!(next = node->nextBatch.load(std::memory_order_acquire))) std::this_thread::yield();
        return next;
    }

    // Producers and the consumer write different cache lines.
    alignas(64) std::atomic<ReceiveData*> head_{&stub_};  // the newest batch (producers)
    alignas(64) ReceiveData* tail_ = &stub_;              // the oldest batch (consumer)
    ReceiveData* current_ = nullptr;                      // the next record of the batch being taken
    alignas(64) ReceiveData stub_;
};

class ReceiveDataQueue::Batch {
public:
    Batch() = default;
    ~Batch() {
        while (first_)
            std::unique_ptr<ReceiveData>(std::exchange(first_, first_->next.load(std::memory_order_relaxed)));
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // How far ahead a record's `ahead` hint points: enough records in flight to cover the
    // latency of fetching one from another core.
    static constexpr size_t AheadDistance = 8;

    void Add(std::unique_ptr<ReceiveData> record) {
        ReceiveData* added = record.release();
        added->next.store(nullptr, std::memory_order_relaxed);
        added->ahead = nullptr;
        if (last_) {
            last_->next.store(added, std::memory_order_relaxed);
        } else {
            first_ = added;
        }
        last_ = added;
        ReceiveData*& behind = recent_[size_ % AheadDistance];
        if (size_ >= AheadDistance) behind->ahead = added;
        behind = added;
        ++size_;
    }
    size_t Size() const { return size_; }

private:
    friend class ReceiveDataQueue;
    ReceiveData* first_ = nullptr;
    ReceiveData* last_ = nullptr;
    size_t size_ = 0;
    std::array<ReceiveData*, AheadDistance> recent_{};  // the last records added, for their hints
};

inline void ReceiveDataQueue::Publish(Batch& batch) {
    if (!batch.first_) return;
    PushBatch(batch.first_);
    batch.first_ = batch.last_ = nullptr;
    batch.size_ = 0;
}

}  // namespace keel
