#pragma once
// The list of running tweens, stepped once per frame. Tweens added while a step is running
// (from a callback) are first stepped in the next one; finished and killed tweens are dropped
// at the end of the step. Stepping allocates nothing.
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/tweening/Tweener.h"

namespace keel::engine {

class TweenManager {
public:
    TweenManager() = default;
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;
    ~TweenManager();

    // Schedules a tween; returns it so that settings can chain on the result.
    Tweener& Add(std::shared_ptr<Tweener> tween);

    // One frame: every tween advances by the scaled or, when it ignores the time scale, the
    // unscaled frame time, in the order the tweens were added.
    void Step(float scaledDelta, float unscaledDelta);

    // Kills every active tween whose target is `target`; with complete = true they jump to their
    // end and run their completion. Returns how many were stopped.
    size_t Kill(const void* target, bool complete = false);
    // Kills every active tween.
    size_t KillAll(bool complete = false);

    // Active (running or paused) tweens, and those with the given target.
    size_t ActiveCount() const;
    size_t ActiveCount(const void* target) const;

private:
    class Busy;
    void DropFinished();

    std::vector<std::shared_ptr<Tweener>> tweens_;
    int depth_ = 0;
};

}  // namespace keel::engine
