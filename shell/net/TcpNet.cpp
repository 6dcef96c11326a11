// clang-format off
#include "shell/net/AsioPrelude.h"  // before every other header
// clang-format on
#include "shell/net/TcpNet.h"

#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <stdexcept>
#include <system_error>

#include "engine/core/Log.h"
#include "shell/net/TcpNetUpdater.h"
#include "shell/net/detail/IoService.h"
#include "shell/net/detail/TcpLink.h"

namespace keel {

using detail::TcpLink;
using engine::Log;

namespace {

asio::ip::address ParseAddress(const std::string& addr) {
    asio::error_code ec;
    auto address = asio::ip::make_address(addr, ec);
    if (ec) throw std::invalid_argument("\"" + addr + "\" is not an IPv4 or IPv6 address literal");
    return address;
}

std::string FormatEndPoint(const asio::ip::tcp::endpoint& ep) {
    const auto address = ep.address().to_string();
    const auto port = std::to_string(ep.port());
    return ep.address().is_v6() ? "[" + address + "]:" + port : address + ":" + port;
}

}  // namespace

TcpNet::TcpNet() {
    SetResumeReading([this] {
        if (socket) socket->ResumeReading();
    });
}

TcpNet::~TcpNet() { Shutdown(); }

void TcpNet::OpenTransport(uint16_t port, Action onConnected) {
    const auto address = ParseAddress(Addr);
    if (socket) {
        // A new attempt replaces the previous socket: close it and its heartbeat first.
        CloseLink(*socket);
        heartBeat.Stop();
    }
    const asio::ip::tcp::endpoint ep(address, port);
    endPoint = FormatEndPoint(ep);
    auto link = std::make_shared<TcpLink>(detail::IoService::Context(), MakeReceiver(), endPoint);
    socket = link;
    if (const auto ec = link->Open(ep)) throw std::system_error(ec);
    link->onConnected = std::move(onConnected);
    link->Connect(ep);
    // The heartbeat's first period starts with the connect outcome, whichever it is. It sends on
    // this link, so a later attempt never gets a heartbeat meant for this one.
    StartHeartBeat(
        [this, link] {
            try {
                SendOn(*link, heartBeatBytes);
                return true;
            } catch (const std::exception&) {
                RaiseError();
                return false;
            }
        },
        [link] { link->AwaitOutcome(); });
}

void TcpNet::WriteFrame(std::span<const uint8_t> bytes) {
    if (!socket) throw std::system_error(std::make_error_code(std::errc::not_connected), "no socket");
    SendOn(*socket, bytes);
}

void TcpNet::SendOn(TcpLink& link, std::span<const uint8_t> bytes) {
    std::lock_guard lock(locker);
    link.Write(bytes);
}

void TcpNet::CloseTransport() {
    try {
        SendOn(*socket, closeBytes);
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
    CloseLink(*socket);
    Log::Info("network is closed!");
}

void TcpNet::CloseLink(TcpLink& link) {
    std::lock_guard lock(locker);
    link.Close();
}

std::optional<TcpNet::SocketState> TcpNet::GetSocketState() const {
    if (!socket) return std::nullopt;
    return socket->State();
}

void TcpNet::PollTransport(Updater& updater) {
    TcpLink& link = *socket;
    const auto state = link.State();
    if (state == SocketState::Connected && !link.connectedTaken) {
        link.connectedTaken = true;
        updater.SetOnConnected(std::move(link.onConnected));
    } else if ((state == SocketState::Failed || state == SocketState::Lost) && !updater.init && !link.failureTaken) {
        // A failed attempt, or a connection lost before the Updater ever saw it up.
        link.failureTaken = true;
        updater.ConnectedFailed();
    }
}

}  // namespace keel
