#pragma once
// The inbox's internals: the records a receiver holds on to, the hand-over counts and the records
// the main thread gives back to the receivers. FrameLayer::Inbox holds one; nothing else uses it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "shell/net/ReceiveData.h"

namespace keel::detail {

// Records linked through their `next` field, owned by the chain: a free list one thread uses on
// its own, or a run of records to hand to another thread in one step. What is left when the
// chain goes returns to the process-wide record pool.
class RecordChain {
public:
    RecordChain() = default;
    ~RecordChain();
    RecordChain(RecordChain&& other) noexcept
        : first_(std::exchange(other.first_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    RecordChain& operator=(RecordChain&& other) noexcept;

    void Push(std::unique_ptr<ReceiveData> record);
    std::unique_ptr<ReceiveData> Pop();
    bool Empty() const { return first_ == nullptr; }
    size_t Size() const { return size_; }
    // Hands the whole chain over (first, count); the chain is empty after.
    std::pair<ReceiveData*, size_t> Release() { return {std::exchange(first_, nullptr), std::exchange(size_, 0)}; }
    // Takes over a chain of count records linked through next.
    void Adopt(ReceiveData* first, size_t count);

private:
    ReceiveData* first_ = nullptr;
    size_t size_ = 0;
};

// What the receivers and the main thread count and pass back and forth through an inbox.
class InboxRecords {
public:
    // Records kept for the receivers once a backlog has drained; the rest go to the process-wide
    // pool. While a backlog lasts the inbox keeps as many as were queued at once (up to
    // maxRecords), so a burst recycles its own records instead of allocating, and it lets that
    // share shrink back by an eighth per drain once the queue stays short.
    static constexpr int64_t KeptRecords = 4096;

    // The queue's fill and bounds as a receiver reads them when it starts to cut.
    struct Room {
        int64_t queuedRecords;
        int64_t queuedBytes;
        int64_t maxRecords;
        int64_t maxBytes;
        // Whether one more frame of `size` payload bytes fits behind the `records` frames of
        // `bytes` bytes this cut has queued; a frame above the byte bound still goes alone.
        bool Fits(int64_t records, int64_t bytes, int64_t size) const {
            const bool empty = queuedRecords + records <= 0;
            return queuedRecords + records < maxRecords && (empty || queuedBytes + bytes + size <= maxBytes);
        }
    };

    InboxRecords() = default;
    ~InboxRecords();
    InboxRecords(const InboxRecords&) = delete;
    InboxRecords& operator=(const InboxRecords&) = delete;

    // Main thread, after a drain: the records it is done with, count of them linked from first
    // to last, pushed as one chain.
    void GiveBack(ReceiveData* first, ReceiveData* last, int64_t count);
    // A receiver: takes every record given back, in one step.
    void TakeBack(RecordChain& into);
    bool HasSpare() const { return spare_.load(std::memory_order_relaxed) != nullptr; }
    // A receiver: a record for the next frame, from spare (refilled with what was given back
    // when it runs dry) or else from the process-wide pool.
    std::unique_ptr<ReceiveData> NextRecord(RecordChain& spare) {
        if (spare.Empty() && HasSpare()) TakeBack(spare);
        return spare.Empty() ? ReceiveData::GetOne() : spare.Pop();
    }
    Room RoomNow(int64_t maxRecords, int64_t maxBytes) const {
        return {records.load(std::memory_order_relaxed), bytes.load(std::memory_order_relaxed), maxRecords, maxBytes};
    }
    // Main thread, before a drain that finds queued records: follows that backlog with the
    // records kept (at most maxRecords), and lets go of records given back beyond that.
    void KeepFor(int64_t queued, int64_t maxRecords);
    // Records the receivers may hold on to now.
    int64_t Keep() const { return keep_.load(std::memory_order_relaxed); }

    // Records and payload bytes waiting for the main thread: counted once per hand-over and once
    // per drain, not per message; a drain may briefly run ahead of the count, hence signed.
    std::atomic<int64_t> records{0};
    std::atomic<int64_t> bytes{0};
    std::atomic<bool> paused{false};  // a receiver stopped for a full queue

private:
    // Records on their way back to the receivers: chains pushed once per drain and taken whole,
    // so neither side pays an atomic per message.
    std::atomic<ReceiveData*> spare_{nullptr};
    std::atomic<int64_t> spareCount_{0};
    std::atomic<int64_t> keep_{KeptRecords};
};

}  // namespace keel::detail
