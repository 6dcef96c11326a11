#include "shell/net/UDPNet.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "engine/kcp/KcpEngine.h"
#include "engine/kcp/KcpSession.h"
#include "shell/net/UDPNetUpdater.h"

namespace keel {

using engine::Log;

namespace {

constexpr auto IdlePoll = std::chrono::milliseconds(5);
// How long a close waits for the data queued before it (the close frame last) to be acknowledged.
// KCP has no FIN: a close frame dropped with the socket leaves the server holding the session
// until its idle timeout.
constexpr auto CloseLinger = std::chrono::milliseconds(1000);

}  // namespace

UDPNet::~UDPNet() { Shutdown(); }

void UDPNet::OpenTransport(uint16_t port, Action onConnected) {
    // A second attempt without Reconnect would leave the first one's threads polling a session
    // nobody reads: they end here first.
    StopReceiving();
    heartBeat.Stop();
    auto session = std::make_shared<engine::KcpSession>();
    session->SetWriteDelay(false);
    session->SetAckNoDelay(true);
    {
        std::lock_guard lock(locker);
        socket = session;
        session->Connect(Addr, port);
    }
    StartHeartBeat([this] { return TrySend(heartBeatBytes); });
    StartReceiving();
    if (lastComponent) lastComponent->connected = std::move(onConnected);
    Log::Info("服务器连接成功");
}

void UDPNet::WriteFrame(std::span<const uint8_t> bytes) {
    std::lock_guard lock(locker);
    if (!socket) throw std::runtime_error("no KCP session");
    socket->Send(bytes);
}

void UDPNet::CloseTransport() {
    bool sent = false;
    try {
        std::lock_guard lock(locker);
        socket->Send(closeBytes);
        sent = true;
    } catch (const std::exception& e) {
        Log::Info(e.what());
    }
    if (!sent) return;  // the references are dropped without an explicit close
    LingerUntilSent();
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

void UDPNet::LingerUntilSent() {
    // The receive thread still pumps acknowledgements in; this thread drives the retransmissions.
    const auto deadline = std::chrono::steady_clock::now() + CloseLinger;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(locker);
            const engine::KcpEngine* engine = socket ? socket->Engine() : nullptr;
            if (!engine || engine->WaitSnd() == 0 || engine->IsDeadLink()) return;
            socket->Step();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void UDPNet::ReleaseTransport() {
    {
        std::lock_guard lock(locker);
        socket.reset();
    }
    StopReceiving();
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
    receiveUrl_ = GetNetUrl();  // the receive thread's own copy: ChangeAddrPort may run meanwhile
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
                   " bytes cannot fit the receive buffer; closing the connection to " + receiveUrl_);
        RaiseError();
        index = -1;
        return false;
    }
    index = static_cast<int>(receiver_->Kept());
    return true;
}

}  // namespace keel
