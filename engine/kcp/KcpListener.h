#pragma once
// The server end of KCP over UDP: one unconnected socket, one conversation (Peer) per remote
// address, created by the first datagram of at least one header from an address not yet known,
// with the conversation id that datagram carries and the listener's settings. Datagrams from a
// known address go to its peer; a foreign conversation id there is dropped. The listener runs
// its own I/O thread: the handlers and every Peer call run there; Post hands work to it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/kcp/KcpSettings.h"

namespace keel::engine {

class KcpListener {
public:
    class Peer {
    public:
        uint64_t Id() const { return id_; }
        uint32_t Conv() const { return engine_->Conv(); }
        const std::string& EndPoint() const { return endPointText_; }
        const KcpEngine& Engine() const { return *engine_; }
        // The listener this conversation belongs to (for Post and Find from a handler).
        KcpListener& Listener() const { return *listener_; }
        // Queues stream bytes and flushes them at once.
        void Send(std::span<const uint8_t> bytes);
        // Ends the conversation once the current handler returns; later datagrams of this
        // conversation are ignored.
        void Close() { closing_ = true; }

    private:
        friend class KcpListener;
        uint64_t id_ = 0;
        KcpListener* listener_ = nullptr;
        std::string endPointText_;
        std::unique_ptr<KcpEngine> engine_;
        bool closing_ = false;
    };

    struct Handlers {
        std::function<void(Peer&)> opened;
        std::function<void(Peer&, std::span<const uint8_t>)> received;
        std::function<void(Peer&)> closed;  // after Close, or when the link is dead
    };

    // Listens on address:port (0 = a free port, see Port()). Throws std::system_error when the
    // address cannot be bound.
    KcpListener(KcpSettings settings, Handlers handlers, const std::string& address = "127.0.0.1", uint16_t port = 0);
    ~KcpListener();
    KcpListener(const KcpListener&) = delete;
    KcpListener& operator=(const KcpListener&) = delete;

    uint16_t Port() const { return port_; }
    // Runs task on the listener's thread, after delay. Any thread.
    void Post(std::function<void()> task, std::chrono::milliseconds delay = {});
    // Calls visit for every open peer, on the listener's thread. Any thread; returns at once.
    void ForEachPeer(std::function<void(Peer&)> visit);
    // The open peer with this id, or null. Listener thread only (handlers and posted tasks).
    Peer* Find(uint64_t id);
    // Open conversations. Any thread.
    size_t PeerCount() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    uint16_t port_ = 0;
};

}  // namespace keel::engine
