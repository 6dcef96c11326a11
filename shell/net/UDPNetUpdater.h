#pragma once
// The per-frame side of a UDPNet on the main thread: steps the session, watches the error flag and
// the heartbeat count (3 unanswered trip it), fires the one-shot connected and disconnected
// callbacks and dispatches the queued messages.
#include "engine/core/Component.h"
#include "shell/net/HeartBeat.h"
#include "shell/net/UDPNet.h"

namespace keel {

class UDPNet::Updater final : public engine::Component {
public:
    static constexpr int MaxHeartBeatNoReply = 3;

    UDPNet* udp = nullptr;
    Action connected;     // one-shot
    Action disconnected;  // one-shot
    bool init = false;    // the session has been seen up
    bool connectError = false;
    HeartBeatCount HeartBeatNoReply;  // heartbeats sent since the last reply

    void SetUdp(UDPNet* client);
    void SetOnConnected(Action call) { connected = std::move(call); }
    void ListenDisConnected(Action call) { disconnected = std::move(call); }
    void ConnectedFailed() { connectError = true; }
    // The disconnect notification; it does not close the session.
    void OnConnectedFailed();

    void Update() override;
    void OnApplicationFocus(bool focus) override;
    void OnApplicationQuit() override;
};

}  // namespace keel
