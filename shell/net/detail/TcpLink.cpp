// clang-format off
#include "shell/net/AsioPrelude.h"  // before every other header
// clang-format on
#include "shell/net/detail/TcpLink.h"

#include <asio/post.hpp>
#include <asio/write.hpp>
#include <system_error>

#include "engine/core/Log.h"

namespace keel::detail {

using engine::Log;
using Outcome = FrameLayer::Receiver::Outcome;

namespace {
// Reads done inline after a completion before the link yields its I/O thread to other links.
constexpr int MaxInlineReads = 16;
}  // namespace

TcpLink::TcpLink(asio::io_context& context, FrameLayer::Receiver receiver, std::string endPointText_)
    : endPointText(std::move(endPointText_)),
      strand_(asio::make_strand(context)),
      socket_(strand_),
      receiver_(std::move(receiver)) {}

asio::error_code TcpLink::Open(const asio::ip::tcp::endpoint& endPoint) {
    asio::error_code ec;
    socket_.open(endPoint.protocol(), ec);
    return ec;
}

void TcpLink::Connect(const asio::ip::tcp::endpoint& endPoint) {
    socket_.async_connect(endPoint,
                          [self = shared_from_this()](const asio::error_code& error) { self->OnConnect(error); });
}

void TcpLink::OnConnect(const asio::error_code& error) {
    if (State() == SocketState::Closed) return;
    if (error) {
        SetState(SocketState::Failed);
        Log::Info("(" + endPointText + ")连接失败");
        return;
    }
    asio::error_code ignored;
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
    SetState(SocketState::Connected);
    ReadSome();
    Log::Info("服务器连接成功");
}

void TcpLink::ReadSome() {
    reading_ = true;
    const auto room = receiver_.FreeSpace();
    socket_.async_read_some(
        asio::buffer(room.data(), room.size()),
        [self = shared_from_this()](const asio::error_code& error, size_t count) { self->OnRead(error, count); });
}

void TcpLink::OnRead(const asio::error_code& error, size_t count) {
    reading_ = false;
    if (State() == SocketState::Closed) return;
    if (error) {
        // The peer closed (end of stream) or the socket failed: the chain ends here and the
        // Updater reports the loss.
        SetState(SocketState::Lost);
        return;
    }
    auto outcome = receiver_.Commit(count);
    // Bytes that are already there are read at once: going back through the reactor for each
    // read would hand every chunk from one I/O thread to another.
    for (int more = 0; outcome == Outcome::Reading && more < MaxInlineReads; ++more) {
        asio::error_code ec;
        if (socket_.available(ec) == 0 || ec) break;
        const auto room = receiver_.FreeSpace();
        const size_t n = socket_.read_some(asio::buffer(room.data(), room.size()), ec);
        if (ec) {
            SetState(SocketState::Lost);
            return;
        }
        outcome = receiver_.Commit(n);
    }
    Continue(outcome);
}

void TcpLink::Continue(Outcome outcome) {
    switch (outcome) {
        case Outcome::Reading:
            ReadSome();
            return;
        case Outcome::Paused:
            return;  // ResumeReading picks up once the main thread has drained the queue
        case Outcome::Overflow: {
            Log::Error("a frame of " + std::to_string(receiver_.PendingLength()) +
                       " bytes cannot fit the receive buffer; closing the connection to " + endPointText);
            SetState(SocketState::Lost);
            asio::error_code ignored;
            socket_.shutdown(asio::socket_base::shutdown_both, ignored);
            return;
        }
    }
}

void TcpLink::ResumeReading() {
    asio::post(strand_, [self = shared_from_this()] {
        if (self->reading_ || self->State() != SocketState::Connected) return;
        self->Continue(self->receiver_.Resume());
    });
}

void TcpLink::Write(std::span<const uint8_t> bytes) {
    if (State() != SocketState::Connected) throw std::system_error(asio::error::not_connected);
    asio::error_code ec;
    asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec) {
        auto expected = SocketState::Connected;
        state_.compare_exchange_strong(expected, SocketState::Lost, std::memory_order_acq_rel);
        throw std::system_error(ec);
    }
}

void TcpLink::Close() {
    if (State() == SocketState::Closed) return;
    SetState(SocketState::Closed);
    // Shutting down tells the peer at once; closing changes the socket object, so it waits its
    // turn on the strand behind any handler that is running.
    asio::error_code ignored;
    socket_.shutdown(asio::socket_base::shutdown_both, ignored);
    asio::post(strand_, [self = shared_from_this()] {
        asio::error_code closeError;
        self->socket_.close(closeError);
    });
}

void TcpLink::AwaitOutcome() const {
    for (auto state = State(); state == SocketState::Connecting; state = State())
        state_.wait(state, std::memory_order_acquire);
}

void TcpLink::SetState(SocketState state) {
    // Once closed, a link stays closed; the I/O side only reports on a live link.
    auto current = State();
    do {
        if (current == SocketState::Closed) return;
    } while (!state_.compare_exchange_weak(current, state, std::memory_order_acq_rel));
    state_.notify_all();
}

}  // namespace keel::detail
