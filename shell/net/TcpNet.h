#pragma once
// The client's TCP connection to the game server. The logic module registers one handler per
// message id, sends whole frames it builds itself and is told when the connection comes up and
// when it is lost. Connect completions and the receive chain run on the network layer's I/O
// threads; a background heartbeat thread sends a heartbeat frame every 25 s; complete messages
// reach the main thread through the frame layer's lock-free queue, where the client's Updater
// dispatches them. What it shares with the KCP client (address, Updater, reconnect, close, the
// heartbeat, the failure behaviour: nothing is thrown, see detail/NetClient.h) is its base.
//
// Threads: every operation is for the main thread, SendDataToServer for any. What the I/O threads
// touch belongs to the connection's link (socket, strand, reassembly buffer) and to the frame
// layer's inbox, both shared-owned, so nothing here is reached from an I/O thread through a raw
// pointer.
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "shell/net/detail/NetClient.h"

namespace keel {

namespace detail {
class TcpLink;
}

class TcpNet;
class TcpNetUpdater;

class TcpNet : public detail::NetClient<TcpNet, TcpNetUpdater> {
public:
    using Updater = TcpNetUpdater;
    enum class SocketState {
        Connecting,
        Connected,
        Failed,  // the attempt failed
        Lost,    // the connection went down after it was up
        Closed   // closed by this client
    };

    // "address:port" of the current attempt (IPv6 in brackets). Main thread.
    std::string endPoint;

    // key and iv come from the payload cipher settings (Settings::Current()). Addr must be an IPv4
    // or IPv6 literal; anything else fails the attempt.
    TcpNet();
    ~TcpNet() override;

    void RegistFunc(int msgId, Handler func_) { Register(msgId, std::move(func_)); }
    // The current socket's state as seen by the main thread; nullopt without a socket.
    std::optional<SocketState> GetSocketState() const;

private:
    friend class detail::NetClient<TcpNet, TcpNetUpdater>;
    static constexpr const char* ClientName = "TcpNet";

    // --- the transport, for the client half ---
    bool TransportOpen() const { return socket != nullptr; }
    bool IsUp() const { return GetSocketState() == SocketState::Connected; }
    void OpenTransport(uint16_t port, Action onConnected);
    void WriteFrame(std::span<const uint8_t> bytes);
    void CloseTransport();
    void ReleaseTransport() { socket.reset(); }
    // Moves a finished connect outcome of the current socket into the Updater (main thread).
    void PollTransport(Updater& updater);

    // Sends on link under locker; throws std::system_error when it is not connected or fails.
    void SendOn(detail::TcpLink& link, std::span<const uint8_t> bytes);
    void CloseLink(detail::TcpLink& link);

    std::shared_ptr<detail::TcpLink> socket;  // null when closed; main thread
    std::mutex locker;                        // serialises sends and the close
};

}  // namespace keel
