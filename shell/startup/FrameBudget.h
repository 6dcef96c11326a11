#pragma once
// A share of each frame for loading work on the main thread: Room() lets the caller go on while
// what this frame has spent leaves room for one more piece of work, and waits for the next frame
// otherwise, so a long run of loads spreads over frames instead of freezing one. Await lets it
// wait for work done elsewhere (a worker thread, a transfer) within the share, keeping room for
// the piece of work that follows the wait; Fits asks the same without waiting (a loop that sends
// requests stops once it says no). All of the update's main-thread work in a frame goes through
// one budget, so the share holds for all of it together.
//
// The room kept is learned: the time from one resume (Room or Await going on) to the next Room or
// Await in the same frame is what one piece of work took, and the room kept is the longest such
// piece, less an eighth for every piece since, so it follows the work when that gets cheaper. The
// first piece of a frame always goes, so work longer than the whole share still goes on, one
// piece a frame. Spent time is measured from the budget's first use in the frame. Main thread
// only; the clock can be replaced (tests drive one by hand).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "engine/core/Routine.h"
#include "engine/core/Time.h"

namespace keel {

class FrameBudget {
public:
    using Clock = std::chrono::steady_clock;
    using Now = std::function<Clock::time_point()>;

    explicit FrameBudget(std::chrono::microseconds budget, Now now = Clock::now)
        : budget_(budget), now_(std::move(now)) {}

    // Starts this frame's share now, if nothing has yet: for a caller whose work comes first in a
    // frame but does not always use the budget.
    void Open() { Mark(); }

    // Whether one more piece of work fits in this frame's share (always the frame's first piece).
    bool Fits() {
        Mark();
        return Take();
    }

    // Resumes at once while one more piece of work fits, otherwise on the first frame it fits in.
    engine::Routine Room() {
        for (;;) {
            Mark();
            Learn();
            if (Take()) {
                Begin();
                co_return;
            }
            co_await engine::NextFrame{};
        }
    }

    // Resumes once ready(wait) holds, where wait is what the share leaves after room for the work
    // that follows (zero once spent): ready may block for up to that long. A frame without that
    // room, or whose wait ends without ready holding, is yielded, and the next frame asks again.
    // More room is kept when the work that follows is known to be longer than a usual piece.
    using Ready = std::function<bool(Clock::duration wait)>;
    engine::Routine Await(Ready ready, Clock::duration more = Clock::duration::zero()) {
        for (;;) {
            Mark();
            Learn();
            if (Take(more)) {
                const auto wait = std::max(Clock::duration::zero(), Left() - cost_ - more - kWakeLate);
                if (ready(wait)) {
                    Begin();
                    co_return;
                }
            }
            co_await engine::NextFrame{};
        }
    }

    // The room kept for one piece of work, as learned so far.
    Clock::duration Cost() const { return cost_; }
    // The budget's clock, for measuring a piece of work the way the budget does.
    Clock::time_point Time() const { return now_(); }

    // How late a blocked wait may wake (the system's timer slack and scheduling): a wait ends this
    // much before the share would, so that its late wake-up stays within the share.
    static constexpr Clock::duration kWakeLate = std::chrono::microseconds(200);

private:
    // A new frame starts a new share.
    void Mark() {
        const int64_t frame = engine::Time::FrameCount();
        if (frame == frame_) return;
        frame_ = frame;
        began_ = now_();
        fresh_ = true;
        resumed_ = false;
    }
    Clock::duration Left() const { return Clock::duration(budget_) - (now_() - began_); }
    // Whether a piece of work may start now; the frame has its first one from then on.
    bool Take(Clock::duration more = Clock::duration::zero()) {
        if (!fresh_ && Left() < cost_ + more) return false;
        fresh_ = false;
        return true;
    }
    void Begin() {
        resumed_ = true;
        resumedAt_ = now_();
    }
    // The piece of work since the last resume in this frame, when there was one.
    void Learn() {
        if (!std::exchange(resumed_, false)) return;
        cost_ = std::max(now_() - resumedAt_, cost_ - cost_ / 8);
    }

    std::chrono::microseconds budget_;
    Now now_;
    int64_t frame_ = -1;
    Clock::time_point began_{};
    bool fresh_ = true;
    bool resumed_ = false;
    Clock::time_point resumedAt_{};
    Clock::duration cost_{0};
};

}  // namespace keel
