#pragma once
// The speed of a transfer over a sliding window of time: bytes received during the last
// kWindow seconds over the time they took, with frames in which nothing arrived counted, so bursts
// after quiet frames read as the real rate, not as the burst's. Fed once per frame.
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace keel {

class TransferSpeed {
public:
    static constexpr double kWindow = 1.0;

    // The received count at time now (seconds); times never go back.
    void Add(double now, int64_t received) {
        samples_.emplace_back(now, received);
        // Keep one sample at or before the window's start as its base.
        while (samples_.size() > 2 && samples_[1].first <= now - kWindow) samples_.pop_front();
    }

    // Bytes per second over the window, or none before time has passed.
    std::optional<int64_t> BytesPerSecond() const {
        if (samples_.size() < 2) return std::nullopt;
        const auto& [from, base] = samples_.front();
        const auto& [to, last] = samples_.back();
        if (to <= from) return std::nullopt;
        return static_cast<int64_t>(static_cast<double>(last - base) / (to - from));
    }

private:
    std::deque<std::pair<double, int64_t>> samples_;
};

}  // namespace keel
