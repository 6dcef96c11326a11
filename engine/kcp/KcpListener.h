#pragma once
// The server end of KCP over UDP: one unconnected socket, one conversation (Peer) per conversation
// id, opened by the first datagram of at least one header that carries an id not yet known, with
// the listener's settings, and answered at the address its latest valid datagram came from. The
// listener runs its own I/O thread: the handlers and every Peer call run there; Post hands work
// to it.
//
// Addresses. Datagrams are routed by conversation id, so several clients behind one address (a
// relay, a shared NAT mapping) are served side by side. A datagram of a known conversation from
// an address other than the conversation's is taken only when it is plausible for that
// conversation (every segment's una within what was sent, every pushed sn within the receive
// window) and the engine accepts it; the conversation then moves to the new address (a NAT
// rebinding, a phone going from Wi-Fi to cellular). Whenever a conversation is first heard from
// an address (opened there or moved there), the others at that address are retired: each ends
// unless it, too, is heard from again within KcpListenerLimits::retiredTimeout (a client that
// restarted with a new id leaves its old conversation behind; two live clients behind one relay
// both keep theirs). Conversations that hear nothing valid for idleTimeout end, and beyond
// maxSessions open conversations a new id is refused (its datagrams are dropped and counted).
//
// What moving allows an attacker on the path: conversation ids, sequence numbers and una travel
// in clear, so whoever sees the traffic can forge a plausible segment from an address of their
// choosing and take the server's side of the conversation there (the real client then times
// out), or make it end sooner. That is denial of service, which an attacker on the path could
// already do by dropping datagrams. An attacker off the path must guess a 31-bit id and the
// current windows. The payload cipher of the frames above is untouched by this: what a hijacker
// receives stays enciphered under a key it does not hold; the cipher gives no authenticity,
// though, so forged or replayed frames were and remain the frame layer's concern.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/kcp/KcpSettings.h"

namespace keel::engine {

struct KcpListenerLimits {
    // A conversation that hears no valid datagram for this long ends.
    std::chrono::milliseconds idleTimeout{60'000};
    // A retired conversation (another one was heard from its address since) ends unless it is
    // heard from within this time.
    std::chrono::milliseconds retiredTimeout{10'000};
    // Open conversations at most; the datagrams of a further new id are dropped.
    size_t maxSessions = 1024;
};

class KcpListener {
public:
    using Limits = KcpListenerLimits;

    // Why a conversation ended (given to the closed handler through Peer::Ending).
    enum class Ending { Open, Closed, DeadLink, Idle, Retired };

    class Peer {
    public:
        uint64_t Id() const { return id_; }
        uint32_t Conv() const { return engine_->Conv(); }
        // The address the conversation is answered at: the latest it was validly heard from.
        const std::string& EndPoint() const { return endPointText_; }
        const KcpEngine& Engine() const { return *engine_; }
        // The listener this conversation belongs to (for Post and Find from a handler).
        KcpListener& Listener() const { return *listener_; }
        // Queues stream bytes and flushes them at once.
        void Send(std::span<const uint8_t> bytes);
        // Ends the conversation once the current handler returns; later datagrams of this
        // conversation are ignored.
        void Close() { closing_ = true; }
        Ending Ended() const { return ending_; }

    private:
        friend class KcpListener;
        uint64_t id_ = 0;
        KcpListener* listener_ = nullptr;
        std::string endPointText_;
        std::unique_ptr<KcpEngine> engine_;
        bool closing_ = false;
        Ending ending_ = Ending::Open;
    };

    struct Handlers {
        std::function<void(Peer&)> opened;
        std::function<void(Peer&, std::span<const uint8_t>)> received;
        std::function<void(Peer&)> closed;  // after Close, a dead link, idleness or retirement
    };

    // Listens on address:port (0 = a free port, see Port()). Throws std::system_error when the
    // address cannot be bound.
    KcpListener(KcpSettings settings, Handlers handlers, const std::string& address = "127.0.0.1", uint16_t port = 0,
                Limits limits = {});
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
    // Datagrams dropped because maxSessions conversations were open. Any thread.
    uint64_t Refused() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    uint16_t port_ = 0;
};

}  // namespace keel::engine
