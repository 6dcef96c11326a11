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
};

KcpSession::KcpSession(KcpSettings settings) : settings_(settings) {}

KcpSession::~KcpSession() = default;

void KcpSession::Connect(const std::string& host, uint16_t port) {
    asio::ip::udp::resolver resolver(SocketContext());
    asio::error_code ec;
    const auto results = resolver.resolve(host, std::to_string(port), ec);
    if (ec) throw std::system_error(ec, "cannot resolve \"" + host + "\"");
    if (results.empty()) throw std::system_error(asio::error::host_not_found, "cannot resolve \"" + host + "\"");
    const auto endpoint = results.begin()->endpoint();

    auto socket = std::make_unique<Socket>();
    socket->socket.open(endpoint.protocol());
    socket->socket.connect(endpoint);
    socket->socket.non_blocking(true);
    socket_ = std::move(socket);

    const auto conv = static_cast<uint32_t>(Random::Range(MinConv, MaxConv + 1));
    engine_ = std::make_unique<KcpEngine>(conv, [this](std::span<const uint8_t> d) {
        // A datagram the socket refuses is lost like any other; the engine resends it. The error
        // itself (often an ICMP report for an earlier datagram) is the next Receive's to report.
        asio::error_code sendError;
        socket_->socket.send(asio::buffer(d.data(), d.size()), 0, sendError);
        if (sendError) failed_ = true;
    });
    settings_.Apply(*engine_);
    engine_->Update(KcpNowMs());  // a flush has an effect only after the first update
    datagram_.resize(MaxDatagram);
    received_.clear();
    readPos_ = 0;
    failed_ = false;
}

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
