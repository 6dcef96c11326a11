#pragma once
// The transport-independent half of a game-server client, shared by the TCP and the KCP client:
// bytes in from a transport thread, frames dispatched on the main thread. A transport thread puts
// what it read into the connection's Receiver, which cuts complete frames, deciphers their
// payloads (when needCode is set) and queues them on the Inbox; the client's Updater calls
// Dispatch every frame, which hands them to the handlers in arrival order. Frames out are built
// by the caller and sent by the transport as they are.
//
// Frames are not copied on the transport thread: the receiver finds where they lie in its buffer,
// deciphers their payloads there in place when the cipher is on, and hands a read's complete
// frames over as runs, which share the buffer; the main thread copies each payload into a block
// of its own as it dispatches the frame. A record per frame would move a cache line from core to
// core for every message, and that costs more than the copy. A run of unciphered frames is a
// whole read; deciphered frames go in runs of a few hundred, so the main thread starts on them
// while the receiver is still deciphering the rest of the read. CutFrames, the one-off cut of a
// caller's buffer, queues a record per frame with the payload in a block of its own.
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
#include "shell/net/detail/InboxRecords.h"

namespace keel {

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
        bool deciphered = false;  // as ReceiveData::runDeciphered
    };
    void DispatchOne(int id, const Payload& payload);
    // Dispatches the rest of run_, one frame at a time.
    void DispatchRun();
    void ResumeIfDrained();
    // Cuts buffer[0, totalCount) into the inbox, taking records from spare first; paused reports
    // a stop for a full queue.
    static int Deliver(Inbox& inbox, detail::RecordChain& spare, DesCbc::Decipher& cipher, std::span<uint8_t> buffer,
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
    // Records kept for the receivers once a backlog has drained (detail::InboxRecords).
    static constexpr int64_t KeptRecords = detail::InboxRecords::KeptRecords;

    Inbox() = default;
    Inbox(const Inbox&) = delete;
    Inbox& operator=(const Inbox&) = delete;

    std::atomic<bool> needCode{true};
    ReceiveDataQueue queue;

    // The bounds; a change applies from the next receive on.
    std::atomic<int64_t> maxRecords{DefaultMaxRecords};
    std::atomic<int64_t> maxBytes{DefaultMaxBytes};

    // Records and payload bytes waiting for the main thread (approximate while traffic flows).
    int64_t QueuedRecords() const { return stock_.records.load(std::memory_order_relaxed); }
    int64_t QueuedBytes() const { return stock_.bytes.load(std::memory_order_relaxed); }
    // A receiver stopped for a full queue and waits to be resumed.
    bool Paused() const { return stock_.paused.load(std::memory_order_acquire); }

private:
    friend class FrameLayer;
    friend class FrameLayer::Drain;

    detail::InboxRecords::Room RoomNow() const {
        return stock_.RoomNow(maxRecords.load(std::memory_order_relaxed), maxBytes.load(std::memory_order_relaxed));
    }

    detail::InboxRecords stock_;  // the counts and the records on their way back to the receivers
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
    // Hands the complete frames after begin_ over as runs, deciphering each payload in place first
    // when decipher is set; paused reports a stop for a full queue.
    void HandOverRuns(bool decipher, bool& paused);
    // Makes room for at least `room` bytes after the kept ones, and for the whole pending frame
    // when its length is known, moving the kept bytes to the front or into another block.
    void Reserve(size_t room);

    std::shared_ptr<Inbox> inbox_;
    std::unique_ptr<detail::PayloadBlock, ChunkRelease> chunk_;
    size_t begin_ = 0;  // the first byte not yet cut
    size_t end_ = 0;    // the end of the bytes read
    DesCbc::Decipher decipher_;
    detail::RecordChain spare_;  // records taken back from the main thread, for the next runs
};

}  // namespace keel
