#pragma once
// The tween package's front: makes tweens and schedules them on the manager of the running
// Player. A hidden component on the scene object "[Tweens]" (made on first use, kept across
// scene loads) steps that manager once per frame in its Update, with the frame's scaled time
// (or unscaled, for tweens that ignore the time scale). Every factory returns the tween, already
// playing; hold the shared pointer to Play, Pause or Kill it later.
//
// A tween whose setter touches a scene object or component should be linked to it (SetLink); the
// scene-object helpers below do so, and use the object as target, so Kill(&object) stops them.
#include <cstddef>
#include <functional>
#include <memory>

#include "engine/core/SceneObject.h"
#include "engine/math/Vector.h"
#include "engine/tweening/TweenManager.h"
#include "engine/tweening/Tweener.h"

namespace keel::engine {

class Tweens {
public:
    // The running Player's tween manager (its "[Tweens]" object is created when missing).
    static TweenManager& Manager();

    // Tweens a value through getter/setter to `end` over `duration` seconds (default ease OutQuad).
    template <class T>
    static std::shared_ptr<Tweener> To(std::function<T()> getter, std::function<void(T)> setter, T end,
                                       float duration) {
        return Schedule(Tweener::To<T>(std::move(getter), std::move(setter), std::move(end), duration));
    }
    // Punches a value around its value now (see Tweener::Punch); it ends exactly where it began.
    template <class T>
    static std::shared_ptr<Tweener> Punch(std::function<T()> getter, std::function<void(T)> setter, T punch,
                                          float duration, int vibrato = 10, float elasticity = 1) {
        return Schedule(
            Tweener::Punch<T>(std::move(getter), std::move(setter), std::move(punch), duration, vibrato, elasticity));
    }
    // A timer of `duration` seconds: attach OnComplete; killing it cancels the timer.
    static std::shared_ptr<Tweener> Interval(float duration);

    // Scene-object helpers: linked to the object and targeted at it.
    static std::shared_ptr<Tweener> PunchScale(SceneObject& object, Vector3 punch, float duration, int vibrato = 10,
                                               float elasticity = 1);
    static std::shared_ptr<Tweener> LocalMoveX(SceneObject& object, float end, float duration);
    static std::shared_ptr<Tweener> LocalMoveY(SceneObject& object, float end, float duration);
    static std::shared_ptr<Tweener> LocalMoveZ(SceneObject& object, float end, float duration);
    static std::shared_ptr<Tweener> LocalScale(SceneObject& object, Vector3 end, float duration);

    // Kills the tweens of `target` (see TweenManager::Kill); returns how many were stopped.
    static size_t Kill(const void* target, bool complete = false);
    static size_t KillAll(bool complete = false);

private:
    static std::shared_ptr<Tweener> Schedule(std::shared_ptr<Tweener> tween);
};

}  // namespace keel::engine
