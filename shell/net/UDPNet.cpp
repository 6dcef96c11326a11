#include "shell/net/UDPNet.h"

#include <chrono>
#include <stdexcept>
#include <string>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "shell/core/Settings.h"
#include "shell/net/TcpNet.h"
#include "shell/net/UDPNetUpdater.h"

namespace keel {

using engine::Log;

namespace {

constexpr auto IdlePoll = std::chrono::milliseconds(5);

std::span<const uint8_t> ByteText(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

UDPNet::UDPNet() {
    // Unconfigured settings leave both empty; every payload then fails to decipher (logged).
    const auto settings = Settings::Current();
    const auto k = ByteText(settings->payloadCipher.key);
    const auto v = ByteText(settings->payloadCipher.iv);
    key.assign(k.begin(), k.end());
    iv.assign(v.begin(), v.end());
}

UDPNet::~UDPNet() {
    CloseAll();
    StopReceiving();
    heartBeat.Stop();
    DetachUpdater();
}

std::unique_ptr<UDPNet> UDPNet::NewInstance(std::string addr, int port, engine::SceneObject& trans, Action connected) {
    auto udp = std::make_unique<UDPNet>();
    udp->Addr = std::move(addr);
    udp->Port = static_cast<uint16_t>(port);
    udp->AttachUpdater(trans);
    udp->ConnectToServer(std::move(connected));
    udp->obj = &trans;
    return udp;
}

void UDPNet::ConnectToServer(Action onConnected) {
    if (Addr.empty()) {
        engine::Application::Quit();
        return;
    }
    // A second attempt without Reconnect would leave the first one's threads polling a session
    // nobody reads: they end here first.
    StopReceiving();
    heartBeat.Stop();
    try {
        auto session = std::make_shared<engine::KcpSession>();
        session->SetWriteDelay(false);
        session->SetAckNoDelay(true);
        {
            std::lock_guard lock(locker);
            socket = session;
            session->Connect(Addr, Port);
        }
        StartReceiving();
        const HeartBeatCount unbound;
        heartBeat.Start(lastSendSec, (lastComponent ? lastComponent->HeartBeatNoReply : unbound).Share(), [this] {
            SendDataToServer(heartBeatBytes);
            return !sendFailed_.load();
        });
        if (lastComponent) lastComponent->connected = std::move(onConnected);
        Log::Info("服务器连接成功");
    } catch (const std::exception& e) {
        Log::Error(std::string(e.what()) + "\n连接超时，服务器没有响应！线程终结\n" + Addr + ":" +
                   std::to_string(Port));
        if (disEvent) disEvent();
        CloseAll();
    }
}

void UDPNet::Reconnect(Action connted) {
    if (IsConnected()) return;
    CloseAll();
    if (!obj) {
        Log::Error("UDPNet: the scene object for the Updater is gone; cannot reconnect");
        return;
    }
    AttachUpdater(*obj);
    OnDisconnected(disEvent);
    ConnectToServer(std::move(connted));
}

void UDPNet::ChangeAddrPort(std::string addr, int port) {
    Addr = std::move(addr);
    Port = static_cast<uint16_t>(port);
}

std::string UDPNet::GetNetUrl() const { return Addr + ":" + std::to_string(Port); }

void UDPNet::RegisterFunc(int msgId, Handler func_) { invokeFuncPool[msgId] = std::move(func_); }

void UDPNet::OnDisconnected(Action call) {
    disEvent = std::move(call);
    if (lastComponent) lastComponent->disconnected = disEvent;
}

void UDPNet::SendDataToServer(std::span<const uint8_t> bytes) {
    try {
        std::lock_guard lock(locker);
        if (!socket) throw std::runtime_error("no KCP session");
        socket->Send(bytes);
    } catch (const std::exception&) {
        sendFailed_ = true;
    }
}

void UDPNet::CloseAll() {
    if (!socket) return;
    bool sent = false;
    try {
        std::lock_guard lock(locker);
        socket->Send(closeBytes);
        sent = true;
    } catch (const std::exception& e) {
        Log::Info(e.what());
    }
    if (sent) {
        try {
            {
                std::lock_guard lock(locker);
                socket->Close();
            }
            Log::Error("close");
        } catch (const std::exception& e) {
            Log::Info(e.what());
        }
    }
    {
        std::lock_guard lock(locker);
        socket.reset();
    }
    StopReceiving();
    heartBeat.Stop();
    DetachUpdater();
}

bool UDPNet::IsConnected() {
    std::lock_guard lock(locker);
    return socket && socket->IsConnected();
}

void UDPNet::StepSession() {
    std::lock_guard lock(locker);
    if (socket) socket->Step();
}

// --- receive thread ---

void UDPNet::StartReceiving() {
    receiver_.emplace(MakeReceiver());
    receiveThread = std::jthread([this](std::stop_token stop) { ReceiveLoop(stop); });
}

void UDPNet::StopReceiving() {
    if (receiveThread.joinable()) {
        receiveThread.request_stop();
        receiveThread.join();
    }
    receiveThread = {};
    receiver_.reset();
}

void UDPNet::ReceiveLoop(std::stop_token stop) {
    int kept = 0;
    while (!stop.stop_requested()) {
        if (ReadFromServer(kept)) continue;
        if (kept < 0) return;  // the connection cannot go on; the Updater reports it
        if (kept == 0)
            std::this_thread::sleep_for(IdlePoll);
        else
            std::this_thread::yield();  // the rest of a frame is on its way: read again at once
    }
}

bool UDPNet::ReadFromServer(int& index) {
    int count;
    {
        std::lock_guard lock(locker);
        if (!socket) return false;
        count = socket->Receive(buffer_cache);
    }
    if (count <= 0) return false;  // nothing, or a socket failure: polling goes on
    auto outcome = receiver_->Append(std::span(buffer_cache.data(), static_cast<size_t>(count)));
    while (outcome == Receiver::Outcome::Paused) {
        std::this_thread::sleep_for(IdlePoll);
        outcome = receiver_->Resume();
    }
    if (outcome == Receiver::Outcome::Overflow) {
        Log::Error("a frame of " + std::to_string(receiver_->PendingLength()) +
                   " bytes cannot fit the receive buffer; closing the connection to " + GetNetUrl());
        sendFailed_ = true;
        index = -1;
        return false;
    }
    index = static_cast<int>(receiver_->Kept());
    return true;
}

int UDPNet::ReadBuffer(std::span<uint8_t> newBuffer, int totalCount, int /*len*/) {
    if (totalCount < 0 || static_cast<size_t>(totalCount) > newBuffer.size())
        throw std::out_of_range("ReadBuffer: " + std::to_string(totalCount) + " bytes in a buffer of " +
                                std::to_string(newBuffer.size()));
    return CutFrames(newBuffer, totalCount);
}

// --- main thread ---

void UDPNet::OnHeartBeatReply() {
    if (lastComponent) lastComponent->HeartBeatNoReply = 0;
}

void UDPNet::AttachUpdater(engine::SceneObject& target) {
    DetachUpdater();
    auto* updater = target.AddComponent<Updater>();
    lastComponent = updater;
    updater->SetUdp(this);
}

void UDPNet::DetachUpdater() {
    Updater* updater = lastComponent.Get();
    if (!updater) return;
    updater->udp = nullptr;
    engine::Destroy(updater);
    lastComponent.Reset();
}

// --- static helpers: the same as the TCP client's ---

std::optional<UDPNet::Bytes> UDPNet::DecryptFromBytes(std::span<const uint8_t> cryptBytes,
                                                      std::span<const uint8_t> key_, std::span<const uint8_t> iv_) {
    return TcpNet::DecryptFromBytes(cryptBytes, key_, iv_);
}

int UDPNet::BytesToIntBigEnd(std::span<const uint8_t> data) { return TcpNet::BytesToIntBigEnd(data); }

std::array<uint8_t, 4> UDPNet::IntoBytesBigEnd(int num) { return TcpNet::IntoBytesBigEnd(num); }

}  // namespace keel
