#pragma once
// The tween engine's singleton: a component on the scene object "Tween", made on demand, that
// steps every running TweenState once per frame and then retires the finished ones. The object
// does not survive scene loads: a scene change ends every running tween (without callbacks) and
// the next tween makes a new singleton.
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "shell/tween/TweenState.h"

namespace keel::MyTween {

class Tween final : public engine::Component {
public:
    // The singleton, created with its scene object when there is none (or it was destroyed).
    static Tween& Instance();

    void Init();
    // Appends to tweenStates; the state is stepped from the next per-frame step that reaches it.
    void AddTweenState(std::shared_ptr<TweenState> state);
    // Schedules retirement at the end of the current step: the completion callback runs, then
    // the state leaves the list. This is also the way to stop a tween early. A state that is not
    // running here (or already retired) is ignored, so two calls complete it once.
    void RemoveTweenState(TweenState& state);

    // Steps every tween in list order (tweens created meanwhile wait for the next frame), then
    // retires the scheduled ones in scheduling order, including those scheduled by completion
    // callbacks during this pass.
    void Update() override;
    void OnDestroy() override;

    // Running tweens in creation order, and those to retire at the end of the current step.
    std::vector<std::shared_ptr<TweenState>> tweenStates;
    std::vector<std::shared_ptr<TweenState>> removeTweenState;

private:
    void StepAll();
    void RetireScheduled();
    void DropRetired();

    bool retiredAny_ = false;
};

}  // namespace keel::MyTween
