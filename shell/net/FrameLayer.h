#pragma once
// The transport-independent half of a game-server client, shared by the TCP and the KCP client:
// bytes in from a transport thread, frames dispatched on the main thread. A transport thread puts
// what it read into the connection's Receiver, which cuts complete frames, deciphers their
// payloads (when needCode is set) and queues them on the Inbox; the client's Updater calls
// Dispatch every frame, which hands them to the handlers in arrival order. Frames out are built
// by the caller and sent by the transport as they are.
//
// Unciphered frames are not copied on the transport thread: the receiver finds where they lie in
// its buffer and hands each read's complete frames over as one run, which shares the buffer; the
// main thread copies each payload into a block of its own as it dispatches the frame. A record
// per frame would move a cache line from core to core for every message, and that costs more
// than the copy. Deciphered payloads are written into a record per frame on the transport thread.
//
// Threads: the fields under "main thread" are only used there. The Inbox is what the transport
// threads share with the client; client and receivers own it together, so a receive completing
// after the client is gone still finds it. A Receiver is used by one transport thread at a time.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "shell/net/DesCbc.h"
#include "shell/net/Payload.h"
#include "shell/net/ReceiveData.h"
#include "shell/net/ReceiveDataQueue.h"

namespace keel {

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

class FrameLayer {
public:
    using Bytes = std::vector<uint8_t>;
    using Action = std::function<void()>;
    // A message handler. The payload is null when it could not be deciphered; the handler may
    // keep a copy of it for as long as it likes.
    using Handler = std::function<void(const Payload&)>;
    class Inbox;
    class Receiver;

    static constexpr int BufferLength = 3145728;  // 3 MiB: the longest frame a connection can take

private:
    std::shared_ptr<Inbox> inbox_;  // first: the shared fields below refer into it

public:
    // --- main thread ---
    std::unordered_map<int, Handler> invokeFuncPool;
    Action dataReceiveInvoke;  // called once for every message taken off the queue
    Bytes key;                 // payload cipher key and IV; a connection reads them when it starts
    Bytes iv;

    // --- shared with the transport threads (they live in the Inbox) ---
    ReceiveDataQueue& receiveQueue;
    std::atomic<bool>& needCode;  // decipher received payloads; read for every receive

    FrameLayer(const FrameLayer&) = delete;
    FrameLayer& operator=(const FrameLayer&) = delete;

    // Takes every queued message in arrival order (main thread): calls dataReceiveInvoke, then
    // a heartbeat reply (id HeartBeatId()) goes to OnHeartBeatReply and never to a handler; any
    // other id goes to its handler or, unregistered, is logged at warning level and dropped.
    void Dispatch();
    // The receiving side of a new connection, with the current key and IV (main thread).
    Receiver MakeReceiver() const;
    // Cuts the complete frames in buffer[0, totalCount), deciphers them when needCode is set and
    // queues a record for each; returns the length of the tail moved to the start. Frames a full
    // queue has no room for stay in that tail. Any one thread at a time.
    int CutFrames(std::span<uint8_t> buffer, int totalCount);
    // Called on the main thread when a receiver that paused for a full queue may read again.
    void SetResumeReading(Action resume) { resumeReading_ = std::move(resume); }
    Inbox& GetInbox() { return *inbox_; }

protected:
    FrameLayer();
    virtual ~FrameLayer();

    virtual int HeartBeatId() const = 0;
    virtual void OnHeartBeatReply() = 0;

private:
    friend class Receiver;
    class Drain;
    // The frames of a run taken off the queue and not yet dispatched (main thread).
    struct Run {
        Payload buffer;  // the receiver's buffer the frames lie in
        uint32_t at = 0;
        uint32_t end = 0;
    };
    void DispatchOne(int id, const Payload& payload);
    // Dispatches the rest of run_, one frame at a time.
    void DispatchRun();
    void ResumeIfDrained();
    // Cuts buffer[0, totalCount) into the inbox, taking records from spare first; paused reports
    // a stop for a full queue.
    static int Deliver(Inbox& inbox, RecordChain& spare, DesCbc::Decipher& cipher, std::span<uint8_t> buffer,
                       int totalCount, bool& paused);

    Action resumeReading_;
    Run run_;
    Payload scratch_;  // the block the next unciphered payload is copied into, when no handler kept it
};

// What a client's transport threads share with it: the hand-over queue, bounded in records and
// payload bytes, and the cipher switch. A receiver stops cutting when the queue is full (its
// transport then stops reading, so TCP flow control holds the peer back) and Dispatch asks it to
// read on once the main thread has drained the queue below half the bounds.
class FrameLayer::Inbox {
public:
    static constexpr int64_t DefaultMaxRecords = 65536;
    static constexpr int64_t DefaultMaxBytes = int64_t{16} << 20;
    // Records kept for the receivers once a backlog has drained; the rest go to the process-wide
    // pool. While a backlog lasts the inbox keeps as many as were queued at once (up to
    // maxRecords), so a burst recycles its own records instead of allocating, and it lets that
    // share shrink back by an eighth per drain once the queue stays short.
    static constexpr int64_t KeptRecords = 4096;

