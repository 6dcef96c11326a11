#pragma once
// The per-frame side of a TcpNet on the main thread (detail::NetUpdater): watches the connection,
// fires the one-shot callbacks and dispatches the queued messages. 4 unanswered heartbeats trip it.
#include "shell/net/TcpNet.h"
#include "shell/net/detail/NetClient.h"

namespace keel {

class TcpNetUpdater final : public detail::NetUpdater<TcpNet, TcpNetUpdater, 4> {
public:
    void SetTcp(TcpNet* client) { Bind(client); }
};

}  // namespace keel
