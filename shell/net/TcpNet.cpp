// clang-format off
#include "shell/net/TcpNetAsio.h"  // before every other header
// clang-format on
#include "shell/net/TcpNet.h"

#include <asio/connect.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "shell/core/Format.h"
#include "shell/core/Settings.h"
#include "shell/net/PayloadCipher.h"
#include "shell/net/ReadBuffer.h"
#include "shell/net/TcpNetIo.h"
#include "shell/net/TcpNetUpdater.h"

namespace keel {

using engine::Log;

// The socket of one connect attempt. The I/O chain (connect completion, receives) and Close are
// serialised by `mutex`; sends hold the client's locker, which Close takes as well, so the
// socket object is never used by two threads at once in a way that changes it.
class TcpNet::Link {
public:
    Link(asio::io_context& context, TcpNet* client) : socket(context), owner(client) {}

    asio::ip::tcp::socket socket;
    std::string endPointText;
    std::mutex mutex;
    bool closed = false;  // written under mutex and locker; owner is valid while it is false
    TcpNet* owner;
    std::atomic<SocketState> state{SocketState::Connecting};
    Action onConnected;           // written before state turns Connected
    bool connectedTaken = false;  // main thread only
    bool failureTaken = false;    // main thread only
};

namespace {

constexpr int HeartBeatPeriodSec = 25;
constexpr auto HeartBeatSleep = std::chrono::milliseconds(1000);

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

TcpNet::TcpNet() : buffer(std::make_unique_for_overwrite<uint8_t[]>(BufferLength)) {
    // Unconfigured settings leave both empty; every payload then fails to decipher (logged).
    const auto settings = Settings::Current();
    const auto k = ByteText(settings->payloadCipher.key);
    const auto v = ByteText(settings->payloadCipher.iv);
    key.assign(k.begin(), k.end());
    iv.assign(v.begin(), v.end());
}

TcpNet::~TcpNet() {
    CloseAll();
    StopHeartBeat();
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
    std::lock_guard lock(targetMutex_);
    heartBeatTarget_ = updater;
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
        StopHeartBeat();
    }
    const asio::ip::tcp::endpoint ep(address, static_cast<uint16_t>(Port));
    endPoint = FormatEndPoint(ep);
    auto link = std::make_shared<Link>(TcpNetIo::Context(), this);
    link->endPointText = endPoint;
    socket = link;

