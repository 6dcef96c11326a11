#pragma once
// One tween of the tween package: drives a value through a setter over a duration. Tweeners are
// created by the factories below (usually through Tweens, which also schedules them) and stepped
// once per frame by a TweenManager. Setters return *this so that settings chain.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

#include "engine/core/Object.h"
#include "engine/tweening/TweenEase.h"

namespace keel::engine {

enum class LoopMode : int32_t {
    Restart,  // every cycle runs from the start value to the end value again
    Yoyo,     // cycles alternate direction: start -> end, end -> start, ...
};

// Linear interpolation used by value tweens; whole numbers round to the nearest value.
template <class T>
T TweenLerp(const T& a, const T& b, float u) {
    if constexpr (std::is_integral_v<T>) {
        const double v = static_cast<double>(a) + (static_cast<double>(b) - static_cast<double>(a)) * u;
        return static_cast<T>(std::llround(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(a + (b - a) * static_cast<T>(u));
    } else {
        return a + (b - a) * u;
    }
}

class Tweener {
public:
    // Applies the value for an eased position u in the cycle (0 = start value, 1 = end value).
    using Apply = std::function<void(float u)>;

    // Tweens the value behind getter/setter from its value now to `end` over `duration` seconds.
    // The start is read once, here. Default ease OutQuad. The final step sets `end` exactly.
    template <class T>
    static std::shared_ptr<Tweener> To(std::function<T()> getter, std::function<void(T)> setter, T end,
                                       float duration) {
        const T start = getter();
        return Make(duration, [start, end, set = std::move(setter)](float u) {
            set(u >= 1.0F ? end : u <= 0.0F ? start : TweenLerp(start, end, u));
        });
    }

    // Punches the value: it oscillates around its value now, `vibrato` times over `duration`
    // seconds, first towards start + punch with an amplitude that decays linearly to zero, and
    // ends exactly at the start. `elasticity` (0..1) scales the swings to the opposite side.
    template <class T>
    static std::shared_ptr<Tweener> Punch(std::function<T()> getter, std::function<void(T)> setter, T punch,
                                          float duration, int vibrato, float elasticity) {
        const T start = getter();
        return Make(duration, [start, punch, vibrato, elasticity, set = std::move(setter)](float u) {
            set(u >= 1.0F || u <= 0.0F ? start : start + punch * PunchFactor(u, vibrato, elasticity));
        });
    }

    // A tween that only lets time pass (timers); its setter is a no-op.
    static std::shared_ptr<Tweener> Interval(float duration);

    // The punch offset, as a fraction of the punch vector, at time fraction u.
    static float PunchFactor(float u, int vibrato, float elasticity);

    // --- settings (chain) ---
    // The curve mapping cycle time to position (default OutQuad).
    Tweener& SetEase(TweenEase ease);
    // Total number of cycles (1 = once, default; 0 counts as 1); -1 repeats forever. Yoyo alternates direction.
    Tweener& SetLoops(int loops, LoopMode mode = LoopMode::Restart);
    // Groups the tween under an owner so that Tweens::Kill(owner) stops it.
    Tweener& SetTarget(const void* target);
    // Ties the tween to the object its setter touches: once that object has been destroyed the
    // tween is killed (without completion) before it would set anything again.
    Tweener& SetLink(const Object& owner);
    // Step by unscaled (real) frame time instead of the scaled game time (the default).
    Tweener& SetIgnoreTimeScale(bool ignore);
    // Called once, after the final value is set. Not called on a plain Kill or for endless loops.
    Tweener& OnComplete(std::function<void()> callback);
    // Called after every step that set a value, including the final one.
    Tweener& OnUpdate(std::function<void()> callback);

    // --- control ---
    // Resumes a paused tween; no effect on a running, completed or killed one.
    void Play();
    // Stops time for the tween; its value stays where it is until Play.
    void Pause();
    // Stops the tween for good. With complete = true the end value is set first and OnComplete runs.
    void Kill(bool complete = false);

    // Advances by dt seconds: called by the manager with the scaled or unscaled frame time.
    void Advance(float dt);

    // Drops the setter and callbacks, so that captures holding the tween itself are freed. The
    // manager calls it when it forgets a finished tween; never call it from inside a callback.
    void ReleaseCallbacks();

    bool IsActive() const { return state_ == State::Running || state_ == State::Paused; }
    bool IsPlaying() const { return state_ == State::Running; }
    bool IsComplete() const { return state_ == State::Complete; }
    bool IgnoresTimeScale() const { return ignoreTimeScale_; }
    const void* Target() const { return target_; }
    float Duration() const { return duration_; }
    // Time into the current cycle, and the number of cycles already finished.
    float Elapsed() const { return elapsed_; }
    int CompletedLoops() const { return completedLoops_; }

    Tweener(float duration, Apply apply);

private:
    enum class State { Running, Paused, Complete, Killed };

    static std::shared_ptr<Tweener> Make(float duration, Apply apply);
    bool LinkLost() const { return !link_.IsNull() && detail::ResolveSlot(link_) == nullptr; }
    bool IsLastCycle() const { return loops_ >= 0 && completedLoops_ + 1 >= loops_; }
    bool IsBackward() const { return loopMode_ == LoopMode::Yoyo && completedLoops_ % 2 == 1; }
    void ApplyAt(float timeFraction);
    void Finish();

    float duration_;
    float elapsed_ = 0;
    int loops_ = 1;
    int completedLoops_ = 0;
    LoopMode loopMode_ = LoopMode::Restart;
    TweenEase ease_ = TweenEase::OutQuad;
    bool ignoreTimeScale_ = false;
    const void* target_ = nullptr;
    detail::ObjectHandle link_;  // the object whose destruction kills the tween (null: none)
    State state_ = State::Running;
    Apply apply_;
    std::function<void()> onComplete_;
    std::function<void()> onUpdate_;
};

}  // namespace keel::engine
