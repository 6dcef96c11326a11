#pragma once
// The hand-over of one client's messages from the I/O threads to the main thread: an unbounded
// intrusive multi-producer single-consumer FIFO (Vyukov's design). Enqueue never blocks and never
// allocates: records link through their own `next` field. Dequeue runs on one thread only.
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
    void Enqueue(std::unique_ptr<ReceiveData> record) { Push(record.release()); }
    // Hands over every record of the batch, in order, and empties it. Any thread.
    void Publish(Batch& batch);

    // The consumer thread only. Returns null when the queue is empty.
    std::unique_ptr<ReceiveData> TryDequeue() {
        ReceiveData* tail = tail_;
        ReceiveData* next = tail->next.load(std::memory_order_acquire);
        if (tail == &stub_) {
            if (!next) return nullptr;
            tail_ = next;
            tail = next;
            next = next->next.load(std::memory_order_acquire);
        }
        if (!next && tail != head_.load(std::memory_order_acquire)) next = AwaitLink(tail);
        if (!next) {
            // tail is the last record: put the stub behind it so tail can be handed out.
            Push(&stub_);
            next = AwaitLink(tail);
        }
        tail_ = next;
        tail->next.store(nullptr, std::memory_order_relaxed);
        return std::unique_ptr<ReceiveData>(tail);
    }

    bool Empty() const { return tail_ == &stub_ && stub_.next.load(std::memory_order_acquire) == nullptr; }

private:
    void PushChain(ReceiveData* first, ReceiveData* last) {
        ReceiveData* previous = head_.exchange(last, std::memory_order_acq_rel);
        previous->next.store(first, std::memory_order_release);
    }

    void Push(ReceiveData* record) {
        record->next.store(nullptr, std::memory_order_relaxed);
        ReceiveData* previous = head_.exchange(record, std::memory_order_acq_rel);
        previous->next.store(record, std::memory_order_release);
    }

    // A producer has swapped the head but not yet linked its record; that takes a few
    // instructions, so wait for it rather than report a gap in the middle of the queue.
    static ReceiveData* AwaitLink(ReceiveData* node) {
        ReceiveData* next;
        while (!(next = node->next.load(std::memory_order_acquire))) std::this_thread::yield();
        return next;
    }

    // Producers and the consumer write different cache lines.
    alignas(64) std::atomic<ReceiveData*> head_{&stub_};  // the newest record (producers)
    alignas(64) ReceiveData* tail_ = &stub_;              // the oldest record (consumer)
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

    void Add(std::unique_ptr<ReceiveData> record) {
        ReceiveData* added = record.release();
        added->next.store(nullptr, std::memory_order_relaxed);
        if (last_) {
            last_->next.store(added, std::memory_order_relaxed);
        } else {
            first_ = added;
        }
        last_ = added;
        ++size_;
    }
    size_t Size() const { return size_; }

private:
    friend class ReceiveDataQueue;
    ReceiveData* first_ = nullptr;
    ReceiveData* last_ = nullptr;
    size_t size_ = 0;
};

inline void ReceiveDataQueue::Publish(Batch& batch) {
    if (!batch.first_) return;
    PushChain(batch.first_, batch.last_);
    batch.first_ = batch.last_ = nullptr;
    batch.size_ = 0;
}

}  // namespace keel
