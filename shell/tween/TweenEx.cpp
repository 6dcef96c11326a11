/*
 * Builds tweens for a node's local scale, position and rotation. Each entry point reads the
 * current value as the start and passes it to Make with the end value and a lerp that writes the
 * eased result back to the node. The single-axis variants fill in the other components from the
 * current value and delegate to the full move or rotation.
 */
#include "shell/tween/TweenEx.h"

#include <utility>

namespace keel::MyTween {

using engine::Quaternion;
using engine::Ref;
using engine::SceneObject;
using engine::Vector3;

TweenEx::StatePtr TweenEx::Make(TweenValue start, TweenValue end, float tweenTime, bool ignoreTimeScale,
                                std::function<void(TweenState&)> lerp) {
    StatePtr state = TweenState::Create(start, end, tweenTime, engine::Time::RealtimeSinceStartup(), ignoreTimeScale);
    // Create has already put the state on the singleton's list, so the lerp must be set before the
    // next frame: Step calls it unchecked, and an empty one throws.
    state->SetLerp(std::move(lerp));
    return state;
}

TweenEx::StatePtr TweenEx::DoLocalScale(SceneObject& obj, Vector3 EndState, float TweenTime, bool IgnoreTimeScale) {
    return Make(obj.GetNode().LocalScale(), EndState, TweenTime, IgnoreTimeScale,
                [target = Ref<SceneObject>(&obj)](TweenState& s) {
                    // The type given to Eased must match the alternative boxed by Make, or
                    // std::get throws. At CurTime 0.5 with TweenTime 2 the progress is 0.25.
                    if (SceneObject* o = target.Get()) o->GetNode().SetLocalScale(Eased<Vector3>(s, s.TweenTime));
                });
}

TweenEx::StatePtr TweenEx::DoLocalMove(SceneObject& obj, Vector3 EndState, float TweenTime, bool IgnoreTimeScale) {
    return Make(obj.GetNode().LocalPosition(), EndState, TweenTime, IgnoreTimeScale,
                [target = Ref<SceneObject>(&obj), TweenTime](TweenState& s) {
                    if (SceneObject* o = target.Get()) o->GetNode().SetLocalPosition(Eased<Vector3>(s, TweenTime));
                });
}

TweenEx::StatePtr TweenEx::DoLocalMoveX(SceneObject& obj, float EndState, float TweenTime, bool IgnoreTimeScale) {
    const Vector3 p = obj.GetNode().LocalPosition();
    // Each step writes the whole vector, so changes other code makes to y or z during the tween
    // are overwritten.
    return DoLocalMove(obj, {EndState, p.y, p.z}, TweenTime, IgnoreTimeScale);
}

TweenEx::StatePtr TweenEx::DoLocalMoveY(SceneObject& obj, float EndState, float TweenTime, bool IgnoreTweenTime) {
    const Vector3 p = obj.GetNode().LocalPosition();
    return DoLocalMove(obj, {p.x, EndState, p.z}, TweenTime, IgnoreTweenTime);
}

TweenEx::StatePtr TweenEx::DoLocalRotate(SceneObject& obj, Vector3 EndState, float TweenTime, bool IgnoreTimeScale) {
    // The angles become a quaternion here so that start and end hold the same variant alternative.
    return Make(obj.GetNode().LocalRotation(), Quaternion::Euler(EndState), TweenTime, IgnoreTimeScale,
                [target = Ref<SceneObject>(&obj)](TweenState& s) {
                    if (SceneObject* o = target.Get()) o->GetNode().SetLocalRotation(Eased<Quaternion>(s, s.TweenTime));
                });
}

TweenEx::StatePtr TweenEx::DoLocalRotateZ(SceneObject& obj, float EndState, float TweenTime, bool IgnoreTweenTime) {
    const Vector3 e = obj.GetNode().LocalEulerAngles();
    // EndState is an absolute angle: from z = 30, a value of 90 ends at 90, not 120.
    return DoLocalRotate(obj, {e.x, e.y, EndState}, TweenTime, IgnoreTweenTime);
}

}  // namespace keel::MyTween
