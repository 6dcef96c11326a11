#include "engine/tweening/Tweener.h"

#include <numbers>

namespace keel::engine {

Tweener::Tweener(float duration, Apply apply) : duration_(duration), apply_(std::move(apply)) {}

std::shared_ptr<Tweener> Tweener::Make(float duration, Apply apply) {
    return std::make_shared<Tweener>(duration, std::move(apply));
}

std::shared_ptr<Tweener> Tweener::Interval(float duration) {
    return Make(duration, [](float) {});
}

float Tweener::PunchFactor(float u, int vibrato, float elasticity) {
    const float swing = std::sin(2.0F * std::numbers::pi_v<float> * static_cast<float>(vibrato) * u);
    return (1.0F - u) * (swing < 0.0F ? swing * elasticity : swing);
}

Tweener& Tweener::SetEase(TweenEase ease) {
    ease_ = ease;
    return *this;
}

Tweener& Tweener::SetLoops(int loops, LoopMode mode) {
    loops_ = loops < 0 ? -1 : loops;
    loopMode_ = mode;
    return *this;
}

Tweener& Tweener::SetTarget(const void* target) {
    target_ = target;
    return *this;
}

Tweener& Tweener::SetLink(const Object& owner) {
    link_ = owner.Handle();
    return *this;
}

Tweener& Tweener::SetIgnoreTimeScale(bool ignore) {
    ignoreTimeScale_ = ignore;
    return *this;
}

Tweener& Tweener::OnComplete(std::function<void()> callback) {
    onComplete_ = std::move(callback);
    return *this;
}

Tweener& Tweener::OnUpdate(std::function<void()> callback) {
    onUpdate_ = std::move(callback);
    return *this;
}

void Tweener::Play() {
    if (state_ == State::Paused) state_ = State::Running;
}

void Tweener::Pause() {
    if (state_ == State::Running) state_ = State::Paused;
}

void Tweener::Kill(bool complete) {
    if (!IsActive()) return;
    // A tween whose linked object is gone can set nothing any more, so it cannot complete.
    if (complete && !LinkLost()) {
        Finish();
        return;
    }
    state_ = State::Killed;
}

void Tweener::Advance(float dt) {
    if (LinkLost() && IsActive()) state_ = State::Killed;
    if (state_ != State::Running) return;
    elapsed_ += dt;
    // A cycle's overshoot carries into the next one, so loops keep their pace. Loops of zero
    // length would never leave this loop; they end (or, endless, end a cycle) once per step.
    while (elapsed_ >= duration_) {
        if (IsLastCycle()) {
            Finish();
            return;
        }
        ++completedLoops_;
        if (duration_ <= 0.0F) {
            elapsed_ = 0.0F;
            break;
        }
        elapsed_ -= duration_;
    }
    ApplyAt(duration_ > 0.0F ? elapsed_ / duration_ : 1.0F);
    if (onUpdate_ && state_ == State::Running) onUpdate_();
}

void Tweener::ApplyAt(float timeFraction) {
    const float t = IsBackward() ? 1.0F - timeFraction : timeFraction;
    if (apply_) apply_(EvaluateEase(ease_, t));
}

void Tweener::Finish() {
    ApplyAt(1.0F);
    state_ = State::Complete;
    elapsed_ = duration_;
    if (onUpdate_) onUpdate_();
    if (onComplete_) onComplete_();
}

void Tweener::ReleaseCallbacks() {
    apply_ = nullptr;
    onUpdate_ = nullptr;
    onComplete_ = nullptr;
}

}  // namespace keel::engine
