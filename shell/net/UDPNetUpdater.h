#pragma once
// The per-frame side of a UDPNet on the main thread (detail::NetUpdater): steps the session,
// watches the error flag and the heartbeat count (3 unanswered trip it), fires the one-shot
// callbacks and dispatches the queued messages.
#include "shell/net/UDPNet.h"
#include "shell/net/detail/NetClient.h"

namespace keel {

class UDPNetUpdater final : public detail::NetUpdater<UDPNet, UDPNetUpdater, 3> {
public:
    void SetUdp(UDPNet* client) { Bind(client); }
};

}  // namespace keel
