#include "support/KcpTunnel.h"

#include <utility>

namespace keel::bench {

KcpTunnel::KcpTunnel(TunnelSettings settings, uint32_t seed) : settings_(settings), rng_(seed) {}

bool KcpTunnel::DrawLost() {
    if (bag_.empty()) {
        bag_.assign(100, false);
        for (int i = 0; i < settings_.lostPerHundred && i < 100; ++i) bag_[static_cast<size_t>(i)] = true;
    }
    // Takes a random slot out: the drawn one is swapped to the end and dropped.
    std::uniform_int_distribution<size_t> pick(0, bag_.size() - 1);
    const size_t at = pick(rng_);
    const bool lost = bag_[at];
    bag_[at] = bag_.back();
    bag_.pop_back();
    return lost;
}

void KcpTunnel::Send(std::span<const uint8_t> datagram, uint32_t now) {
    ++sent_;
    if (DrawLost()) {
        ++lost_;
        return;
    }
    if (queue_.size() >= settings_.capacity) {
        ++overflowed_;
        return;
    }
    std::uniform_int_distribution<uint32_t> delay(settings_.minDelay, settings_.maxDelay);
    queue_.push_back({now + delay(rng_), std::vector<uint8_t>(datagram.begin(), datagram.end())});
}

void KcpTunnel::Deliver(uint32_t now, const std::function<void(std::span<const uint8_t>)>& deliver) {
    // Only the head may leave: a later datagram with a shorter delay waits behind it.
    while (!queue_.empty() && static_cast<int32_t>(now - queue_.front().due) >= 0) {
        const InFlight head = std::move(queue_.front());
        queue_.pop_front();
        deliver(head.bytes);
    }
}

}  // namespace keel::bench
