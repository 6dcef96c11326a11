#pragma once
// One running animation of a value from a start to an end over a duration, stepped once per frame
// by the Tween singleton. A state is made with Create, which registers it with the singleton at
// once; its setters return the state itself so that calls chain.
#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector.h"
#include "shell/tween/Ease.h"
#include "shell/tween/LoopType.h"

namespace keel::MyTween {

class Tween;

// The boxed start and end values: which alternative depends on the entry point that made the tween.
using TweenValue = std::variant<float, engine::Vector3, engine::Quaternion>;

class TweenState : public std::enable_shared_from_this<TweenState> {
    struct Key {};

public:
    MyTween::LoopType LoopType = MyTween::LoopType::Once;
    // Cycles left including the current one: 1 = the last cycle, 0 = repeat forever.
    uint32_t Loop = 1;
    float TweenTime = 0;
    float CurTime = 0;
    // Real time since start-up at which the current cycle began (used when ignoring the time scale).
    float StartTime = 0;
    TweenValue StartState;
    TweenValue EndState;
    bool IgnoreTimeScale = false;
    Ease::EaseType easeType = Ease::EaseType::Liner;
    std::function<void()> OnStartCallBack;
    std::function<void(float)> OnUpdateCallBack;
    std::function<void()> OnCompletCallBack;
    // Applies the current value to the target; must be set before the next frame.
    std::function<void(TweenState&)> LerpFunc;

    // Makes a state with Loop 1 and Liner easing and registers it with Tween::Instance() (which is
    // created on demand).
    static std::shared_ptr<TweenState> Create(TweenValue startState, TweenValue endState, float tweenTime,
                                              float startTime, bool ignoreTimeScale);
    TweenState(Key, TweenValue startState, TweenValue endState, float tweenTime, float startTime, bool ignoreTimeScale);

    TweenState& SetEaseType(Ease::EaseType type);
    TweenState& SetLoop(uint32_t loop, MyTween::LoopType loopType);
    TweenState& OnStart(std::function<void()> action);
    TweenState& OnUpdate(std::function<void(float)> action);
    TweenState& OnComplete(std::function<void()> action);
    TweenState& SetLerp(std::function<void(TweenState&)> action);

    // Calls OnCompletCallBack if set.
    void CompletCallBack();
    // One step: start callback at the start of a cycle, advance the time, apply, update callback,
    // and at the end of a cycle swap (PingPong) and either schedule retirement or begin the next.
    void Update();

private:
    friend class Tween;
    // Update with the frame's scaled duration and real time since start-up, which the singleton
    // reads once for all tweens of a frame.
    void Step(float deltaTime, float realtime);
    // Step on the first `count` of `states`, in order.
    static void StepEach(const std::vector<std::shared_ptr<TweenState>>& states, size_t count, float deltaTime,
                         float realtime);
    // The singleton whose list holds this state, until it is retired.
    Tween* owner_ = nullptr;
};

}  // namespace keel::MyTween
