#pragma once
// A KCP conversation over a connected UDP socket: the client end of a game-server link. Connect
// resolves the host, opens a UDP socket connected to its first address and sets up an engine with
// a random conversation id and the given settings. With write delay off every Send is flushed at
// once; with immediate acknowledgement on, acknowledgements leave as soon as input is processed.
// Receive reads the waiting datagrams without blocking and hands out the stream's bytes; Step
// runs the protocol's timers. A send error that a fresh socket may not meet (the local address
// went away with a network change, the socket broke) re-opens the socket to the same server and
// keeps the engine: the conversation goes on from the new local address, which the listener
// follows (see KcpListener.h). Not thread-safe: use one session from one thread or under one lock.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/kcp/KcpSettings.h"

namespace keel::engine {

class KcpSession {
public:
    static constexpr int MinConv = 1;
    static constexpr int MaxConv = 2'147'483'646;

    explicit KcpSession(KcpSettings settings = {});
    ~KcpSession();
    KcpSession(const KcpSession&) = delete;
    KcpSession& operator=(const KcpSession&) = delete;

    void SetWriteDelay(bool delay) { writeDelay_ = delay; }
    void SetAckNoDelay(bool immediate) { ackNoDelay_ = immediate; }

    // Throws std::system_error when the host does not resolve or the socket cannot be set up.
    void Connect(const std::string& host, uint16_t port);
    // Queues the bytes as stream data (and flushes unless write delay is on). Throws
    // std::system_error when the session is not connected or its link is dead.
    void Send(std::span<const uint8_t> bytes);
    // Copies up to into.size() received bytes: their count, 0 when nothing is available, -1 when
    // the socket reported a failure (or the session is not connected).
    int Receive(std::span<uint8_t> into);
    // Takes in waiting datagrams and runs the timers (flush, retransmission, window probes).
    void Step();
    // True while the UDP socket exists and is connected; says nothing about the server.
    bool IsConnected() const;
    // Closes the UDP socket. Throws std::system_error when closing fails.
    void Close();

    uint32_t Conv() const;
    // The engine, once connected (statistics and tests).
    const KcpEngine* Engine() const;
    // Times the socket was re-opened after a send error since Connect.
    uint64_t Reopens() const { return reopens_; }
    // The socket's local port (0 when not connected), and its descriptor (-1) for diagnostics
    // and tests; the descriptor changes when the socket is re-opened.
    uint16_t LocalPort() const;
    int NativeHandle() const;
    // Received bytes not yet handed out by Receive.
    size_t Buffered() const { return received_.size() - readPos_; }

private:
    struct Socket;

    void Pump();
    void Tick();
    void Output(std::span<const uint8_t> datagram);
    bool Reopen();

    KcpSettings settings_;
    bool writeDelay_ = false;
    bool ackNoDelay_ = true;
    std::unique_ptr<Socket> socket_;
    std::unique_ptr<KcpEngine> engine_;
    std::vector<uint8_t> datagram_;
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> received_;
    size_t readPos_ = 0;
    bool failed_ = false;  // the socket reported an error since the last Receive
    uint64_t reopens_ = 0;
    uint32_t lastReopenMs_ = 0;
};

}  // namespace keel::engine
