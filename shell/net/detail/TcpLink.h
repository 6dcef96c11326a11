#pragma once
// The socket of one TCP connect attempt and everything its Asio handlers use: the receiver with
// the reassembly buffer, the strand that runs those handlers one at a time, the attempt's state.
// The handlers hold the link alive, so what they touch stays valid whether or not the client is
// still there; the client holds it too, to send on it and close it.
// clang-format off
#include "shell/net/AsioPrelude.h"  // before every other header
// clang-format on
#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <memory>
#include <span>
#include <string>

#include "shell/net/FrameLayer.h"
#include "shell/net/TcpNet.h"

namespace keel::detail {

class TcpLink : public std::enable_shared_from_this<TcpLink> {
public:
    using SocketState = TcpNet::SocketState;

    TcpLink(asio::io_context& context, FrameLayer::Receiver receiver, std::string endPointText);

    // --- main thread ---
    asio::error_code Open(const asio::ip::tcp::endpoint& endPoint);
    // Starts the attempt; its outcome is logged and lands in State().
    void Connect(const asio::ip::tcp::endpoint& endPoint);
    const std::string endPointText;  // "address:port", IPv6 in brackets
    TcpNet::Action onConnected;      // handed to the Updater once the link is seen up
    bool connectedTaken = false;
    bool failureTaken = false;

    // --- sending threads, holding the client's locker ---
    // Sends all of bytes (blocking). Throws std::system_error unless connected or when it fails.
    void Write(std::span<const uint8_t> bytes);
    // Ends the link: later writes fail, the socket is closed on the strand, reading stops.
    void Close();

    // --- any thread ---
    SocketState State() const { return state_.load(std::memory_order_acquire); }
    // Blocks while the attempt is pending (the heartbeat thread waits for it); Close ends the wait.
    void AwaitOutcome() const;
    // Reads on after a pause for a full queue; nothing when the link is reading or gone.
    void ResumeReading();

private:
    // --- the strand ---
    void OnConnect(const asio::error_code& error);
    void ReadSome();
    void OnRead(const asio::error_code& error, size_t count);
    void Continue(FrameLayer::Receiver::Outcome outcome);
    void SetState(SocketState state);

    std::atomic<SocketState> state_{SocketState::Connecting};
    asio::strand<asio::io_context::executor_type> strand_;
    asio::ip::tcp::socket socket_;   // its handlers run on strand_
    FrameLayer::Receiver receiver_;  // strand only
    bool reading_ = false;           // a read is outstanding (strand only)
};

}  // namespace keel::detail
