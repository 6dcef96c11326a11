#pragma once
// The per-frame side of a TcpNet on the main thread: watches the connection's health, fires the
// one-shot connected and disconnected callbacks and dispatches the queued messages.
#include "engine/core/Component.h"
#include "shell/net/HeartBeat.h"
#include "shell/net/TcpNet.h"

namespace keel {

class TcpNet::Updater final : public engine::Component {
public:
    TcpNet* tcp = nullptr;
    Action connected;     // one-shot, armed by the connect outcome
    Action disconnected;  // one-shot
    bool init = false;    // the connection has been seen up
    bool connectError = false;
    HeartBeatCount HeartBeatNoReply;  // heartbeats sent since the last reply

    void SetTcp(TcpNet* client);
    void SetOnConnected(Action call) { connected = std::move(call); }
    void ListenDisConnected(Action call) { disconnected = std::move(call); }
    void ConnectedFailed() { connectError = true; }
    // The disconnect notification; it does not close the socket.
    void OnConnectedFailed();

    void Update() override;
    void OnApplicationFocus(bool focus) override;
    void OnApplicationQuit() override;
};

}  // namespace keel
