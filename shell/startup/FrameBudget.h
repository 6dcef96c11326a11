#pragma once
// A share of each frame for loading work: Room() lets the caller go on while the work done in
// this frame is within the budget, and waits for the next frame once it is spent, so a long run
// of loads spreads over frames instead of freezing one. Await lets it wait for work done
// elsewhere (a worker thread) without spending more than the frame's share on the wait. Main
// thread only.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>

#include "engine/core/Routine.h"
#include "engine/core/Time.h"

namespace keel {

class FrameBudget {
public:
    explicit FrameBudget(std::chrono::microseconds budget) : budget_(budget) {}

    // Resumes at once while this frame's share is left, otherwise on the next frame.
    engine::Routine Room() {
        Mark();
        if (Clock::now() - began_ > budget_) {
            co_await engine::NextFrame{};
            Mark();
        }
    }

    // Resumes once ready(left) holds, where left is what is still unspent of this frame's share
    // (zero once spent): ready may block for up to that long. When it does not hold, the frame is
    // yielded and the next frame's share asks again.
    using Ready = std::function<bool(std::chrono::steady_clock::duration left)>;
    engine::Routine Await(Ready ready) {
        for (;;) {
            Mark();
            const auto left = std::max(Clock::duration::zero(), Clock::duration(budget_) - (Clock::now() - began_));
            if (ready(left)) co_return;
            co_await engine::NextFrame{};
        }
    }

private:
    using Clock = std::chrono::steady_clock;

    // A new frame starts a new share.
    void Mark() {
        const int64_t frame = engine::Time::FrameCount();
        if (frame == frame_) return;
        frame_ = frame;
        began_ = Clock::now();
    }

    std::chrono::microseconds budget_;
    int64_t frame_ = -1;
    Clock::time_point began_{};
};

}  // namespace keel
