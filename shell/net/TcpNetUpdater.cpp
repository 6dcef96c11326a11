/*
 * Drives one TCP client from the main thread's per-frame and application callbacks. Each Update
 * reads the socket's state and then waits, fails, or marks the link up and dispatches queued
 * messages. The init flag remembers that the link was once up, which is what tells a lost
 * connection from one still being made.
 */
#include "shell/net/TcpNetUpdater.h"

#include <exception>
#include <utility>

#include "engine/core/Log.h"

namespace keel {

namespace {
// Counts 0 to 3 keep dispatching; at 4 Update takes the failure branch and closes the client.
constexpr int MaxHeartBeatNoReply = 4;
}

void TcpNet::Updater::SetTcp(TcpNet* client) {
    tcp = client;
    init = false;
    auto& object = GetSceneObject();
    object.GetNode().SetParent(nullptr);
    object.DontDestroyOnLoad();
}

void TcpNet::Updater::OnConnectedFailed() {
    connectError = false;
    // Emptied before the call, so it fires once and a callback installed from inside it is not
    // overwritten.
    if (auto call = std::exchange(disconnected, nullptr)) call();
    HeartBeatNoReply = 0;
}

void TcpNet::Updater::Update() {
    if (!tcp || tcp->lastComponent != this || !tcp->socket) return;
    tcp->AdoptOutcome(*this);
    const bool up = tcp->GetSocketState() == SocketState::Connected;
    if (connectError || (init && !up)) {
        // Messages that arrived before the peer closed still reach their handlers.
        if (init) tcp->StartToReadMsg();
        OnConnectedFailed();
        return;
    }
    if (!up) return;  // still connecting
    if (HeartBeatNoReply < MaxHeartBeatNoReply) {
        init = true;
        if (auto call = std::exchange(connected, nullptr)) call();
        if (tcp) tcp->StartToReadMsg();
    } else {
        OnConnectedFailed();
        // The callback may have reconnected; only the connection this component serves is closed.
        if (tcp) tcp->CloseAll();
    }
}

void TcpNet::Updater::OnApplicationFocus(bool focus) {
    if (!focus || !tcp || !tcp->socket) return;
    if (tcp->GetSocketState() != SocketState::Connected) {
        OnConnectedFailed();
        if (tcp) tcp->CloseAll();
        return;
    }
    try {
        tcp->SendDataToServer(heartBeatBytes);
    } catch (const std::exception& e) {
        engine::Log::Error(e.what());
    }
    // Counted even when the send threw, so failed sends also move towards the limit.
    ++HeartBeatNoReply;
}

void TcpNet::Updater::OnApplicationQuit() {
    if (tcp) tcp->CloseAll();
}

}  // namespace keel
