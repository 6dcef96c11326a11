#pragma once
// The protocol settings a KCP session applies to its engine, and the millisecond clock sessions
// drive their engines with. The defaults are the client session's: normal retransmission
// timing, a 30 ms interval, fast resend after two skipping acknowledgements, no congestion
// window, stream mode, and the protocol's defaults for everything else.
#include <chrono>
#include <cstdint>

#include "engine/kcp/KcpEngine.h"

namespace keel::engine {

struct KcpSettings {
    int nodelay = 0;
    int interval = 30;
    int resend = 2;
    int nc = 1;
    bool stream = true;
    int mtu = static_cast<int>(KcpEngine::DefaultMtu);
    int sendWindow = static_cast<int>(KcpEngine::DefaultSendWindow);
    int receiveWindow = static_cast<int>(KcpEngine::DefaultReceiveWindow);

    void Apply(KcpEngine& engine) const {
        engine.SetNoDelay(nodelay, interval, resend, nc);
        engine.SetStreamMode(stream);
        engine.SetMtu(mtu);
        engine.SetWindowSize(sendWindow, receiveWindow);
    }
};

// Milliseconds of the monotonic clock, wrapping at 2^32 (the engine compares times modulo 2^32).
inline uint32_t KcpNowMs() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace keel::engine
