/*
 * Steps a KCP session once per frame, then decides from its state whether to wait, report failure
 * or dispatch messages. Regaining focus sends an extra heartbeat and counts it as unanswered, and
 * quitting closes the client.
 */
#include "shell/net/UDPNetUpdater.h"

#include <utility>

namespace keel {

void UDPNet::Updater::SetUdp(UDPNet* client) {
    udp = client;
    init = false;
    auto& object = GetSceneObject();
    object.GetNode().SetParent(nullptr);
    object.DontDestroyOnLoad();
}

void UDPNet::Updater::OnConnectedFailed() {
    connectError = false;
    if (auto call = std::exchange(disconnected, nullptr)) call();
    HeartBeatNoReply = 0;
}

void UDPNet::Updater::Update() {
    if (!udp || udp->lastComponent != this || !udp->socket) return;
    udp->StepSession();
    // The taken error stays in connectError until OnConnectedFailed clears it.
    if (udp->TakeError()) connectError = true;
    const bool up = udp->IsConnected();
    // Until init is set, a session that is not up is merely waited for; afterwards it counts as
    // lost.
    if (connectError || (init && !up)) {
        OnConnectedFailed();
        return;
    }
    if (!up) return;
    if (HeartBeatNoReply < MaxHeartBeatNoReply) {
        init = true;
        if (auto call = std::exchange(connected, nullptr)) call();
        // Tested again because the connected callback may have changed udp.
        if (udp) udp->StartToReadMsg();
    } else {
        OnConnectedFailed();
        // The callback may have reconnected; only the session this component serves is closed.
        if (udp && udp->lastComponent == this) udp->CloseAll();
    }
}

void UDPNet::Updater::OnApplicationFocus(bool focus) {
    if (!focus || !udp || !udp->socket) return;
    if (!udp->IsConnected()) {
        OnConnectedFailed();
        if (udp) udp->CloseAll();
        return;
    }
    udp->SendDataToServer(heartBeatBytes);
    ++HeartBeatNoReply;
}

void UDPNet::Updater::OnApplicationQuit() {
    if (udp) udp->CloseAll();
}

}  // namespace keel