    asio::error_code ec;
    link->socket.open(ep.protocol(), ec);
    if (ec) {
        Log::Error(ec.message() + "\n连接超时，服务器没有响应！线程终结\n" + Addr + ":" + std::to_string(Port));
        if (disEvent) disEvent();
        CloseAll();
        return;
    }
    link->onConnected = std::move(onConnected);
    link->socket.async_connect(ep, [link](const asio::error_code& error) {
        std::lock_guard lock(link->mutex);
        if (link->closed) return;
        link->owner->OnConnectOutcome(link, !error);
    });
}

// I/O thread, holding link->mutex.
void TcpNet::OnConnectOutcome(const std::shared_ptr<Link>& link, bool connected) {
    if (connected) {
        asio::error_code ignored;
        link->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        link->state.store(SocketState::Connected, std::memory_order_release);
        ReceiveMsgFromServer(link, 0);
        Log::Info("服务器连接成功");
    } else {
        link->state.store(SocketState::Failed, std::memory_order_release);
        Log::Info("(" + link->endPointText + ")连接失败");
    }
    StartHeartBeat(link);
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

void TcpNet::SendOn(Link& link, std::span<const uint8_t> bytes) {
    std::lock_guard lock(locker);
    if (link.closed || link.state.load(std::memory_order_acquire) != SocketState::Connected)
        throw std::system_error(asio::error::not_connected);
    asio::error_code ec;
    asio::write(link.socket, asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec) {
        link.state.store(SocketState::Lost, std::memory_order_release);
        throw std::system_error(ec);
    }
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
    StopHeartBeat();
    socket.reset();
}

void TcpNet::CloseLink(Link& link) {
    std::scoped_lock lock(locker, link.mutex);
    if (link.closed) return;
    link.closed = true;
    if (link.state.load(std::memory_order_acquire) == SocketState::Connecting)
        link.state.store(SocketState::Failed, std::memory_order_release);
    asio::error_code ignored;
    link.socket.shutdown(asio::socket_base::shutdown_both, ignored);
    link.socket.close(ignored);
}

std::optional<TcpNet::SocketState> TcpNet::GetSocketState() const {
    if (!socket) return std::nullopt;
    return socket->state.load(std::memory_order_acquire);
}

// --- receive chain (I/O threads; one receive outstanding, handlers hold link->mutex) ---

void TcpNet::ReceiveMsgFromServer(const std::shared_ptr<Link>& link, int index) {
    link->socket.async_read_some(asio::buffer(buffer.get() + index, static_cast<size_t>(BufferLength - index)),
                                 [link, index](const asio::error_code& error, size_t count) {
                                     std::lock_guard lock(link->mutex);
                                     if (link->closed) return;
                                     if (error) {
                                         // The peer closed (end of stream) or the socket failed: the
                                         // chain ends here and the Updater reports the loss.
                                         link->state.store(SocketState::Lost, std::memory_order_release);
                                         return;
                                     }
                                     link->owner->OnReceived(link, index, count);
                                 });
}

void TcpNet::OnReceived(const std::shared_ptr<Link>& link, int index, size_t count) {
    const int len = ReadBuffer({buffer.get(), BufferLength}, index + static_cast<int>(count));
    if (NetFrame::CanNeverComplete({buffer.get(), BufferLength}, len)) {
        Log::Error("a frame of " + std::to_string(NetFrame::ReadInt32(buffer.get())) +
                   " bytes cannot fit the receive buffer; closing the connection to " + link->endPointText);
        link->state.store(SocketState::Lost, std::memory_order_release);
        asio::error_code ignored;
        link->socket.shutdown(asio::socket_base::shutdown_both, ignored);
        return;
    }
    ReceiveMsgFromServer(link, len);
}

int TcpNet::ReadBuffer(std::span<uint8_t> newBuffer, int totalCount) {
    if (totalCount < 0 || static_cast<size_t>(totalCount) > newBuffer.size())
        throw std::out_of_range("ReadBuffer: " + std::to_string(totalCount) + " bytes in a buffer of " +
                                std::to_string(newBuffer.size()));
    const bool decipher = needCode.load(std::memory_order_relaxed);
    return NetFrame::CutFrames(newBuffer, totalCount, [&](int32_t id, std::span<const uint8_t> payload) {
        auto record = ReceiveData::GetOne();
        if (decipher && !payload.empty()) {
            record->data = DecryptFromBytes(payload, key, iv);
        } else {
            // A pooled record keeps its payload's storage: no allocation once the pool is warm.
            if (!record->data) record->data.emplace();
            record->data->assign(payload.begin(), payload.end());
        }
        record->MsgId = id;
        receiveQueue.Enqueue(std::move(record));
    });
}

// --- dispatch (main thread) ---

void TcpNet::StartToReadMsg() {
    while (auto record = receiveQueue.TryDequeue()) {
        if (dataReceiveInvoke) dataReceiveInvoke();
        const int id = record->MsgId;
        if (id == heartBeatId) {
            ReceiveData::Return(std::move(record));
            if (lastComponent) lastComponent->HeartBeatNoReply = 0;
            continue;
        }
        if (auto it = invokeFuncPool.find(id); it != invokeFuncPool.end()) {
            // A copy, so a handler may replace its own registration.
            const Handler handler = it->second;
            handler(record->data);
        } else {
            Log::Warning("消息id ->" + std::to_string(id) + " 没有注册");
        }
        ReceiveData::Return(std::move(record));
    }
}

void TcpNet::AdoptOutcome(Updater& updater) {
    Link& link = *socket;
    const auto state = link.state.load(std::memory_order_acquire);
    if (state == SocketState::Connected && !link.connectedTaken) {
        link.connectedTaken = true;
        updater.SetOnConnected(std::move(link.onConnected));
    } else if ((state == SocketState::Failed || state == SocketState::Lost) && !updater.init && !link.failureTaken) {
        // A failed attempt, or a connection lost before the Updater ever saw it up.
        link.failureTaken = true;
        updater.ConnectedFailed();
    }
}

// --- heartbeat (its own thread) ---

void TcpNet::StartHeartBeat(const std::shared_ptr<Link>& link) {
    std::lock_guard lock(beatMutex_);
    // Every path that starts a new attempt has stopped the previous heartbeat on the main thread
    // already (joining here, under the link's lock, could wait on a send that waits on Close).
    heartBeat = std::jthread([this, link](std::stop_token stop) {
        while (CheckHearBeat(stop, link)) {
        }
    });
}

void TcpNet::StopHeartBeat() {
    std::jthread thread;
    {
        std::lock_guard lock(beatMutex_);
        thread = std::move(heartBeat);
    }
    if (!thread.joinable()) return;
    thread.request_stop();
    thread.join();
}

bool TcpNet::CheckHearBeat(std::stop_token stop, const std::shared_ptr<Link>& link) {
    {
        std::unique_lock lock(sleepMutex_);
        beatWake_.wait_for(lock, stop, HeartBeatSleep, [] { return false; });
    }
    if (stop.stop_requested()) return false;
    const int64_t now = UtilsExtend::CurTimeOfSeconds();
    if (now - lastSendSec.load() < HeartBeatPeriodSec) return true;
    lastSendSec = now;
    try {
        SendOn(*link, heartBeatBytes);
    } catch (const std::exception&) {
        // The connection is gone and the Updater reports it; this thread has nothing left to do.
        return false;
    }
    CountHeartBeat();
    return true;
}

void TcpNet::CountHeartBeat() {
    std::lock_guard lock(targetMutex_);
    if (heartBeatTarget_) ++heartBeatTarget_->HeartBeatNoReply;
}

void TcpNet::DetachUpdater() {
    Updater* updater = lastComponent.Get();
    if (!updater) return;
    ForgetUpdater(updater);
    updater->tcp = nullptr;
    engine::Destroy(updater);
    lastComponent.Reset();
}

void TcpNet::ForgetUpdater(Updater* updater) {
    std::lock_guard lock(targetMutex_);
    if (heartBeatTarget_ == updater) heartBeatTarget_ = nullptr;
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
