// clang-format off
#include "engine/kcp/KcpAsio.h"  // before every other header
// clang-format on
#include "engine/kcp/KcpSession.h"

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>
#include <cstring>
#include <system_error>

#include "engine/core/Random.h"
#include "engine/kcp/KcpStream.h"

namespace keel::engine {
namespace {

constexpr size_t MaxDatagram = 65536;
// Received bytes held for the reader beyond the engine's own receive queue.
constexpr size_t MaxBuffered = 256 * 1024;

// Client sockets are used synchronously and never wait on the context, so one context serves
// every session and is never run.
asio::io_context& SocketContext() {
    static asio::io_context context;
    return context;
}

}  // namespace

struct KcpSession::Socket {
    asio::ip::udp::socket socket{SocketContext()};
    asio::ip::udp::endpoint remote;

    // A UDP socket connected to remote, with an address and port the system picks afresh.
    static std::unique_ptr<Socket> Open(const asio::ip::udp::endpoint& remote) {
        auto made = std::make_unique<Socket>();
        made->remote = remote;
        made->socket.open(remote.protocol());
        made->socket.connect(remote);
        made->socket.non_blocking(true);
        return made;
    }
};

namespace {

// Send errors that a fresh socket would meet as well (the peer's port refused an earlier
// datagram, the queue is full for now, the datagram is too large): the socket is kept.
bool KeepsTheSocket(const asio::error_code& ec) {
    return ec == asio::error::connection_refused || ec == asio::error::would_block || ec == asio::error::try_again ||
           ec == asio::error::no_buffer_space || ec == asio::error::message_size || ec == asio::error::interrupted;
}

constexpr uint32_t ReopenGapMs = 200;

}  // namespace

KcpSession::KcpSession(KcpSettings settings) : settings_(settings) {}

KcpSession::~KcpSession() = default;

void KcpSession::Connect(const std::string& host, uint16_t port) {
    asio::ip::udp::resolver resolver(SocketContext());
    asio::error_code ec;
    const auto results = resolver.resolve(host, std::to_string(port), ec);
    if (ec) throw std::system_error(ec, "cannot resolve \"" + host + "\"");
    if (results.empty()) throw std::system_error(asio::error::host_not_found, "cannot resolve \"" + host + "\"");
    const auto endpoint = results.begin()->endpoint();

    socket_ = Socket::Open(endpoint);
    reopens_ = 0;

    const auto conv = static_cast<uint32_t>(Random::Range(MinConv, MaxConv + 1));
    engine_ = std::make_unique<KcpEngine>(conv, [this](std::span<const uint8_t> d) { Output(d); });
    settings_.Apply(*engine_);
    engine_->Update(KcpNowMs());  // a flush has an effect only after the first update
    datagram_.resize(MaxDatagram);
    received_.clear();
    readPos_ = 0;
    failed_ = false;
}

void KcpSession::Output(std::span<const uint8_t> datagram) {
    // A datagram the socket refuses is lost like any other; the engine resends it. The error
    // itself (often an ICMP report for an earlier datagram) is the next Receive's to report.
    asio::error_code sendError;
    socket_->socket.send(asio::buffer(datagram.data(), datagram.size()), 0, sendError);
    if (!sendError) return;
    if (KeepsTheSocket(sendError) || !Reopen()) {
        failed_ = true;
        return;
    }
    socket_->socket.send(asio::buffer(datagram.data(), datagram.size()), 0, sendError);
    if (sendError) failed_ = true;
}

bool KcpSession::Reopen() {
    // The local address went away (a network change) or the socket broke: a new socket to the
    // same server carries on the same conversation, and the server moves it to the new address.
    // At most one attempt per ReopenGapMs, so a network that is down costs no socket churn.
    const uint32_t now = KcpNowMs();
    if (reopens_ > 0 && kcp::Diff(now, lastReopenMs_) < static_cast<int32_t>(ReopenGapMs)) return false;
    lastReopenMs_ = now;
    try {
        auto fresh = Socket::Open(socket_->remote);
        asio::error_code ignored;
        socket_->socket.close(ignored);
        socket_ = std::move(fresh);
    } catch (const std::system_error&) {
        return false;
    }
    ++reopens_;
    return true;
}

uint16_t KcpSession::LocalPort() const {
    asio::error_code ec;
    const auto local = IsConnected() ? socket_->socket.local_endpoint(ec) : asio::ip::udp::endpoint();
    return ec ? 0 : local.port();
}

int KcpSession::NativeHandle() const { return IsConnected() ? socket_->socket.native_handle() : -1; }

void KcpSession::Send(std::span<const uint8_t> bytes) {
    if (!IsConnected()) throw std::system_error(asio::error::not_connected, "KCP session");
    if (engine_->IsDeadLink()) throw std::system_error(asio::error::timed_out, "KCP link is dead");
    WriteStream(*engine_, bytes);
    if (!writeDelay_ || engine_->WaitSnd() >= engine_->SendWindow()) {
        Tick();
        engine_->Flush();
    }
}

int KcpSession::Receive(std::span<uint8_t> into) {
    if (!IsConnected()) return -1;
    Pump();
    const size_t count = std::min(into.size(), Buffered());
    if (count == 0) return std::exchange(failed_, false) ? -1 : 0;
    std::memcpy(into.data(), received_.data() + readPos_, count);
    readPos_ += count;
    if (readPos_ == received_.size()) {
        received_.clear();
        readPos_ = 0;
    }
    return static_cast<int>(count);
}

void KcpSession::Step() {
    if (!IsConnected()) return;
    Pump();
    Tick();
}

void KcpSession::Tick() { engine_->Update(KcpNowMs()); }

void KcpSession::Pump() {
    bool took = false;
    const uint32_t unaBefore = engine_->SndUna();
    for (;;) {
        asio::error_code ec;
        const size_t n = socket_->socket.receive(asio::buffer(datagram_), 0, ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again) break;
        if (ec) {
            // Typically an ICMP "port unreachable" for an earlier datagram: nothing to read.
            failed_ = true;
            break;
        }
        if (!took) Tick();  // input measures round trips against the current time
        took = true;
        engine_->Input(std::span(datagram_.data(), n));  // a foreign or malformed datagram is dropped
    }
    if (took && engine_->SndUna() != unaBefore && engine_->WaitSnd() > engine_->InFlight()) {
        // The window slid and data is waiting: send it now rather than at the next interval
        // (the acknowledgements go with it).
        engine_->Flush();
    } else if (took && ackNoDelay_ && engine_->PendingAcks() > 0) {
        engine_->FlushAcks();
    }
    if (Buffered() >= MaxBuffered) return;  // the reader is behind: the engine's window holds the peer back
    if (readPos_ > 0 && readPos_ * 2 >= received_.size()) {
        received_.erase(received_.begin(), received_.begin() + static_cast<std::ptrdiff_t>(readPos_));
        readPos_ = 0;
    }
    DrainMessages(
        *engine_, scratch_,
        [&](std::span<const uint8_t> bytes) { received_.insert(received_.end(), bytes.begin(), bytes.end()); },
        MaxBuffered - Buffered());
}

bool KcpSession::IsConnected() const { return socket_ && socket_->socket.is_open(); }

void KcpSession::Close() {
    if (!socket_) return;
    asio::error_code ec;
    socket_->socket.close(ec);
    socket_.reset();
    if (ec) throw std::system_error(ec, "closing the KCP session's socket");
}

uint32_t KcpSession::Conv() const { return engine_ ? engine_->Conv() : 0; }

const KcpEngine* KcpSession::Engine() const { return engine_.get(); }

}  // namespace keel::engine
