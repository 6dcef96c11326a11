// clang-format off
#include "shell/net/detail/AsioPrelude.h"  // before every other header
// clang-format on
#include "shell/net/TcpNet.h"

#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <stdexcept>
#include <system_error>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "shell/core/Settings.h"
#include "shell/net/PayloadCipher.h"
#include "shell/net/TcpNetUpdater.h"
#include "shell/net/detail/FrameReader.h"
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

std::span<const uint8_t> ByteText(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

TcpNet::TcpNet() {
    // Unconfigured settings leave both empty; every payload then fails to decipher (logged).
    const auto settings = Settings::Current();
    const auto k = ByteText(settings->payloadCipher.key);
    const auto v = ByteText(settings->payloadCipher.iv);
    key.assign(k.begin(), k.end());
    iv.assign(v.begin(), v.end());
    SetResumeReading([this] {
        if (socket) socket->ResumeReading();
    });
}

TcpNet::~TcpNet() {
    CloseAll();
    heartBeat.Stop();
    DetachUpdater();
}

std::unique_ptr<TcpNet> TcpNet::NewInstance(std::string addr, int port, engine::SceneObject& trans, Action connected) {
    auto tcp = std::make_unique<TcpNet>();
    tcp->Addr = std::move(addr);
    tcp->Port = port;
    tcp->AttachUpdater(trans);
    tcp->ConnectToServer(std::move(connected));
    tcp->obj = &trans;
    return tcp;
}

void TcpNet::Reconnect(Action connted) {
    if (GetSocketState() == SocketState::Connected) return;
    CloseAll();
    if (!obj) {
        Log::Error("TcpNet: the scene object for the Updater is gone; cannot reconnect");
        return;
    }
    AttachUpdater(*obj);
    OnDisconnected(disEvent);
    ConnectToServer(std::move(connted));
}

void TcpNet::AttachUpdater(engine::SceneObject& target) {
    DetachUpdater();  // one left from an attempt that never got a socket
    auto* updater = target.AddComponent<Updater>();
    lastComponent = updater;
    updater->SetTcp(this);
}

void TcpNet::ConnectToServer(Action onConnected) {
    if (Addr.empty()) {
        engine::Application::Quit();
        return;
    }
    const auto address = ParseAddress(Addr);
    if (Port < 0 || Port > 65535) throw std::out_of_range("port " + std::to_string(Port) + " is out of range");
    if (socket) {
        // A new attempt replaces the previous socket: close it and its heartbeat first.
        CloseLink(*socket);
        heartBeat.Stop();
    }
    const asio::ip::tcp::endpoint ep(address, static_cast<uint16_t>(Port));
    endPoint = FormatEndPoint(ep);
    auto link = std::make_shared<TcpLink>(detail::IoService::Context(), MakeReceiver(), endPoint);
    socket = link;

    if (const auto ec = link->Open(ep)) {
        Log::Error(ec.message() + "\n连接超时，服务器没有响应！线程终结\n" + Addr + ":" + std::to_string(Port));
        if (disEvent) disEvent();
        CloseAll();
        return;
    }
    link->onConnected = std::move(onConnected);
    link->Connect(ep);
    // The heartbeat's first period starts with the connect outcome, whichever it is.
    const HeartBeatCount unbound;
    heartBeat.Start(
        lastSendSec, (lastComponent ? lastComponent->HeartBeatNoReply : unbound).Share(),
        [this, link] { return SendHeartBeat(*link); }, [link] { link->AwaitOutcome(); });
}

bool TcpNet::SendHeartBeat(TcpLink& link) {
    try {
        SendOn(link, heartBeatBytes);
        return true;
    } catch (const std::exception&) {
        // The connection is gone and the Updater reports it; the heartbeat has nothing left to do.
        return false;
    }
}

void TcpNet::ChangeAddrPort(std::string addr, int port) {
    Addr = std::move(addr);
    Port = port;
}

std::string TcpNet::GetNetUrl() const { return Addr + ":" + std::to_string(Port); }

void TcpNet::RegistFunc(int msgId, Handler func_) { invokeFuncPool[msgId] = std::move(func_); }

void TcpNet::OnDisconnected(Action call) {
    disEvent = std::move(call);
    if (lastComponent) lastComponent->disconnected = disEvent;
}

void TcpNet::SendDataToServer(std::span<const uint8_t> bytes) {
    if (socket) SendOn(*socket, bytes);
}

void TcpNet::SendOn(TcpLink& link, std::span<const uint8_t> bytes) {
    std::lock_guard lock(locker);
    link.Write(bytes);
}

void TcpNet::CloseAll() {
    if (!socket) return;
    try {
        SendDataToServer(closeBytes);
    } catch (const std::exception& e) {
        Log::Error(e.what());
    }
    CloseLink(*socket);
    Log::Info("network is closed!");
    DetachUpdater();
    // The link is closed, so a heartbeat still waiting for the connect outcome wakes up.
    heartBeat.Stop();
    socket.reset();
}

void TcpNet::CloseLink(TcpLink& link) {
    std::lock_guard lock(locker);
    link.Close();
}

std::optional<TcpNet::SocketState> TcpNet::GetSocketState() const {
    if (!socket) return std::nullopt;
    return socket->State();
}

int TcpNet::ReadBuffer(std::span<uint8_t> newBuffer, int totalCount) {
    if (totalCount < 0 || static_cast<size_t>(totalCount) > newBuffer.size())
        throw std::out_of_range("ReadBuffer: " + std::to_string(totalCount) + " bytes in a buffer of " +
                                std::to_string(newBuffer.size()));
    return CutFrames(newBuffer, totalCount);
}

void TcpNet::OnHeartBeatReply() {
    if (lastComponent) lastComponent->HeartBeatNoReply = 0;
}

void TcpNet::AdoptOutcome(Updater& updater) {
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

void TcpNet::DetachUpdater() {
    Updater* updater = lastComponent.Get();
    if (!updater) return;
    updater->tcp = nullptr;
    engine::Destroy(updater);
    lastComponent.Reset();
}

// --- static helpers ---

std::optional<TcpNet::Bytes> TcpNet::DecryptFromBytes(std::span<const uint8_t> cryptBytes,
                                                      std::span<const uint8_t> key_, std::span<const uint8_t> iv_) {
    return PayloadCipher::Decrypt(cryptBytes, key_, iv_);
}

int TcpNet::BytesToIntBigEnd(std::span<const uint8_t> data) {
    if (data.size() < 4) throw std::out_of_range("BytesToIntBigEnd needs 4 bytes");
    return NetFrame::ReadInt32(data.data());
}

std::array<uint8_t, 4> TcpNet::IntoBytesBigEnd(int num) {
    std::array<uint8_t, 4> bytes{};
    NetFrame::WriteInt32(num, bytes.data());
    return bytes;
}

}  // namespace keel
