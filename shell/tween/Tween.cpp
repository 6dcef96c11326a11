#include "shell/tween/Tween.h"

#include <utility>

#include "engine/core/Ref.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"

namespace keel::MyTween {

namespace {

// The singleton behind Instance(); written by Instance and OnDestroy, main thread only.
engine::Ref<Tween> instance;

}  // namespace

Tween& Tween::Instance() {
    if (Tween* t = instance.Get(); t != nullptr && !t->IsDestroying()) return *t;
    engine::SceneObject* object = engine::SceneObject::Create("Tween");
    auto* t = object->AddComponent<Tween>();
    instance = t;
    t->Init();
    return *t;
}

void Tween::Init() {
    tweenStates.clear();
    removeTweenState.clear();
}

void Tween::AddTweenState(std::shared_ptr<TweenState> state) {
    state->owner_ = this;
    tweenStates.push_back(std::move(state));
}

void Tween::RemoveTweenState(TweenState& state) {
    if (state.owner_ == this) removeTweenState.push_back(state.shared_from_this());
}

void Tween::Update() {
    // Retired states leave the list even when a callback throws: the exception breaks off the
    // rest of this step (the frame loop logs it) and later retirements wait for the next frame.
    struct Compact {
        Tween& self;
        ~Compact() { self.DropRetired(); }
    } compact{*this};
    if (!tweenStates.empty()) StepAll();
    RetireScheduled();
}

void Tween::StepAll() {
    // Only the states listed now: tweens created by callbacks during the step wait for the next
    // frame. Every listed state belongs here, as retired ones leave the list at each step's end.
    TweenState::StepEach(tweenStates, tweenStates.size(), engine::Time::DeltaTime(),
                         engine::Time::RealtimeSinceStartup());
}

void Tween::RetireScheduled() {
    // The size is re-read: a completion callback that stops another tween retires it in this pass.
    for (size_t i = 0; i < removeTweenState.size(); ++i) {  // NOLINT(modernize-loop-convert): it grows
        TweenState& state = *removeTweenState[i];
        if (state.owner_ != this) continue;
        state.owner_ = nullptr;  // retired before its callback, so it completes exactly once
        retiredAny_ = true;
        state.CompletCallBack();
    }
    removeTweenState.clear();
}

void Tween::DropRetired() {
    if (!retiredAny_) return;
    retiredAny_ = false;
    std::erase_if(tweenStates, [this](const std::shared_ptr<TweenState>& s) { return s->owner_ != this; });
}

void Tween::OnDestroy() {
    for (const auto& state : tweenStates) {
        if (state->owner_ == this) state->owner_ = nullptr;
    }
    tweenStates.clear();
    removeTweenState.clear();
    if (instance.Get() == this) instance.Reset();
}

}  // namespace keel::MyTween
