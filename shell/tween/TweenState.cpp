#include "shell/tween/TweenState.h"

#include <utility>

#include "engine/core/Time.h"
#include "shell/tween/Tween.h"

namespace keel::MyTween {
namespace {

// curTime / tweenTime >= 1, without the division on the common path far from the end. A duration
// of 0 (or less) ends every cycle in its first step.
bool CycleEnded(float curTime, float tweenTime) {
    if (!(tweenTime > 0) || curTime >= tweenTime) return true;
    if (curTime < tweenTime * 0.99999F) return false;
    return curTime / tweenTime >= 1;
}

}  // namespace

std::shared_ptr<TweenState> TweenState::Create(TweenValue startState, TweenValue endState, float tweenTime,
                                               float startTime, bool ignoreTimeScale) {
    auto state = std::make_shared<TweenState>(Key{}, startState, endState, tweenTime, startTime, ignoreTimeScale);
    Tween::Instance().AddTweenState(state);
    return state;
}

TweenState::TweenState(Key, TweenValue startState, TweenValue endState, float tweenTime, float startTime,
                       bool ignoreTimeScale)
    : TweenTime(tweenTime),
      StartTime(startTime),
      StartState(startState),
      EndState(endState),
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

// Inline, so that StepEach runs it without a call per tween.
inline void TweenState::Step(float deltaTime, float realtime) {
    if (CurTime == 0 && OnStartCallBack) OnStartCallBack();
    const float previous = CurTime;
    CurTime = IgnoreTimeScale ? realtime - StartTime : previous + deltaTime;
    // A missing lerp function throws here (std::bad_function_call), which breaks off this frame's step.
    LerpFunc(*this);
    if (OnUpdateCallBack) OnUpdateCallBack(CurTime - previous);
    if (!CycleEnded(CurTime, TweenTime)) return;
    if (LoopType == MyTween::LoopType::PingPong) std::swap(StartState, EndState);
    if (Loop == 1) {
        if (owner_ != nullptr) owner_->RemoveTweenState(*this);
        return;
    }
    CurTime = 0;
    StartTime = realtime;
    if (Loop > 1) --Loop;
}

void TweenState::Update() { Step(engine::Time::DeltaTime(), engine::Time::RealtimeSinceStartup()); }

void TweenState::StepEach(const std::vector<std::shared_ptr<TweenState>>& states, size_t count, float deltaTime,
                          float realtime) {
    // By index: a callback may create tweens, which append to (and may reallocate) the list.
    for (size_t i = 0; i < count; ++i) states[i]->Step(deltaTime, realtime);
}

}  // namespace keel::MyTween
