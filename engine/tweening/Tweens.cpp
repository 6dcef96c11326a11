#include "engine/tweening/Tweens.h"

#include <utility>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/core/Time.h"

namespace keel::engine {
namespace {

// The per-frame hook: owns the manager, so the tweens go with the Player that ran them.
class TweenRunner final : public Component {
public:
    void Update() override { manager.Step(Time::DeltaTime(), Time::UnscaledDeltaTime()); }
    TweenManager manager;
};

Ref<TweenRunner>& Runner() {
    static Ref<TweenRunner> runner;
    return runner;
}

std::shared_ptr<Tweener> LocalAxis(SceneObject& object, int axis, float end, float duration) {
    Node& node = object.GetNode();
    auto get = [&node, axis] {
        const Vector3 p = node.LocalPosition();
        return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
    };
    auto set = [&node, axis](float v) {
        Vector3 p = node.LocalPosition();
        (axis == 0 ? p.x : axis == 1 ? p.y : p.z) = v;
        node.SetLocalPosition(p);
    };
    auto tween = Tweens::To<float>(get, set, end, duration);
    tween->SetLink(object).SetTarget(&object);
    return tween;
}

}  // namespace

TweenManager& Tweens::Manager() {
    TweenRunner* runner = Runner().Get();
    if (runner == nullptr || runner->IsDestroying()) {
        SceneObject* host = SceneObject::Create("[Tweens]");
        host->DontDestroyOnLoad();
        runner = host->AddComponent<TweenRunner>();
        Runner() = runner;
    }
    return runner->manager;
}

std::shared_ptr<Tweener> Tweens::Schedule(std::shared_ptr<Tweener> tween) {
    Manager().Add(tween);
    return tween;
}

std::shared_ptr<Tweener> Tweens::Interval(float duration) { return Schedule(Tweener::Interval(duration)); }

std::shared_ptr<Tweener> Tweens::PunchScale(SceneObject& object, Vector3 punch, float duration, int vibrato,
                                            float elasticity) {
    Node& node = object.GetNode();
    auto tween = Punch<Vector3>([&node] { return node.LocalScale(); }, [&node](Vector3 s) { node.SetLocalScale(s); },
                                punch, duration, vibrato, elasticity);
    tween->SetLink(object).SetTarget(&object);
    return tween;
}

std::shared_ptr<Tweener> Tweens::LocalMoveX(SceneObject& object, float end, float duration) {
    return LocalAxis(object, 0, end, duration);
}

std::shared_ptr<Tweener> Tweens::LocalMoveY(SceneObject& object, float end, float duration) {
    return LocalAxis(object, 1, end, duration);
}

std::shared_ptr<Tweener> Tweens::LocalMoveZ(SceneObject& object, float end, float duration) {
    return LocalAxis(object, 2, end, duration);
}

std::shared_ptr<Tweener> Tweens::LocalScale(SceneObject& object, Vector3 end, float duration) {
    Node& node = object.GetNode();
    auto tween = To<Vector3>([&node] { return node.LocalScale(); }, [&node](Vector3 s) { node.SetLocalScale(s); }, end,
                             duration);
    tween->SetLink(object).SetTarget(&object);
    return tween;
}

size_t Tweens::Kill(const void* target, bool complete) {
    TweenRunner* runner = Runner().Get();
    return runner != nullptr ? runner->manager.Kill(target, complete) : 0;
}

size_t Tweens::KillAll(bool complete) {
    TweenRunner* runner = Runner().Get();
    return runner != nullptr ? runner->manager.KillAll(complete) : 0;
}

}  // namespace keel::engine
