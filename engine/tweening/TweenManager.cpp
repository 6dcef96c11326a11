#include "engine/tweening/TweenManager.h"

#include <algorithm>

namespace keel::engine {

TweenManager::~TweenManager() {
    for (const auto& t : tweens_) t->ReleaseCallbacks();
}

Tweener& TweenManager::Add(std::shared_ptr<Tweener> tween) {
    tweens_.push_back(std::move(tween));
    return *tweens_.back();
}

// Counts nested entries (a completion callback may kill other tweens) so that finished tweens are
// dropped only when the outermost call returns.
class TweenManager::Busy {
public:
    explicit Busy(TweenManager& m) : m_(m) { ++m_.depth_; }
    ~Busy() {
        if (--m_.depth_ == 0) m_.DropFinished();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    TweenManager& m_;
};

void TweenManager::Step(float scaledDelta, float unscaledDelta) {
    const Busy busy(*this);
    // Indices, not iterators: a callback may add tweens (and so reallocate the list); those
    // past `count` wait for the next step.
    const size_t count = tweens_.size();
    for (size_t i = 0; i < count; ++i) {
        Tweener* t = tweens_[i].get();
        t->Advance(t->IgnoresTimeScale() ? unscaledDelta : scaledDelta);
    }
}

size_t TweenManager::Kill(const void* target, bool complete) {
    const Busy busy(*this);
    size_t n = 0;
    const size_t count = tweens_.size();
    for (size_t i = 0; i < count; ++i) {
        Tweener* t = tweens_[i].get();
        if (t->IsActive() && t->Target() == target) {
            t->Kill(complete);
            ++n;
        }
    }
    return n;
}

size_t TweenManager::KillAll(bool complete) {
    const Busy busy(*this);
    size_t n = 0;
    const size_t count = tweens_.size();
    for (size_t i = 0; i < count; ++i) {
        Tweener* t = tweens_[i].get();
        if (t->IsActive()) {
            t->Kill(complete);
            ++n;
        }
    }
    return n;
}

size_t TweenManager::ActiveCount() const {
    return static_cast<size_t>(std::ranges::count_if(tweens_, [](const auto& t) { return t->IsActive(); }));
}

size_t TweenManager::ActiveCount(const void* target) const {
    return static_cast<size_t>(
        std::ranges::count_if(tweens_, [target](const auto& t) { return t->IsActive() && t->Target() == target; }));
}

void TweenManager::DropFinished() {
    // Callbacks are released only here, outside every callback, so none is destroyed while it runs.
    std::erase_if(tweens_, [](const std::shared_ptr<Tweener>& t) {
        if (t->IsActive()) return false;
        t->ReleaseCallbacks();
        return true;
    });
}

}  // namespace keel::engine
