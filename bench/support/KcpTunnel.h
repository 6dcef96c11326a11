#pragma once
// One direction of the simulated link of the KCP latency scenario, on a virtual millisecond clock:
// - loss from a bag of 100 slots, `lostPerHundred` of them marked lost, drawn without putting
//   back and refilled when empty, so exactly that many datagrams in every 100 are lost;
// - a first-in-first-out tunnel: each datagram gets a delay drawn uniformly from
//   [minDelay, maxDelay] and leaves once it is due and every datagram sent before it has left, so
//   none overtakes another;
// - at most `capacity` datagrams queued; one sent into a full tunnel is lost.
// Seeded, so a run is the same every time.
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <span>
#include <vector>

namespace keel::bench {

struct TunnelSettings {
    int lostPerHundred = 5;
    uint32_t minDelay = 30;  // ms, both ends included
    uint32_t maxDelay = 61;
    size_t capacity = 1000;
};

class KcpTunnel {
public:
    KcpTunnel(TunnelSettings settings, uint32_t seed);

    // A datagram handed to the tunnel at `now`.
    void Send(std::span<const uint8_t> datagram, uint32_t now);
    // Hands every datagram due by `now` to `deliver`, in the order they were sent.
    void Deliver(uint32_t now, const std::function<void(std::span<const uint8_t>)>& deliver);

    uint64_t Sent() const { return sent_; }
    uint64_t Lost() const { return lost_; }
    uint64_t Overflowed() const { return overflowed_; }

private:
    struct InFlight {
        uint32_t due;
        std::vector<uint8_t> bytes;
    };

    bool DrawLost();

    TunnelSettings settings_;
    std::mt19937 rng_;
    std::vector<bool> bag_;  // the slots not drawn yet; true means lost
    std::deque<InFlight> queue_;
    uint64_t sent_ = 0;
    uint64_t lost_ = 0;
    uint64_t overflowed_ = 0;
};

}  // namespace keel::bench
