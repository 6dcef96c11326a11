// clang-format off
#include "shell/net/AsioPrelude.h"  // before every other header (TcpNet's link uses Asio)
// clang-format on
#include "shell/net/detail/NetClient.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "shell/core/Settings.h"
#include "shell/net/PayloadCipher.h"
#include "shell/net/TcpNet.h"
#include "shell/net/TcpNetUpdater.h"
#include "shell/net/UDPNet.h"
#include "shell/net/UDPNetUpdater.h"

namespace keel::detail {

using engine::Log;

namespace {

std::span<const uint8_t> ByteText(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

// --- NetClient ---

template <class Derived, class UpdaterT>
NetClient<Derived, UpdaterT>::NetClient() {
    // Unconfigured settings leave both empty; every payload then fails to decipher (logged).
    const auto settings = Settings::Current();
    const auto k = ByteText(settings->payloadCipher.key);
    const auto v = ByteText(settings->payloadCipher.iv);
    key.assign(k.begin(), k.end());
    iv.assign(v.begin(), v.end());
}

template <class Derived, class UpdaterT>
std::unique_ptr<Derived> NetClient<Derived, UpdaterT>::NewInstance(std::string addr, int port,
                                                                   engine::SceneObject& trans, Action connected) {
    auto client = std::make_unique<Derived>();
    client->Addr = std::move(addr);
    client->Port = port;
    client->AttachUpdater(trans);
    client->ConnectToServer(std::move(connected));
    client->obj = &trans;
    return client;
}

template <class Derived, class UpdaterT>
void NetClient<Derived, UpdaterT>::ConnectToServer(Action onConnected) {
    if (Addr.empty()) {
        engine::Application::Quit();
        return;
    }
    try {
        if (Port < 0 || Port > 65535) throw std::out_of_range("port " + std::to_string(Port) + " is out of range");
        Self().OpenTransport(static_cast<uint16_t>(Port), std::move(onConnected));
    } catch (const std::exception& e) {
        Log::Error(std::string(e.what()) + "\n连接超时，服务器没有响应！线程终结\n" + Addr + ":" +
                   std::to_string(Port));
        if (disEvent) disEvent();
        CloseAll();
    }
}

template <class Derived, class UpdaterT>
void NetClient<Derived, UpdaterT>::Reconnect(Action connted) {
    if (HasSocket() && Up()) return;
    CloseAll();
    if (!obj) {
        Log::Error(std::string(Derived::ClientName) + ": the scene object for the Updater is gone; cannot reconnect");
        return;
    }
    AttachUpdater(*obj);
    OnDisconnected(disEvent);
    ConnectToServer(std::move(connted));
}

template <class Derived, class UpdaterT>
void NetClient<Derived, UpdaterT>::ChangeAddrPort(std::string addr, int port) {
    Addr = std::move(addr);
    Port = port;
}

template <class Derived, class UpdaterT>
std::string NetClient<Derived, UpdaterT>::GetNetUrl() const {
    return Addr + ":" + std::to_string(Port);
}

template <class Derived, class UpdaterT>
void NetClient<Derived, UpdaterT>::OnDisconnected(Action call) {
    disEvent = std::move(call);
    if (lastComponent) lastComponent->disconnected = disEvent;
}

template <class Derived, class UpdaterT>
bool NetClient<Derived, UpdaterT>::TrySend(std::span<const uint8_t> bytes) {
    try {
        Self().WriteFrame(bytes);
        return true;
    } catch (const std::exception&) {
        // The Updater reports the loss on its next frame.
        RaiseError();
        return false;
    }
}

template <class Derived, class UpdaterT>
void NetClient<Derived, UpdaterT>::CloseAll() {
    if (!HasSocket()) return;
    Self().CloseTransport();
    DetachUpdater();
    // The socket is closed, so a heartbeat still waiting for a connect outcome wakes up.
    heartBeat.Stop();
    Self().ReleaseTransport();
}

template <class Derived, class UpdaterT>
void NetClient<Derived, UpdaterT>::Shutdown() {
    CloseAll();
    heartBeat.Stop();
    Self().ReleaseTransport();
    DetachUpdater();
}

template <class Derived, class UpdaterT>
int NetClient<Derived, UpdaterT>::ReadBuffer(std::span<uint8_t> newBuffer, int totalCount) {
    if (totalCount < 0 || static_cast<size_t>(totalCount) > newBuffer.size())
        throw std::out_of_range("ReadBuffer: " + std::to_string(totalCount) + " bytes in a buffer of " +
                                std::to_string(newBuffer.size()));
    return CutFrames(newBuffer, totalCount);
}

template <class Derived, class UpdaterT>
void NetClient<Derived, UpdaterT>::StartHeartBeat(HeartBeat::Send send, HeartBeat::Prelude prelude) {
    // The earlier attempt's threads have ended: a send of theirs that failed says nothing about
    // this attempt.
    sendFailed_.store(false, std::memory_order_relaxed);
    const HeartBeatCount unbound;
    heartBeat.Start(lastSendSec, (lastComponent ? lastComponent->HeartBeatNoReply : unbound).Share(), std::move(send),
                    std::move(prelude));
}

template <class Derived, class UpdaterT>
void NetClient<Derived, UpdaterT>::OnHeartBeatReply() {
    if (lastComponent) lastComponent->HeartBeatNoReply = 0;
}

template <class Derived, class UpdaterT>
void NetClient<Derived, UpdaterT>::AttachUpdater(engine::SceneObject& target) {
    DetachUpdater();  // one left from an attempt that never got a socket
    auto* updater = target.AddComponent<UpdaterT>();
    lastComponent = updater;
    updater->Bind(&Self());
}

template <class Derived, class UpdaterT>
void NetClient<Derived, UpdaterT>::DetachUpdater() {
    UpdaterT* updater = lastComponent.Get();
    if (!updater) return;
    updater->Bound() = nullptr;
    engine::Destroy(updater);
    lastComponent.Reset();
}

template <class Derived, class UpdaterT>
std::optional<FrameLayer::Bytes> NetClient<Derived, UpdaterT>::DecryptFromBytes(std::span<const uint8_t> cryptBytes,
                                                                                std::span<const uint8_t> key_,
                                                                                std::span<const uint8_t> iv_) {
    return PayloadCipher::Decrypt(cryptBytes, key_, iv_);
}

template <class Derived, class UpdaterT>
int NetClient<Derived, UpdaterT>::BytesToIntBigEnd(std::span<const uint8_t> data) {
    if (data.size() < 4) throw std::out_of_range("BytesToIntBigEnd needs 4 bytes");
    return NetFrame::ReadInt32(data.data());
}

template <class Derived, class UpdaterT>
std::array<uint8_t, 4> NetClient<Derived, UpdaterT>::IntoBytesBigEnd(int num) {
    std::array<uint8_t, 4> bytes{};
    NetFrame::WriteInt32(num, bytes.data());
    return bytes;
}

// --- NetUpdater ---

template <class Client, class Self, int MaxNoReply>
void NetUpdater<Client, Self, MaxNoReply>::Bind(Client* client) {
    Bound() = client;
    init = false;
    auto& object = GetSceneObject();
    object.GetNode().SetParent(nullptr);
    object.DontDestroyOnLoad();
}

template <class Client, class Self, int MaxNoReply>
void NetUpdater<Client, Self, MaxNoReply>::OnConnectedFailed() {
    connectError = false;
    if (auto call = std::exchange(disconnected, nullptr)) call();
    HeartBeatNoReply = 0;
}

template <class Client, class Self, int MaxNoReply>
void NetUpdater<Client, Self, MaxNoReply>::Update() {
    Client* client = Bound();
    auto* self = static_cast<Self*>(this);
    if (!client || client->lastComponent != self || !client->HasSocket()) return;
    client->Poll(*self);
    if (client->TakeError()) connectError = true;
    const bool up = client->Up();
    if (connectError || (init && !up)) {
        // Messages that arrived before the connection went still reach their handlers.
        if (init) client->StartToReadMsg();
        OnConnectedFailed();
        return;
    }
    if (!up) return;  // still connecting
    if (HeartBeatNoReply < MaxNoReply) {
        init = true;
        if (auto call = std::exchange(connected, nullptr)) call();
        if (Bound()) Bound()->StartToReadMsg();
    } else {
        OnConnectedFailed();
        // The callback may have reconnected, which unbinds this component: only the connection it
        // serves is closed.
        if (Bound()) Bound()->CloseAll();
    }
}

template <class Client, class Self, int MaxNoReply>
void NetUpdater<Client, Self, MaxNoReply>::OnApplicationFocus(bool focus) {
    Client* client = Bound();
    if (!focus || !client || !client->HasSocket()) return;
    if (!client->Up()) {
        OnConnectedFailed();
        if (Bound()) Bound()->CloseAll();
        return;
    }
    client->SendDataToServer(Client::heartBeatBytes);
    ++HeartBeatNoReply;
}

template <class Client, class Self, int MaxNoReply>
void NetUpdater<Client, Self, MaxNoReply>::OnApplicationQuit() {
    if (Bound()) Bound()->CloseAll();
}

template class NetClient<TcpNet, TcpNetUpdater>;
template class NetClient<UDPNet, UDPNetUpdater>;
template class NetUpdater<TcpNet, TcpNetUpdater, TcpNetUpdater::MaxHeartBeatNoReply>;
template class NetUpdater<UDPNet, UDPNetUpdater, UDPNetUpdater::MaxHeartBeatNoReply>;

}  // namespace keel::detail
