#include "shell/tween/TweenState.h"

#include <utility>

#include "engine/core/Time.h"
#include "shell/tween/Tween.h"

namespace keel::MyTween {

std::shared_ptr<TweenState> TweenState::Create(TweenValue startState, TweenValue endState, float tweenTime,
                                               float startTime, bool ignoreTimeScale) {
    auto state = std::make_shared<TweenState>(Key{}, std::move(startState), std::move(endState), tweenTime, startTime,
                                              ignoreTimeScale);
    Tween::Instance().AddTweenState(state);
    return state;
}

TweenState::TweenState(Key, TweenValue startState, TweenValue endState, float tweenTime, float startTime,
                       bool ignoreTimeScale)
    : TweenTime(tweenTime),
      StartTime(startTime),
      StartState(std::move(startState)),
      EndState(std::move(endState)),
      IgnoreTimeScale(ignoreTimeScale) {}

TweenState& TweenState::SetEaseType(Ease::EaseType type) {
    easeType = type;
    return *this;
}

TweenState& TweenState::SetLoop(uint32_t loop, MyTween::LoopType loopType) {
    Loop = loop;
    LoopType = loopType;
    return *this;
}

TweenState& TweenState::OnStart(std::function<void()> action) {
    OnStartCallBack = std::move(action);
    return *this;
}

TweenState& TweenState::OnUpdate(std::function<void(float)> action) {
    OnUpdateCallBack = std::move(action);
    return *this;
}

TweenState& TweenState::OnComplete(std::function<void()> action) {
    OnCompletCallBack = std::move(action);
    return *this;
}

TweenState& TweenState::SetLerp(std::function<void(TweenState&)> action) {
    LerpFunc = std::move(action);
    return *this;
}

void TweenState::CompletCallBack() {
    if (OnCompletCallBack) OnCompletCallBack();
}

void TweenState::Update() {
    if (CurTime == 0 && OnStartCallBack) OnStartCallBack();
    const float previous = CurTime;
    CurTime = IgnoreTimeScale ? engine::Time::RealtimeSinceStartup() - StartTime : previous + engine::Time::DeltaTime();
    // A missing lerp function throws here (std::bad_function_call), which breaks off this frame's step.
    LerpFunc(*this);
    if (OnUpdateCallBack) OnUpdateCallBack(CurTime - previous);
    // A duration of 0 (or less) ends every cycle in its first step.
    if (TweenTime > 0 && CurTime / TweenTime < 1) return;
    if (LoopType == MyTween::LoopType::PingPong) std::swap(StartState, EndState);
    if (Loop == 1) {
        if (owner_ != nullptr) owner_->RemoveTweenState(*this);
        return;
    }
    CurTime = 0;
    StartTime = engine::Time::RealtimeSinceStartup();
    if (Loop > 1) --Loop;
}

}  // namespace keel::MyTween
