#pragma once
// The transport-independent half of a game-server client, shared by the TCP and the KCP client:
// bytes in from a transport thread, frames dispatched on the main thread. A transport thread puts
// what it read into the connection's Receiver, which cuts complete frames, deciphers their
// payloads (when needCode is set) and queues them on the Inbox; the client's Updater calls
// Dispatch every frame, which hands them to the handlers in arrival order. Frames out are built
// by the caller and sent by the transport as they are.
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
#include <vector>

#include "shell/net/DesCbc.h"
#include "shell/net/Payload.h"
#include "shell/net/ReceiveData.h"
#include "shell/net/ReceiveDataQueue.h"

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

    static constexpr int BufferLength = 3145728;  // 3 MiB reassembly buffer per connection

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
    // Cuts, deciphers and queues the complete frames in buffer[0, totalCount) as a receiver does
    // and returns the length of the tail moved to the start. Any one thread at a time.
    int CutFrames(std::span<uint8_t> buffer, int totalCount);
    // Called on the main thread when a receiver that paused for a full queue may read again.
    void SetResumeReading(Action resume) { resumeReading_ = std::move(resume); }

protected:
    FrameLayer();
    virtual ~FrameLayer();

    virtual int HeartBeatId() const = 0;
    virtual void OnHeartBeatReply() = 0;

private:
    Action resumeReading_;
};

// What a client's transport threads share with it: the hand-over queue and the cipher switch.
class FrameLayer::Inbox {
public:
    std::atomic<bool> needCode{true};
    ReceiveDataQueue queue;
};

// The receiving side of one connection: its 3 MiB reassembly buffer and its cipher state. The
// transport reads into FreeSpace() and commits what it read; each call cuts what is complete.
class FrameLayer::Receiver {
public:
    enum class Outcome {
        Reading,  // read on
        Paused,   // the queue is full: read no more until Resume() says Reading
        Overflow  // the pending frame can never fit the buffer: the connection must end
    };

    Receiver(std::shared_ptr<Inbox> inbox, std::span<const uint8_t> key, std::span<const uint8_t> iv);
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;

    // Where the next read may write: the buffer after the bytes kept from earlier reads.
    std::span<uint8_t> FreeSpace() { return {buffer_.get() + kept_, BufferLength - kept_}; }
    // count bytes were written at FreeSpace().
    Outcome Commit(size_t count);
    // Copies bytes in and commits them (Overflow when they do not fit).
    Outcome Append(std::span<const uint8_t> bytes);
    // Cuts what a full queue held back.
    Outcome Resume();
    // Bytes kept for the next read: the start of an incomplete frame.
    size_t Kept() const { return kept_; }
    // The length field of the frame at the buffer's start (for an Overflow report).
    int32_t PendingLength() const;

private:
    Outcome Cut(size_t total);

    std::shared_ptr<Inbox> inbox_;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t kept_ = 0;
    DesCbc::Decipher decipher_;
};

}  // namespace keel