    Inbox() = default;
    ~Inbox();
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    std::atomic<bool> needCode{true};
    ReceiveDataQueue queue;

    // The bounds; a change applies from the next receive on.
    std::atomic<int64_t> maxRecords{DefaultMaxRecords};
    std::atomic<int64_t> maxBytes{DefaultMaxBytes};

    // Records and payload bytes waiting for the main thread (approximate while traffic flows).
    int64_t QueuedRecords() const { return records_.load(std::memory_order_relaxed); }
    int64_t QueuedBytes() const { return bytes_.load(std::memory_order_relaxed); }
    // A receiver stopped for a full queue and waits to be resumed.
    bool Paused() const { return paused_.load(std::memory_order_acquire); }

private:
    friend class FrameLayer;
    friend class FrameLayer::Drain;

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
    Room RoomNow() const {
        return {records_.load(std::memory_order_relaxed), bytes_.load(std::memory_order_relaxed),
                maxRecords.load(std::memory_order_relaxed), maxBytes.load(std::memory_order_relaxed)};
    }
    // Main thread, before a drain that finds queued records: follows that backlog with the
    // records kept, and lets go of records given back beyond that.
    void KeepFor(int64_t queued);
    // Records the receivers may hold on to now.
    int64_t Keep() const { return keep_.load(std::memory_order_relaxed); }

    // Counted once per hand-over and once per drain, not per message; a drain may briefly run
    // ahead of the count, hence signed.
    std::atomic<int64_t> records_{0};
    std::atomic<int64_t> bytes_{0};
    std::atomic<bool> paused_{false};
    // Records on their way back to the receivers: chains pushed once per drain and taken whole,
    // so neither side pays an atomic per message.
    std::atomic<ReceiveData*> spare_{nullptr};
    std::atomic<int64_t> spareCount_{0};
    std::atomic<int64_t> keep_{KeptRecords};
};

// The receiving side of one connection: its reassembly buffer and its cipher state. The transport
// reads into FreeSpace() and commits what it read; each call cuts what is complete. The buffer is
// a pooled block of ChunkBytes, or larger while a longer frame is pending; while runs handed over
// still share it, the receiver goes on in a fresh block instead of moving the tail to the front.
class FrameLayer::Receiver {
public:
    enum class Outcome {
        Reading,  // read on
        Paused,   // the queue is full: read no more until Resume() says Reading
        Overflow  // the pending frame can never fit the buffer: the connection must end
    };

    static constexpr size_t ChunkBytes = 64 * 1024;
    // A connection starts with a small block and takes a ChunkBytes one once data flows, so an
    // idle connection holds little memory.
    static constexpr size_t FirstChunkBytes = 2048;
    // A buffer with less room than this after the kept bytes is moved on from before the next read.
    static constexpr size_t MinReadRoom = 16 * 1024;

    Receiver(std::shared_ptr<Inbox> inbox, std::span<const uint8_t> key, std::span<const uint8_t> iv);
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;

    // Where the next read may write: the buffer after the bytes kept from earlier reads.
    std::span<uint8_t> FreeSpace() { return {Bytes() + end_, chunk_->capacity - end_}; }
    // count bytes were written at FreeSpace().
    Outcome Commit(size_t count);
    // Copies bytes in and commits them (Overflow when they and the kept bytes exceed BufferLength).
    Outcome Append(std::span<const uint8_t> bytes);
    // Cuts what a full queue held back.
    Outcome Resume();
    // Bytes kept for the next read: the start of an incomplete frame.
    size_t Kept() const { return end_ - begin_; }
    // The length field of the frame at the start of the kept bytes (for an Overflow report).
    int32_t PendingLength() const;

private:
    struct ChunkRelease {
        void operator()(detail::PayloadBlock* block) const noexcept { detail::ReleasePayloadBlock(block); }
    };

    uint8_t* Bytes() const { return chunk_->Bytes(); }
    Outcome Cut();
    // Hands the complete unciphered frames after begin_ over as one run; paused reports a stop for
    // a full queue.
    void HandOverRun(bool& paused);
    // Makes room for at least `room` bytes after the kept ones, and for the whole pending frame
    // when its length is known, moving the kept bytes to the front or into another block.
    void Reserve(size_t room);

    std::shared_ptr<Inbox> inbox_;
    std::unique_ptr<detail::PayloadBlock, ChunkRelease> chunk_;
    size_t begin_ = 0;  // the first byte not yet cut
    size_t end_ = 0;    // the end of the bytes read
    DesCbc::Decipher decipher_;
    RecordChain spare_;  // records taken back from the main thread, for the next frames
};

}  // namespace keel
