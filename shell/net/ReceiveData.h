#pragma once
// One message taken off the wire, on its way from a transport thread to the main thread. Records
// are pooled in a process-wide lock-free pool shared by every client; their payload is a pooled
// Payload that a handler may keep, so a warm pool hands messages over without allocating.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "shell/net/Payload.h"

namespace keel {

// One cache line, so that handing a record from one core to another moves a single line.
struct alignas(64) ReceiveData {
    // What the pool keeps once a backlog has drained (about 1 MiB of records); the rest is freed.
    static constexpr size_t PoolCapacity = 16384;
    // A returned record keeps a payload block up to this size for its next message, when no
    // handler holds it any more; a larger one goes back to the payload pool.
    static constexpr size_t KeptPayloadRoom = 128;

    Payload data;  // the payload after deciphering; null if that failed
    int MsgId = 0;

    // A record from the pool, or a new one when the pool is empty. Any thread.
    static std::unique_ptr<ReceiveData> GetOne();
    // Puts a record back; its fields are left as they are, but for a payload larger than
    // KeptPayloadRoom, which it lets go (a handler's copy stays valid either way). The pool keeps
    // up to its capacity and frees the rest. Any thread.
    static void Return(std::unique_ptr<ReceiveData> record);
    // Records waiting in the pool (approximate while other threads use it).
    static size_t PoolSize();

    // --- the hand-over's own ---
    // Link to the following record of a batch in ReceiveDataQueue, and of a free list after.
    // Written by the record's one owner only; a hand-over between threads orders it.
    std::atomic<ReceiveData*> next{nullptr};
    // Link from a batch's first record to the next batch in ReceiveDataQueue.
    std::atomic<ReceiveData*> nextBatch{nullptr};
    // A record some places further on in the same batch, set by the producer so that a reader
    // walking the batch can ask for that record's memory early instead of waiting on each link in
    // turn. A hint only: it may be stale or null and is never dereferenced.
    const ReceiveData* ahead = nullptr;
    // Payload bytes counted against the queue's bound, and the room of data's block, kept here
    // so that the main thread need not touch the block of a payload no handler kept.
    uint32_t countedBytes = 0;
    uint32_t payloadRoom = 0;
    // Non-zero when the record stands for a run of that many frames that a receiver found in its
    // buffer: data then holds that buffer and the frames lie in [runBegin, runEnd) of its bytes.
    // The main thread copies each payload out as it dispatches the frame.
    uint32_t runFrames = 0;
    uint32_t runBegin = 0;
    uint32_t runEnd = 0;
    // The run's payloads were deciphered in place: each frame still spans its ciphertext, and its
    // last byte is the padding length to cut off, or 0 when the payload could not be deciphered.
    bool runDeciphered = false;

    // The frames the record stands for.
    int64_t Frames() const { return runFrames > 0 ? runFrames : 1; }

    // Lets go of a payload too large to keep with a pooled record.
    void TrimPayload() {
        if (payloadRoom > KeptPayloadRoom) {
            data.Reset();
            payloadRoom = 0;
        }
    }
};

}  // namespace keel
